/*
 * Checks how link traffic becomes readable log lines. describeFrame gives each kind of frame its
 * text. DiagnosticsLog takes the frame with that text and decides whether to keep it, replace it
 * with a shorter line or stay silent. Lines go into a traffic list, and notable ones into an
 * events list as well, each with its own limit. An asset upload is state carried from its begin
 * frame to its end frame, along with the sequence numbers whose acknowledgements are to be
 * skipped.
 */
#include "link/diagnostics_log.h"

#include <gtest/gtest.h>

#include <set>

#include "base/log.h"
#include "link/frame_description.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using Direction = LogEntry::Direction;

// A fixed start time, so the durations in the timing lines depend only on the offsets a test adds.
const WallTime kStart{std::chrono::seconds(1'800'000'000)};

std::vector<std::string> texts(const std::deque<LogEntry>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.text);
    return out;
}

LogEntry line(Direction direction, std::string text) {
    return LogEntry{.date = kStart, .direction = direction, .text = std::move(text)};
}

// The log receives both the frame and its description. The time matters for asset begin and end
// frames, whose difference becomes the upload's duration.
void send(DiagnosticsLog& log, const Frame& frame, WallTime at = kStart) {
    log.sent(frame, describeFrame(frame), at);
}

void receive(DiagnosticsLog& log, const Frame& frame, WallTime at = kStart) {
    log.received(frame, describeFrame(frame), at);
}

TEST(DescribeFrame, GivesEveryKindItsLine) {
    // Some texts depend on values. A device log at info or debug level reads "warning", and error
    // reads "ERROR". Page and grid positions count from 0 in the frame and from 1 in the text, so
    // index 4 of 5 is "5/5", and a grid with a single page reads "none". An empty detail leaves no
    // trailing space. The kinds from touch onwards give only their name and sequence number.
    const std::pair<Frame, const char*> cases[] = {
        {{1, HelloPayload{"0.6.1", 1, 480, 320, 1048576}},
         "HELLO #1 fw=0.6.1 pv=1 display=480\u00d7320"},
        {{2, AckPayload{17}}, "ACK #2 seq=17"},
        {{3, LogPayload{DeviceLogLevel::info, "boot"}}, "DEVICE warning: boot"},
        {{3, LogPayload{DeviceLogLevel::debug, "d"}}, "DEVICE warning: d"},
        {{3, LogPayload{DeviceLogLevel::error, "oops"}}, "DEVICE ERROR: oops"},
        {{4, FwStatusPayload{2, FirmwareState::verified, 4096, ""}},
         "FW_STATUS id=2 verified offset=4096"},
        {{4, FwStatusPayload{2, FirmwareState::error, 0, "bad crc"}},
         "FW_STATUS id=2 error offset=0 bad crc"},
        {{5, PageTurnPayload{PageSlot::next, 3}}, "PAGE_TURN #5 next gen=3"},
        {{6, RejectedPayload{40, 2, "no node 7"}}, "REJECTED #6 seq=40 op=2 no node 7"},
        {{7, HelloAckPayload{1, true, "hi"}}, "HELLO_ACK #7 ok=true pv=1"},
        {{7, HelloAckPayload{1, false, ""}}, "HELLO_ACK #7 ok=false pv=1"},
        {{8, PatchPayload{{PatchOp::remove(1), PatchOp::remove(2)}}}, "PATCH #8 ops=2"},
        {{9, HidEmitPayload{HidReport::keyboard, 8, {4, 5}}},
         "HID_EMIT #9 report=keyboard keys=[4, 5]"},
        {{9, HidEmitPayload{HidReport::consumer, 0, {}}}, "HID_EMIT #9 report=consumer keys=[]"},
        {{10, BacklightPayload{80}}, "BACKLIGHT #10 level=80"},
        {{11, PingPayload{11}}, "PING #11"},
        {{12, OrientationPayload{true}}, "ORIENTATION #12 flipped=true"},
        {{13, FwBeginPayload{2, 1048576, "0.7.0", {}}}, "FW_BEGIN #13 id=2 0.7.0 1048576 bytes"},
        {{14, FwEndPayload{2, 99}}, "FW_END #14 id=2"},
        {{15, FwAbortPayload{2}}, "FW_ABORT #15 id=2"},
        {{16, PagePatchPayload{PageSlot::chrome, 4, {PatchOp::remove(1)}}},
         "PAGE_PATCH #16 chrome gen=4 ops=1"},
        {{17, PageIndicatorPayload{5, 0, true, 2}}, "PAGE_INDICATOR #17 1/5 gen=2"},
        {{17, PageIndicatorPayload{5, 4, false, 2}}, "PAGE_INDICATOR #17 5/5 hidden gen=2"},
        {{18, GridIndicatorPayload{1, 0, 7}}, "GRID_INDICATOR #18 none gen=7"},
        {{18, GridIndicatorPayload{3, 0, 7}}, "GRID_INDICATOR #18 1/3 gen=7"},
        {{19, PageGuardPayload{PageSlot::current, 1, 10, 20, 460, 80}},
         "PAGE_GUARD #19 current gen=1 10,20 460\u00d780"},
        {{20, TouchPayload{1, 2, TouchPhase::down}}, "touch #20"},
        {{21, ButtonPayload{1, ButtonPhase::up}}, "button #21"},
        {{22, SnapshotBeginPayload{}}, "snapshotBegin #22"},
        {{23, SnapshotChunkPayload{}}, "snapshotChunk #23"},
        {{24, SnapshotEndPayload{}}, "snapshotEnd #24"},
        {{25, AssetBeginPayload{}}, "assetBegin #25"},
        {{26, AssetChunkPayload{}}, "assetChunk #26"},
        {{27, AssetEndPayload{}}, "assetEnd #27"},
        {{28, SnapshotRequestPayload{}}, "snapshotRequest #28"},
        {{65535, FwChunkPayload{}}, "fwChunk #65535"},
    };
    // Collects the distinct kinds, because several have more than one case. The count at the end
    // fails if the last case of a kind is removed from the table.
    std::set<MessageType> seen;
    for (const auto& [frame, text] : cases) {
        EXPECT_EQ(describeFrame(frame), text);
        seen.insert(frame.messageType());
    }
    EXPECT_EQ(seen.size(), 29u);
}

TEST(DiagnosticsLog, KeepsTheNewestLinesOfEachList) {
    DiagnosticsLog log;
    // One line more than the traffic list holds, so the oldest, "1", is dropped.
    for (int i = 1; i <= 301; ++i) log.append(line(Direction::sent, std::to_string(i)), false);
    ASSERT_EQ(log.traffic().size(), 300u);
    EXPECT_EQ(log.traffic().front().text, "2");
    EXPECT_EQ(log.traffic().back().text, "301");
    EXPECT_TRUE(log.events().empty());

    // Notable lines go into both lists. Events holds 200, so "e1" falls out. Traffic then has the
    // 201 new lines and the last 99 old ones, and 301 - 99 + 1 = 203 is its oldest.
    for (int i = 1; i <= 201; ++i)
        log.append(line(Direction::system, "e" + std::to_string(i)), true);
    ASSERT_EQ(log.events().size(), 200u);
    EXPECT_EQ(log.events().front().text, "e2");
    EXPECT_EQ(log.traffic().size(), 300u);
    EXPECT_EQ(log.traffic().front().text, "203");
}

TEST(DiagnosticsLog, OnlyDeviceLogsAmongFramesAreNotable) {
    DiagnosticsLog log;
    send(log, {1, PingPayload{1}});
    // A device log is the one frame of the three that also reaches the events list, where a burst
    // of ordinary traffic cannot push it out.
    receive(log, {2, LogPayload{DeviceLogLevel::error, "panic"}});
    receive(log, {3, PageTurnPayload{PageSlot::previous, 1}});
    EXPECT_EQ(texts(log.traffic()), (std::vector<std::string>{"PING #1", "DEVICE ERROR: panic",
                                                              "PAGE_TURN #3 previous gen=1"}));
    EXPECT_EQ(texts(log.events()), (std::vector<std::string>{"DEVICE ERROR: panic"}));
    EXPECT_EQ(log.traffic()[0].direction, Direction::sent);
    EXPECT_EQ(log.traffic()[1].direction, Direction::received);
    // Each line gets an id of its own, so lines with the same text and time can still be told
    // apart.
    EXPECT_NE(log.traffic()[0].id, log.traffic()[1].id);
}

TEST(DiagnosticsLog, TouchesGetCompactLinesAndMovesNone) {
    DiagnosticsLog log;
    receive(log, {1, TouchPayload{12, 34, TouchPhase::down}});
    // Moves come in large numbers while a finger drags, so they leave no line. The other three
    // phases get their position in place of the plain "touch #n" description.
    receive(log, {2, TouchPayload{13, 35, TouchPhase::move}});
    receive(log, {3, TouchPayload{14, 36, TouchPhase::up}});
    receive(log, {4, TouchPayload{15, 37, TouchPhase::cancel}});
    EXPECT_EQ(texts(log.traffic()), (std::vector<std::string>{"touch down 12,34", "touch up 14,36",
                                                              "touch cancel 15,37 (page drag)"}));
}

TEST(DiagnosticsLog, AnAssetUploadLeavesOneTimingLine) {
    std::vector<std::string> debugLines;
    // The sink captures a local list by reference, so the previous one has to be put back before
    // this test returns.
    auto previous = setLogSink([&](LogLevel level, std::string_view category, std::string_view m) {
        if (level == LogLevel::debug && category == "nowplaying") debugLines.emplace_back(m);
    });
    // The timing line is logged at debug level, so the threshold is lowered for it to reach the
    // sink.
    setLogThreshold(LogLevel::debug);

    DiagnosticsLog log;
    send(log, {10, AssetBeginPayload{7, 20480, "cover"}});
    // Sequence numbers 11 to 15 make five chunks, between the begin at 10 and the end at 16.
    for (uint16_t q = 11; q <= 15; ++q) send(log, {q, AssetChunkPayload{7, 0, {1}}});
    send(log, {16, AssetEndPayload{7, 0}}, kStart + 250ms);
    // All seven frames of the upload are acknowledged, and none of those acknowledgements gets a
    // line. Fourteen frames in all leave the one timing line.
    for (uint16_t q = 10; q <= 16; ++q) receive(log, {q, AckPayload{q}});

    setLogSink(previous);
    setLogThreshold(LogLevel::info);
    EXPECT_EQ(texts(log.traffic()),
              (std::vector<std::string>{"asset #7 cover: 20480 bytes in 5 chunks, 250 ms"}));
    EXPECT_EQ(debugLines, texts(log.traffic()));
}

TEST(DiagnosticsLog, TimingLineRoundsAndLeavesOutAnEmptyName) {
    DiagnosticsLog log;
    send(log, {1, AssetBeginPayload{7, 20480, "cover"}});
    for (int i = 0; i < 20; ++i) send(log, {2, AssetChunkPayload{7, 0, {}}});
    // 142.5 ms becomes 143, so halves round up and are not cut off; 1.499 ms below becomes 1.
    send(log, {3, AssetEndPayload{7, 0}}, kStart + 142500us);
    // With no name there is no space before the colon: "asset #9:". The second upload also starts
    // its chunk count again from 0.
    send(log, {4, AssetBeginPayload{9, 100, ""}});
    send(log, {5, AssetEndPayload{9, 0}}, kStart + 1499us);
    EXPECT_EQ(texts(log.traffic()),
              (std::vector<std::string>{"asset #7 cover: 20480 bytes in 20 chunks, 143 ms",
                                        "asset #9: 100 bytes in 0 chunks, 1 ms"}));
}

TEST(DiagnosticsLog, AnEndOfAnotherAssetEndsTheUploadWithoutTiming) {
    DiagnosticsLog log;
    send(log, {1, AssetBeginPayload{7, 10, "a"}});
    // The end of asset 8 does not match the upload of asset 7. It gets a plain line and still
    // closes the upload, so the real end of asset 7 has no start time to measure from and is plain
    // too.
    send(log, {2, AssetEndPayload{8, 0}});
    send(log, {3, AssetEndPayload{7, 0}});
    EXPECT_EQ(texts(log.traffic()), (std::vector<std::string>{"asset #8 end", "asset #7 end"}));
}

TEST(DiagnosticsLog, AQuietAcknowledgementIsSkippedOnce) {
    DiagnosticsLog log;
    send(log, {5, AssetChunkPayload{1, 0, {}}});  // a chunk with no upload still goes quiet
    // The first acknowledgement uses up the quiet entry for sequence 5. The second has none left
    // to match and is logged, so a repeated acknowledgement stays visible.
    receive(log, {1, AckPayload{5}});
    receive(log, {2, AckPayload{5}});
    EXPECT_EQ(texts(log.traffic()), (std::vector<std::string>{"ACK #2 seq=5"}));
}

TEST(DiagnosticsLog, ClosingTheLinkForgetsQuietAcksButKeepsLines) {
    DiagnosticsLog log;
    log.append(line(Direction::system, "Connected"), true);
    send(log, {5, AssetBeginPayload{1, 10, "x"}});
    // Sequence 5 was waiting for a quiet acknowledgement. If that survived the closed link, an
    // acknowledgement of a different frame numbered 5 could vanish later. The upload is forgotten
    // too, so its end gets a plain line without a duration.
    log.linkClosed();
    receive(log, {1, AckPayload{5}});
    send(log, {6, AssetEndPayload{1, 0}});
    EXPECT_EQ(texts(log.traffic()),
              (std::vector<std::string>{"Connected", "ACK #1 seq=5", "asset #1 end"}));
    EXPECT_EQ(log.events().size(), 1u);
}

TEST(DiagnosticsLog, ClearingTheLinesKeepsTheUploadInProgress) {
    DiagnosticsLog log;
    log.append(line(Direction::system, "Connected"), true);
    send(log, {5, AssetBeginPayload{1, 10, "x"}});
    send(log, {6, AssetChunkPayload{1, 0, {}}});
    // Clearing touches the two lists and nothing else. The begin time, the one chunk counted and
    // the quiet sequence numbers remain, so the end still gives a full timing line and the
    // acknowledgement of 5 stays silent.
    log.clearLines();
    EXPECT_TRUE(log.traffic().empty());
    EXPECT_TRUE(log.events().empty());
    send(log, {7, AssetEndPayload{1, 0}}, kStart + 20ms);
    receive(log, {1, AckPayload{5}});
    EXPECT_EQ(texts(log.traffic()),
              (std::vector<std::string>{"asset #1 x: 10 bytes in 1 chunks, 20 ms"}));
}

TEST(DiagnosticsLog, TimeTextsInTheGivenZone) {
    // 2026-01-15 08:05:48.123 UTC
    const WallTime date{std::chrono::milliseconds(1'768'464'348'123)};
    // With the flag false the text is the time of day with milliseconds. With true it has the date
    // and the offset from UTC but no milliseconds.
    EXPECT_EQ(DiagnosticsLog::timeText(date, "UTC", false), "08:05:48.123");
    // A January date, so standard time applies: Berlin is one hour ahead of UTC and New York five
    // behind.
    EXPECT_EQ(DiagnosticsLog::timeText(date, "Europe/Berlin", false), "09:05:48.123");
    EXPECT_EQ(DiagnosticsLog::timeText(date, "Europe/Berlin", true), "2026-01-15 09:05:48 +01:00");
    EXPECT_EQ(DiagnosticsLog::timeText(date, "America/New_York", true),
              "2026-01-15 03:05:48 -05:00");
}

TEST(LogEntry, DirectionsHaveTheirLabels) {
    EXPECT_EQ(directionText(Direction::received), "RX");
    EXPECT_EQ(directionText(Direction::sent), "TX");
    // System lines did not cross the link in either direction, so they show a dash instead of RX
    // or TX.
    EXPECT_EQ(directionText(Direction::system), "\u2014");
}

}  // namespace
}  // namespace tarn
