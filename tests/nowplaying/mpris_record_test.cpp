// The adapter program's decisions without a bus: the player it follows, the
// record it prints and the stream's lines, read back as the app reads them.
#include "mpris_record.h"

#include <gtest/gtest.h>

#include <functional>

#include "media/now_playing_stream.h"

namespace tarn {
namespace {

// Checks how a player is chosen, how a reading becomes a record and how successive records become
// stream lines. Records go back through NowPlayingAdapter::parseItem and lines through a
// StreamMerger, so the tests mostly compare what a reader ends up with rather than raw text. The
// stream test feeds one StreamLines and one merger in step; both carry state from call to call, so
// its steps depend on their order.
PlayerReading player(std::string busName, std::string status) {
    return {.busName = std::move(busName), .status = std::move(status)};
}

TEST(MprisRecord, FollowsThePlayingPlayerElseThePausedOneInBusNameOrder) {
    struct Case {
        std::vector<PlayerReading> players;
        // An index into the list as given, not into a sorted copy; empty when no player is playing
        // or paused.
        std::optional<size_t> chosen;
    };
    // In the fourth case "a" has the first name but is only paused; of the two playing, "b" sorts
    // before "c", so the answer is index 2.
    const Case cases[] = {
        {{}, std::nullopt},
        {{player("b", "Stopped"), player("a", "Stopped")}, std::nullopt},
        {{player("b", "Playing"), player("a", "Playing")}, 1},
        {{player("a", "Paused"), player("c", "Playing"), player("b", "Playing")}, 2},
        {{player("c", "Paused"), player("b", "Paused"), player("a", "Stopped")}, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(choosePlayer(c.players), c.chosen) << c.players.size();
}

TEST(MprisRecord, TheRecordReadsBackAsTheItem) {
    PlayerReading reading{.busName = "org.mpris.MediaPlayer2.vlc",
                          .desktopEntry = "vlc",
                          .status = "Playing",
                          .title = "T",
                          .artists = {"A", "B", "C"},
                          .album = "L",
                          .lengthMicros = 90'500'000,
                          .trackId = "/t/1"};
    JSONObject record = playerRecord(reading);
    // The reading holds no position, so the test puts the elapsed time into the record itself.
    record.setValue("elapsedTimeNow", 3.25);
    auto item = NowPlayingAdapter::parseItem(record, WallTime{});
    ASSERT_TRUE(item);
    // The identifier joins track id, cover address, title, artists and album with \x1F. There is
    // no cover here, hence two separators in a row. The literal is split before "A" because a hex
    // escape takes every hex digit that follows, and \x1FA would be another character.
    EXPECT_EQ(*item, (NowPlayingAdapter::Item{.title = "T",
                                              .artist = "A, B, C",
                                              .album = "L",
                                              .duration = 90.5,
                                              .elapsed = 3.25,
                                              .isPlaying = true,
                                              .appID = "vlc",
                                              .identifier = "/t/1\x1F\x1FT\x1F"
                                                            "A, B, C\x1FL"}));
    reading.status = "Paused";
    reading.lengthMicros.reset();
    record = playerRecord(reading);
    // Without a length the key is absent altogether; it is not written as zero.
    EXPECT_EQ(record.value("duration"), nullptr);
    EXPECT_EQ(record.value("playing")->boolValue(), false);
}

TEST(MprisRecord, AnotherCoverOrTagsMakeAnotherTrackUnderTheSameTrackId) {
    // mpv's plugin names the first track of a replaced playlist "/0" again.
    const PlayerReading first{.status = "Playing",
                              .title = "T",
                              .artists = {"A", "B"},
                              .album = "L",
                              .trackId = "/0",
                              .artUrl = "file:///music/one/cover.png"};
    // Dereferences the parsed item unchecked, so every reading passed in must still make a valid
    // item.
    auto identifier = [](const PlayerReading& reading) {
        return NowPlayingAdapter::parseItem(playerRecord(reading), WallTime{})->identifier;
    };
    const std::function<void(PlayerReading&)> changes[] = {
        [](PlayerReading& r) { r.artUrl = "file:///music/two/cover.png"; },
        [](PlayerReading& r) { r.artUrl.clear(); },
        [](PlayerReading& r) { r.title = "U"; },
        [](PlayerReading& r) { r.artists = {"A"}; },
        [](PlayerReading& r) { r.album = "M"; },
        [](PlayerReading& r) { r.trackId = "/1"; },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        // Each change starts from a fresh copy, so exactly one field differs from the first
        // reading.
        PlayerReading next = first;
        changes[i](next);
        EXPECT_NE(identifier(next), identifier(first)) << i;
    }
    // Position and status are no part of the identifier: a pause or progress within the track must
    // not look like a new one.
    PlayerReading same = first;
    same.positionMicros = 9'000'000;
    same.status = "Paused";
    EXPECT_EQ(identifier(same), identifier(first));
}

TEST(MprisRecord, TimestampsAreWholeSecondsInUtc) {
    EXPECT_EQ(utcTimestamp(0), "1970-01-01T00:00:00Z");
    // The fraction is cut off, not rounded: .999 still gives second 00.
    EXPECT_EQ(utcTimestamp(1714566600.999), "2024-05-01T12:30:00Z");
}

TEST(MprisRecord, TheStreamTellsChangesAndPositionsOnlyWhenTheyJump) {
    StreamLines lines;
    NowPlayingAdapter::StreamMerger merger;
    PlayerReading reading{.status = "Playing", .title = "T", .positionMicros = 10'000'000};
    // Lies off a whole second on purpose: the checks allow 1 ms, so losing the 0.4 s to a
    // whole-second timestamp would show.
    const double start = 1714566600.4;
    auto elapsedAt = [&](double at) {
        auto when = WallTime(
            std::chrono::duration_cast<WallTime::duration>(std::chrono::duration<double>(at)));
        return merger.current(when)->item->elapsed;
    };

    auto first = lines.next(playerRecord(reading), 10, start);
    ASSERT_TRUE(first && merger.ingest(*first));
    EXPECT_EQ(first->find("diff"), std::string::npos);
    // Told as 10 s at the start and playing since, so two seconds later it stands at 12.
    EXPECT_NEAR(elapsedAt(start + 2), 12, 1e-3);

    // The clock moved on and so did the position: nothing to tell.
    EXPECT_EQ(lines.next(playerRecord(reading), 13, start + 3), std::nullopt);

    // A seek is told.
    auto seek = lines.next(playerRecord(reading), 60, start + 4);
    ASSERT_TRUE(seek && merger.ingest(*seek));
    EXPECT_NE(seek->find(R"("diff":true)"), std::string::npos);
    // At start + 4 the position would have been 14 without the seek; it was told as 60, so one
    // second on it is 61.
    EXPECT_NEAR(elapsedAt(start + 5), 61, 1e-3);

    // A pause keeps the position where it stopped.
    reading.status = "Paused";
    auto pause = lines.next(playerRecord(reading), 61, start + 5);
    ASSERT_TRUE(pause && merger.ingest(*pause));
    // Asked 25 seconds after the pause, the merger must not add them.
    EXPECT_NEAR(elapsedAt(start + 30), 61, 1e-3);
    EXPECT_FALSE(merger.current(WallTime{})->item->isPlaying);

    // Nothing plays, then a player returns: whole lines both times.
    auto gone = lines.next(std::nullopt, 0, start + 6);
    ASSERT_TRUE(gone && merger.ingest(*gone));
    EXPECT_EQ(merger.current(WallTime{}), NowPlayingAdapter::Current::nothing());
    // Still nothing playing is no change, so there is no second line.
    EXPECT_EQ(lines.next(std::nullopt, 0, start + 7), std::nullopt);
    auto back = lines.next(playerRecord(reading), 61, start + 8);
    ASSERT_TRUE(back && merger.ingest(*back));
    EXPECT_EQ(back->find("diff"), std::string::npos);
    EXPECT_EQ(merger.current(WallTime{})->item->title, "T");
}

TEST(MprisRecord, ADiffSetsChangedKeysAndNullsLostOnes) {
    JSONObject before{{"title", "A"}, {"artworkData", "AQID"}, {"album", "X"}};
    JSONObject after{{"title", "B"}, {"album", "X"}};
    // The album is equal on both sides and stays out; the lost artworkData is sent as null, so
    // that a reader merging the diff can drop it.
    EXPECT_EQ(recordDiff(before, after), (JSONObject{{"title", "B"}, {"artworkData", nullptr}}));
    // Equal records give no diff at all rather than an empty object.
    EXPECT_EQ(recordDiff(after, after), std::nullopt);
}

}  // namespace
}  // namespace tarn
