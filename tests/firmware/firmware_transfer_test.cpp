/*
 * Plays the device's side of a firmware transfer by hand and checks what the transfer sends back.
 * The tests build a transfer over a generated image, take the begin frame, then feed in status
 * reports and acknowledgements. Order matters: a ready status releases the first window of chunks,
 * each acknowledgement names a chunk by its frame's sequence number, and the end frame follows the
 * last acknowledgement. Only a verified status then completes the transfer.
 */
#include "firmware/firmware_transfer.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace tarn {
namespace {

using Kind = FirmwareTransfer::Phase::Kind;

constexpr const char* kDigest = "88D4266FD4E6338D13B845FCF289579D209C897823B9217DA3E161936F031589";

FirmwareTransfer makeTransfer(size_t length, std::string sha256 = kDigest) {
    std::vector<uint8_t> image(length);
    // The bytes repeat every 256 positions, because i * 7 is cut to one byte. Chunks starting at
    // multiples of 4096 therefore begin alike, and it takes their offsets to tell them apart.
    for (size_t i = 0; i < length; ++i) image[i] = static_cast<uint8_t>(i * 7);
    // The count sits behind a shared pointer so that copies of the callback draw from one
    // sequence; the first number handed out is 100.
    auto counter = std::make_shared<uint16_t>(100);
    return FirmwareTransfer(9, std::move(image),
                            FirmwareManifest{"0.6.1", static_cast<int64_t>(length),
                                             std::move(sha256), 0xCAFEF00D},
                            [counter] { return (*counter)++; });
}

FwStatusPayload status(FirmwareState state, std::string msg = "") {
    return {.id = 9, .state = state, .offset = 0, .msg = std::move(msg)};
}

// Opened and told ready: the first window of chunks is returned.
std::vector<Frame> start(FirmwareTransfer& transfer) {
    EXPECT_EQ(transfer.beginFrames().size(), 1u);
    return transfer.handleStatus(status(FirmwareState::ready));
}

TEST(FirmwareTransfer, BeginsWithTheImagesSizeVersionAndRawDigest) {
    auto transfer = makeTransfer(10000);
    auto frames = transfer.beginFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].q, 100);
    const auto* begin = frames[0].get<FwBeginPayload>();
    ASSERT_TRUE(begin);
    EXPECT_EQ(begin->id, 9);
    EXPECT_EQ(begin->size, 10000u);
    EXPECT_EQ(begin->version, "0.6.1");
    // The manifest's 64 hex digits travel as 32 raw bytes, so the text's leading 88 becomes 0x88
    // and its trailing 89 becomes 0x89.
    ASSERT_EQ(begin->sha256.size(), 32u);
    EXPECT_EQ(begin->sha256.front(), 0x88);
    EXPECT_EQ(begin->sha256.back(), 0x89);
    EXPECT_EQ(transfer.phase.kind, Kind::waitingForReady);
}

TEST(FirmwareTransfer, RefusesToBeginWithoutAValidDigestText) {
    const std::string valid = kDigest;
    // The first three texts have 0, 63 and 65 characters; the other four have the right 64 but
    // hold more than hex digits. A leading space or 0x matters because parsers such as strtoul
    // accept both.
    for (const std::string& digest :
         {std::string(), valid.substr(1), valid + "0", "zz" + valid.substr(2),
          " " + valid.substr(1), "0x" + valid.substr(2), std::string(64, 'g')}) {
        auto transfer = makeTransfer(10, digest);
        EXPECT_TRUE(transfer.beginFrames().empty()) << digest;
        EXPECT_EQ(transfer.phase, FirmwareTransfer::Phase::failed(
                                      "The bundled firmware's manifest has no valid SHA-256."))
            << digest;
    }
}

