/*
 * Decides which player counts, describes it as a JSON record and turns successive records into
 * stream lines. choosePlayer() yields an index into the readings, playerRecord() builds the record
 * without any timing, and StreamLines::next() adds elapsedTime and timestamp before comparing it
 * with the record last printed. That comparison relies on the two members of StreamLines, which
 * are replaced together whenever a line is produced. Lines must therefore reach the reader in
 * order and without gaps, since a diff makes sense only on top of the lines before it.
 */
#include "mpris_record.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace tarn {
namespace {

// Compares bus names itself, so the result does not depend on the order of the vector. None when
// no player has the status.
std::optional<size_t> firstWithStatus(const std::vector<PlayerReading>& players,
                                      std::string_view status) {
    std::optional<size_t> best;
    for (size_t i = 0; i < players.size(); ++i) {
        if (players[i].status != status) continue;
        if (!best || players[i].busName < players[*best].busName) best = i;
    }
    return best;
}

std::optional<double> numberIn(const JSONObject& record, std::string_view key) {
    const JSONValue* value = record.value(key);
    return value ? value->numberValue() : std::nullopt;
}

// The "diff" key is present only on partial lines; a line without it replaces everything the
// reader knew.
std::string dataLine(const JSONObject& payload, bool diff) {
    JSONObject line{{"type", "data"}, {"payload", payload}};
    if (diff) line.setValue("diff", true);
    return JSONValue(std::move(line)).compactSerialized();
}

}  // namespace

// A playing player wins over a paused one whatever their names. Any other status, such as
// "Stopped", is never chosen, so the result can be none although players exist.
std::optional<size_t> choosePlayer(const std::vector<PlayerReading>& players) {
    if (auto playing = firstWithStatus(players, "Playing")) return playing;
    return firstWithStatus(players, "Paused");
}

JSONObject playerRecord(const PlayerReading& player) {
    JSONObject record;
    record.setValue("title", player.title);
    std::string artist;
    for (const auto& name : player.artists) {
        if (!artist.empty()) artist += ", ";
        artist += name;
    }
    record.setValue("artist", artist);
    record.setValue("album", player.album);
    // An unknown or zero length leaves the key out instead of claiming a duration of 0. A length
    // of 215000000 becomes 215 seconds.
    if (player.lengthMicros && *player.lengthMicros > 0)
        record.setValue("duration", static_cast<double>(*player.lengthMicros) / 1e6);
    record.setValue("playing", player.status == "Playing");
    record.setValue("playbackRate", player.rate);
    record.setValue("bundleIdentifier", player.desktopEntry);
    // A track id alone does not tell tracks apart: mpv's plugin numbers them by
    // their place in the playlist, so a replaced playlist starts at "/0" again.
    std::string identifier = player.trackId;
    // The separator keeps neighbouring fields from running together: title "ab" with artist "c"
    // must not give the same identifier as title "a" with artist "bc".
    for (const std::string& part : {player.artUrl, player.title, artist, player.album})
        identifier += '\x1F' + part;
    record.setValue("contentItemIdentifier", identifier);
    return record;
}

std::string utcTimestamp(double unixSeconds) {
    // floor rather than a plain cast, so that times before 1970 also round down: -0.5 becomes -1,
    // which is 23:59:59 on the last day of 1969.
    auto seconds = std::chrono::sys_seconds(
        std::chrono::seconds(static_cast<int64_t>(std::floor(unixSeconds))));
    // Splits off whole days, leaving a remainder of less than a day. For 90061 that is day 1 and
    // 3661 seconds, giving "1970-01-02T01:01:01Z".
    auto days = std::chrono::floor<std::chrono::days>(seconds);
    std::chrono::year_month_day date(days);
    std::chrono::hh_mm_ss time(seconds - days);
    char text[96];  // room for any value the compiler can imagine
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ldZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<long>(time.hours().count()),
                  static_cast<long>(time.minutes().count()),
                  static_cast<long>(time.seconds().count()));
    return text;
}

std::optional<std::string> StreamLines::next(std::optional<JSONObject> record,
                                             double positionSeconds, double nowSeconds) {
    std::optional<Told> told;
    if (record) {
        const JSONValue* playingValue = record->value("playing");
        bool playing = playingValue && playingValue->boolValue() == true;
        double rate = numberIn(*record, "playbackRate").value_or(1.0);
        Told now{.stamp = std::floor(nowSeconds), .playing = playing, .rate = rate};
        // The timestamp has whole seconds, so the position is wound back to that second. At
        // position 10.0, time 100.4 and rate 1 the pair is 9.6 at 100. Just after a track starts
        // this could fall below zero, hence the clamp. A paused position does not move and is told
        // as it is.
        now.elapsed =
            std::max(positionSeconds - (playing ? rate * (nowSeconds - now.stamp) : 0), 0.0);
        // Keep the pair already told while it still foresees this position.
        if (told_ && told_->playing == playing && told_->rate == rate) {
            // Continuing that example, at time 105.4 the old pair foresees 15.0. A reading of 15.2
            // keeps the pair, while one of 40 is a jump and gets a new one.
            double foreseen = told_->elapsed + (playing ? rate * (nowSeconds - told_->stamp) : 0);
            if (std::abs(foreseen - positionSeconds) < kJumpTolerance) now = *told_;
        }
        record->setValue("elapsedTime", now.elapsed);
        record->setValue("timestamp", utcTimestamp(now.stamp));
        told = now;
    }

    std::optional<std::string> line;
    // The outer optional is empty until a first line was made; the inner one is empty when the
    // last line said that nothing plays.
    if (!printed_ || !*printed_ || !record) {
        // The first line, and any change from or to nothing, is a whole record.
        if (printed_ && !*printed_ && !record) return std::nullopt;
        // With nothing playing the payload is an empty object, so the reader drops all it had.
        line = dataLine(record.value_or(JSONObject()), false);
    } else if (auto diff = recordDiff(**printed_, *record)) {
        line = dataLine(*diff, true);
    } else {
        return std::nullopt;
    }
    // Reached only when a line is returned, so the state matches what the caller was given to
    // print.
    printed_ = std::move(record);
    told_ = told;
    return line;
}

// From {title: "A", duration: 3} to {title: "B"} the diff is {title: "B", duration: null}. The
// second loop is what finds lost keys, which the first cannot see.
std::optional<JSONObject> recordDiff(const JSONObject& before, const JSONObject& after) {
    JSONObject diff;
    for (const auto& entry : after.entries()) {
        const JSONValue* old = before.value(entry.key);
        if (!old || !(*old == entry.value)) diff.setValue(entry.key, entry.value);
    }
    for (const auto& entry : before.entries())
        if (!after.value(entry.key)) diff.setValue(entry.key, nullptr);
    if (diff.entries().empty()) return std::nullopt;
    return diff;
}

}  // namespace tarn
