/*
 * Turns frames into log lines held in two bounded queues. sent() opens, counts and closes an
 * upload and notes the q of each asset frame; received() drops an acknowledgement whose seq
 * matches one of them. Both pass the remaining lines through record() to append(). A timing line
 * needs the upload's begin frame to have come first, with no linkClosed() in between.
 */
#include "link/diagnostics_log.h"

#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "base/log.h"

namespace tarn {
namespace {

constexpr Logger kAssetLog("nowplaying");

template <typename List>
void trim(List& list, size_t limit) {
    while (list.size() > limit) list.pop_front();
}

}  // namespace

void DiagnosticsLog::append(LogEntry entry, bool notable) {
    if (notable) {
        // A notable line goes into both queues, so it is copied here and moved only below.
        events_.push_back(entry);
        trim(events_, kEventLimit);
    }
    traffic_.push_back(std::move(entry));
    trim(traffic_, kTrafficLimit);
}

void DiagnosticsLog::record(LogEntry::Direction direction, std::string text, WallTime date,
                            bool notable) {
    append(LogEntry{.date = date, .direction = direction, .text = std::move(text)}, notable);
}

void DiagnosticsLog::sent(const Frame& frame, std::string text, WallTime date) {
    if (const auto* begin = frame.get<AssetBeginPayload>()) {
        quietAcks_.insert(frame.q);
        upload_ = Upload{begin->id, begin->name, begin->size, date, 0};
        return;
    }
    if (frame.get<AssetChunkPayload>()) {
        quietAcks_.insert(frame.q);
        if (upload_) ++upload_->chunks;
        return;
    }
    if (const auto* end = frame.get<AssetEndPayload>()) {
        quietAcks_.insert(frame.q);
        // Only an end with the id of the open upload gets the timing: id 7 named cover, with 5000
        // bytes, 3 chunks and 120.4 ms, gives "asset #7 cover: 5000 bytes in 3 chunks, 120 ms".
        // Otherwise the line is just "asset #7 end".
        if (upload_ && upload_->id == end->id) {
            const std::chrono::duration<double, std::milli> elapsed = date - upload_->started;
            text = "asset #" + std::to_string(end->id) +
                   (upload_->name.empty() ? "" : " " + upload_->name) + ": " +
                   std::to_string(upload_->size) + " bytes in " + std::to_string(upload_->chunks) +
                   " chunks, " + std::to_string(std::llround(elapsed.count())) + " ms";
            kAssetLog.debug(text);
        } else {
            text = "asset #" + std::to_string(end->id) + " end";
        }
        upload_.reset();
    }
    record(LogEntry::Direction::sent, std::move(text), date, false);
}

void DiagnosticsLog::received(const Frame& frame, std::string text, WallTime date) {
    if (const auto* touch = frame.get<TouchPayload>()) {
        const std::string at = std::to_string(touch->x) + "," + std::to_string(touch->y);
        switch (touch->phase) {
            case TouchPhase::down:
                text = "touch down " + at;
                break;
            case TouchPhase::up:
                text = "touch up " + at;
                break;
            case TouchPhase::cancel:
                text = "touch cancel " + at + " (page drag)";
                break;
            case TouchPhase::move:
                // Moves leave no line, so a long drag can't push older lines out of the queue.
                return;
        }
    } else if (const auto* ack = frame.get<AckPayload>()) {
        // erase() returns how many entries it removed, so a noted number silences one
        // acknowledgement and a repeat is logged.
        if (quietAcks_.erase(ack->seq)) return;
    }
    record(LogEntry::Direction::received, std::move(text), date,
           frame.get<LogPayload>() != nullptr);
}

void DiagnosticsLog::linkClosed() {
    upload_.reset();
    quietAcks_.clear();
}

void DiagnosticsLog::clearLines() {
    traffic_.clear();
    events_.clear();
}

std::string DiagnosticsLog::timeText(WallTime date, std::string_view timeZone, bool longForm) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(
        icu::UnicodeString::fromUTF8(longForm ? "yyyy-MM-dd HH:mm:ss ZZZZZ" : "HH:mm:ss.SSS"),
        icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) return {};
    // The format takes ownership of the zone. ICU answers an unknown identifier with a zone that
    // behaves as GMT, so that case still yields a time.
    format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
        icu::StringPiece(timeZone.data(), static_cast<int32_t>(timeZone.size())))));
    // Rounding down keeps times before 1970 in the right millisecond: -0.5 ms becomes -1, not 0.
    // UDate counts milliseconds from the same epoch.
    const auto millis =
        std::chrono::floor<std::chrono::milliseconds>(date.time_since_epoch()).count();
    icu::UnicodeString text;
    format.format(static_cast<UDate>(millis), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace tarn
