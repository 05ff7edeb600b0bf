#pragma once
// Debug and info lines of components, by category, to standard error. Tests
// can capture lines with a sink. Safe from any thread.
#include <functional>
#include <string>
#include <string_view>

namespace tarn {

enum class LogLevel { debug, info, warning, error };

using LogSink = std::function<void(LogLevel, std::string_view category, std::string_view message)>;

// Replaces where lines go; returns the previous sink. An empty sink restores stderr.
LogSink setLogSink(LogSink sink);
// Lines below this level are dropped (debug lines are off unless TARN_DEBUG is set).
void setLogThreshold(LogLevel level);

void log(LogLevel level, std::string_view category, std::string_view message);

class Logger {
public:
    explicit constexpr Logger(std::string_view category) : category_(category) {}
    void debug(std::string_view m) const { log(LogLevel::debug, category_, m); }
    void info(std::string_view m) const { log(LogLevel::info, category_, m); }
    void warning(std::string_view m) const { log(LogLevel::warning, category_, m); }
    void error(std::string_view m) const { log(LogLevel::error, category_, m); }

private:
    std::string_view category_;
};

}  // namespace tarn
