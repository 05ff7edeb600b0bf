#pragma once
// Waiting on real processes in tests: polls a condition against a real-time
// limit, and tells whether a process has gone.
#include <signal.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace tarn {

template <typename Predicate>
bool waitFor(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Asks with a callback answered on the main thread, running the main thread's
// work (`main.runPending()`) until the answer is there; none past the limit.
template <typename T, typename MainThread, typename Ask>
std::optional<T> answerOn(MainThread& main, Ask ask,
                          std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto result = std::make_shared<std::optional<T>>();
    ask([result](T value) { *result = std::move(value); });
    waitFor(
        [&] {
            main.runPending();
            return result->has_value();
        },
        limit);
    return *result;
}

inline bool processGone(pid_t pid) {
    if (::kill(pid, 0) != 0) return true;
    // An orphan that init has not reaped yet is gone as well.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    auto close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

// Whether a live process has `signal` set to be ignored (its status's SigIgn mask).
inline bool ignoresSignal(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigIgn:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

}  // namespace tarn
