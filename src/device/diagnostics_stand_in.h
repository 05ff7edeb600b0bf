#pragma once
// A minimal traffic log: the lines the device manager records, until the link
// library provides the full diagnostics log with its bounds and frame texts.
#include <string>
#include <vector>

#include "base/scheduler.h"
#include "link/frame.h"

namespace tarn {

struct LogEntry {
    enum class Direction { received, sent, system };
    WallTime date;
    Direction direction = Direction::system;
    std::string text;
    bool operator==(const LogEntry&) const = default;
};

struct DiagnosticsLog {
    std::vector<LogEntry> traffic;
    std::vector<LogEntry> events;

    void append(LogEntry entry, bool notable) {
        if (notable) events.push_back(entry);
        traffic.push_back(std::move(entry));
    }
    void sent(const Frame&, std::string text, WallTime date) {
        append({date, LogEntry::Direction::sent, std::move(text)}, false);
    }
};

inline std::string describeFrame(const Frame& frame) {
    return std::string(messageTypeName(frame.messageType())) + " #" +
           std::to_string(frame.sequence());
}

}  // namespace tarn