TEST(FirmwareTransfer, SendsChunksOf4096AndEndsAfterTheLastAck) {
    auto transfer = makeTransfer(10000);
    auto frames = start(transfer);
    EXPECT_EQ(transfer.phase.kind, Kind::sending);
    ASSERT_EQ(frames.size(), 3u);
    const uint32_t offsets[] = {0, 4096, 8192};
    // 10000 bytes make two full chunks and a remainder: 10000 - 2 * 4096 = 1808.
    const size_t lengths[] = {4096, 4096, 1808};
    for (size_t i = 0; i < 3; ++i) {
        const auto* chunk = frames[i].get<FwChunkPayload>();
        ASSERT_TRUE(chunk);
        EXPECT_EQ(chunk->id, 9);
        EXPECT_EQ(chunk->offset, offsets[i]);
        ASSERT_EQ(chunk->data.size(), lengths[i]);
        EXPECT_TRUE(std::equal(chunk->data.begin(), chunk->data.end(),
                               transfer.image.begin() + offsets[i]));
    }
    // Acknowledgements may come out of order. All three chunks are already out, so these two
    // release nothing and only raise the written count to 8192.
    EXPECT_TRUE(transfer.handleAck(frames[1].q).empty());
    EXPECT_TRUE(transfer.handleAck(frames[0].q).empty());
    EXPECT_DOUBLE_EQ(transfer.progress(), 8192.0 / 10000);
    // The last outstanding acknowledgement brings the end frame, which carries the manifest's
    // checksum. Progress reaches 1.0 before the device has verified anything, so it does not mean
    // success.
    auto end = transfer.handleAck(frames[2].q);
    ASSERT_EQ(end.size(), 1u);
    ASSERT_TRUE(end[0].get<FwEndPayload>());
    EXPECT_EQ(*end[0].get<FwEndPayload>(), (FwEndPayload{.id = 9, .crc32 = 0xCAFEF00D}));
    EXPECT_EQ(transfer.phase.kind, Kind::waitingForVerified);
    EXPECT_DOUBLE_EQ(transfer.progress(), 1.0);

    EXPECT_TRUE(transfer.handleStatus(status(FirmwareState::verified)).empty());
    EXPECT_EQ(transfer.phase.kind, Kind::verified);
}

TEST(FirmwareTransfer, KeepsAtMostThreeChunksUnacknowledged) {
    auto transfer = makeTransfer(20 * 4096);
    std::vector<Frame> waiting = start(transfer);
    ASSERT_EQ(waiting.size(), 3u);
    uint32_t nextOffset = 0;
    int chunks = 0;
    std::set<uint16_t> sequences;
    auto take = [&](const std::vector<Frame>& frames) {
        for (const auto& frame : frames) {
            const auto* chunk = frame.get<FwChunkPayload>();
            if (!chunk) continue;
            EXPECT_EQ(chunk->offset, nextOffset);
            EXPECT_TRUE(sequences.insert(frame.q).second) << "sequence " << frame.q << " reused";
            nextOffset += static_cast<uint32_t>(chunk->data.size());
            ++chunks;
        }
    };
    take(waiting);
    std::vector<Frame> last;
    // The waiting list stands in for the device's queue, acknowledged oldest first.
    // Acknowledgements 1 to 17 each release one more chunk, 18 and 19 release nothing, and number
    // 20 returns the end frame, which is not queued and so lets the loop finish.
    while (!waiting.empty()) {
        EXPECT_LE(transfer.inFlight.size(), 3u);
        const Frame oldest = waiting.front();
        waiting.erase(waiting.begin());
        last = transfer.handleAck(oldest.q);
        take(last);
        if (!last.empty() && last.back().get<FwChunkPayload>()) {
            EXPECT_EQ(last.size(), 1u);
            waiting.push_back(last.back());
        }
    }
    EXPECT_EQ(chunks, 20);
    EXPECT_EQ(nextOffset, 20u * 4096);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_TRUE(last[0].get<FwEndPayload>());
    EXPECT_TRUE(transfer.inFlight.empty());
}

TEST(FirmwareTransfer, EndsAnEmptyImageAtOnce) {
    // With no chunk to acknowledge, the ready status itself has to bring the end frame. Progress
    // stays 0 instead of dividing 0 by 0.
    auto transfer = makeTransfer(0);
    auto frames = start(transfer);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].get<FwEndPayload>());
    EXPECT_EQ(transfer.phase.kind, Kind::waitingForVerified);
    EXPECT_EQ(transfer.progress(), 0);
}

