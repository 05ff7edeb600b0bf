/*
 * Filters each line by a process-wide threshold, then hands it to the installed sink or, without
 * one, prints it to stderr. The threshold is atomic, so dropped lines take no lock; the mutex
 * guards the sink and also keeps delivered lines from overlapping.
 */
#include "base/log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace tarn {
namespace {

std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}

LogSink& currentSink() {
    static LogSink sink;
    return sink;
}

std::atomic<int>& threshold() {
    // The environment is read once, at first use; even an empty TARN_DEBUG lets debug lines
    // through.
    static std::atomic<int> level{std::getenv("TARN_DEBUG") ? 0 : 1};
    return level;
}

const char* levelName(LogLevel level) {
    switch (level) {
        case LogLevel::debug: return "debug";
        case LogLevel::info: return "info";
        case LogLevel::warning: return "warning";
        case LogLevel::error: return "error";
    }
    return "";
}

}  // namespace

LogSink setLogSink(LogSink sink) {
    std::lock_guard lock(sinkMutex());
    return std::exchange(currentSink(), std::move(sink));
}

void setLogThreshold(LogLevel level) { threshold() = static_cast<int>(level); }

void log(LogLevel level, std::string_view category, std::string_view message) {
    if (static_cast<int>(level) < threshold()) return;
    // Held while the sink runs, so a sink must not call setLogSink or log a line that passes the
    // threshold: the mutex is not recursive.
    std::lock_guard lock(sinkMutex());
    if (currentSink()) {
        currentSink()(level, category, message);
        return;
    }
    // A string_view need not end in a null byte, so the precision bounds each read.
    std::fprintf(stderr, "[%s] %.*s: %.*s\n", levelName(level), static_cast<int>(category.size()),
                 category.data(), static_cast<int>(message.size()), message.data());
}

}  // namespace tarn
