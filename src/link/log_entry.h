#pragma once
// One line of the diagnostics log. The device manager presents it as its own
// LogEntry; it lives here, below the link, because the link's log keeps it.
#include <string>
#include <string_view>

#include "base/scheduler.h"
#include "base/uuid.h"

namespace tarn {

struct LogEntry {
    enum class Direction { received, sent, system };

    UUID id = UUID::random();
    WallTime date;
    Direction direction = Direction::system;
    std::string text;

    bool operator==(const LogEntry&) const = default;
};

// The label shown beside each line: "RX", "TX" or "—" (an em dash).
std::string_view directionText(LogEntry::Direction direction);

}  // namespace tarn