TEST(FirmwareTransfer, CountsARepeatedAckOnce) {
    // One byte over three chunks leaves a fourth, which the first acknowledgement releases. The
    // repeat finds its sequence no longer in flight, so written bytes stay at 4096 and 3 - 1 + 1 =
    // 3 chunks remain out.
    auto transfer = makeTransfer(3 * 4096 + 1);
    auto frames = start(transfer);
    auto next = transfer.handleAck(frames[0].q);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_TRUE(transfer.handleAck(frames[0].q).empty());
    EXPECT_EQ(transfer.writtenBytes, 4096);
    EXPECT_EQ(transfer.sentBytes, 3 * 4096 + 1);
    EXPECT_EQ(transfer.inFlight.size(), 3u);
}

TEST(FirmwareTransfer, IgnoresReportsThatDoNotFitThePhase) {
    auto transfer = makeTransfer(10000);
    auto frames = start(transfer);
    const auto before = transfer.inFlight;
    EXPECT_TRUE(transfer.handleStatus(status(FirmwareState::ready)).empty());
    EXPECT_TRUE(transfer.handleStatus(status(FirmwareState::verified)).empty());
    EXPECT_EQ(transfer.phase.kind, Kind::sending);
    EXPECT_EQ(transfer.inFlight, before);
    EXPECT_EQ(transfer.sentBytes, 10000);

    // Before the device is ready, an acknowledgement is not the transfer's.
    auto waiting = makeTransfer(10000);
    (void)waiting.beginFrames();
    // 100 is the begin frame's own sequence number, so even a number the transfer really used is
    // ignored in this phase.
    EXPECT_TRUE(waiting.handleAck(100).empty());
    EXPECT_TRUE(waiting.handleStatus(status(FirmwareState::verified)).empty());
    EXPECT_EQ(waiting.phase.kind, Kind::waitingForReady);
}

TEST(FirmwareTransfer, FailsWithTheDevicesErrorText) {
    // An empty device message is replaced by a fixed sentence, so the failed phase still has text;
    // other text is kept word for word.
    const std::pair<const char*, const char*> cases[] = {
        {"", "The device stopped the update."},
        {"Flash write failed.", "Flash write failed."},
    };
    for (const auto& [msg, text] : cases) {
        auto transfer = makeTransfer(10000);
        auto frames = start(transfer);
        EXPECT_TRUE(transfer.handleStatus(status(FirmwareState::error, msg)).empty());
        EXPECT_EQ(transfer.phase, FirmwareTransfer::Phase::failed(text));
        // Ended: nothing moves it any more.
        EXPECT_TRUE(transfer.handleAck(frames[0].q).empty());
        EXPECT_TRUE(transfer.handleStatus(status(FirmwareState::ready)).empty());
        EXPECT_TRUE(transfer.handleStatus(status(FirmwareState::error, "later")).empty());
        // An ended transfer sends no abort frame, and the first failure's text survives later
        // errors and aborts.
        EXPECT_TRUE(transfer.abort("Cancelled.").empty());
        EXPECT_EQ(transfer.phase, FirmwareTransfer::Phase::failed(text));
    }
}

TEST(FirmwareTransfer, AbortsOnlyWhileActive) {
    auto transfer = makeTransfer(10000);
    (void)start(transfer);
    auto frames = transfer.abort("The device was unplugged.");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(*frames[0].get<FwAbortPayload>(), (FwAbortPayload{.id = 9}));
    EXPECT_EQ(transfer.phase, FirmwareTransfer::Phase::failed("The device was unplugged."));
    EXPECT_TRUE(transfer.inFlight.empty());

    auto finished = makeTransfer(0);
    (void)start(finished);
    (void)finished.handleStatus(status(FirmwareState::verified));
    ASSERT_EQ(finished.phase.kind, Kind::verified);
    EXPECT_TRUE(finished.abort("Too late.").empty());
    EXPECT_EQ(finished.phase.kind, Kind::verified);
}

}  // namespace
}  // namespace tarn
