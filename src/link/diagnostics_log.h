#pragma once
// The bounded record of the device link shown in diagnostics: every frame
// sent and received as one line (the newest 300), and the notable lines (the
// app's own messages and the device's log, the newest 200). Image asset frames
// and their acknowledgements leave no lines; one timing line stands for each
// finished upload.
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/scheduler.h"
#include "link/frame.h"
#include "link/log_entry.h"

namespace tarn {

class DiagnosticsLog {
public:
    static constexpr size_t kTrafficLimit = 300;
    static constexpr size_t kEventLimit = 200;

    const std::deque<LogEntry>& traffic() const { return traffic_; }
    const std::deque<LogEntry>& events() const { return events_; }

    void append(LogEntry entry, bool notable);
    // A frame the app wrote, with its describeFrame text.
    void sent(const Frame& frame, std::string text, WallTime date);
    // A frame the app decoded, with its describeFrame text.
    void received(const Frame& frame, std::string text, WallTime date);
    // The device went away: forget the upload and the acknowledgements still
    // awaited quietly; the lines stay.
    void linkClosed();
    // Empties both lists; an upload in progress and the acknowledgements
    // awaited quietly stay, so the upload still ends in its timing line.
    void clearLines();

    // "HH:mm:ss.SSS", or "yyyy-MM-dd HH:mm:ss ZZZZZ" when longForm, in the
    // given time zone (an identifier such as "Europe/Berlin").
    static std::string timeText(WallTime date, std::string_view timeZone, bool longForm);

private:
    struct Upload {
        uint32_t id = 0;
        std::string name;
        uint32_t size = 0;
        WallTime started;
        int64_t chunks = 0;
    };

    void record(LogEntry::Direction direction, std::string text, WallTime date, bool notable);

    std::deque<LogEntry> traffic_;
    std::deque<LogEntry> events_;
    std::optional<Upload> upload_;
    std::set<uint16_t> quietAcks_;
};

}  // namespace tarn
