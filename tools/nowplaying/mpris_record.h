#pragma once
// What the adapter program makes of MPRIS players, without D-Bus: which
// player counts, the record it prints for that player, and the lines of the
// stream (one full record, then only the keys that changed).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_value.h"

namespace tarn {

// One player's properties as read from the bus.
struct PlayerReading {
    std::string busName{};
    std::string desktopEntry{};
    std::string status{};  // "Playing", "Paused" or "Stopped"
    std::string title{};
    std::vector<std::string> artists{};
    std::string album{};
    std::optional<int64_t> lengthMicros{};
    std::string trackId{};
    std::string artUrl{};
    int64_t positionMicros = 0;
    double rate = 1.0;
};

// The first playing player in bus-name order, else the first paused one.
std::optional<size_t> choosePlayer(const std::vector<PlayerReading>& players);

// The record without position and cover. Its identifier, which matches covers
// to tracks, is made of the track id, the art URL, title, artist and album.
JSONObject playerRecord(const PlayerReading& player);

// "2024-05-01T12:30:00Z" for seconds since 1970, fractions cut off.
std::string utcTimestamp(double unixSeconds);

// The stream's lines. Positions are told as an elapsed time at a whole-second
// timestamp; a reading whose position only moved on as the clock did keeps
// the old pair, so that unrelated changes do not repeat it.
class StreamLines {
public:
    // The line for the record (none: nothing plays) at `nowSeconds`, or none
    // when nothing changed since the last line.
    std::optional<std::string> next(std::optional<JSONObject> record, double positionSeconds,
                                    double nowSeconds);

private:
    // How far a position may stray from the one foreseen before it is news.
    static constexpr double kJumpTolerance = 0.5;
    struct Told {
        double elapsed = 0;
        double stamp = 0;
        bool playing = false;
        double rate = 1;
    };
    std::optional<std::optional<JSONObject>> printed_;
    std::optional<Told> told_;
};

// The changed keys of `after`, with null for the keys it lost; none when equal.
std::optional<JSONObject> recordDiff(const JSONObject& before, const JSONObject& after);

}  // namespace tarn
