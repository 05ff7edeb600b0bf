/*
 * Feeds a snapshot assembler the messages of one screen capture and checks either the finished
 * picture or the exact failure. A header opens the capture, chunks then add packed bytes strictly
 * in sequence, and finish checks length and checksum before unpacking the body into 16-bit pixels.
 * Messages with another capture's id are passed over without failing. The unpacking and the later
 * widening to four bytes a pixel are also tested on their own.
 */
#include "firmware/snapshot_assembler.h"

#include <gtest/gtest.h>

#include "link/crc32.h"

namespace tarn {
namespace {

using FailureKind = SnapshotFailure::Kind;

const WallTime kDate{std::chrono::seconds(1'800'000'000)};

// Turns both outcomes into one string, so that a table row can hold either "accepted" or the
// failure's full sentence.
std::string failureOf(const Result<Unit, SnapshotFailure>& result) {
    return result ? "accepted" : result.error().message();
}

SnapshotChunkPayload chunk(uint32_t offset, size_t length, uint16_t id = 7) {
    return {id, offset, std::vector<uint8_t>(length, 0x00)};
}

TEST(SnapshotFailure, EachCaseHasItsSentence) {
    const std::pair<SnapshotFailure, std::string> cases[] = {
        {SnapshotFailure::corrupt("checksum mismatch"),
         "the snapshot arrived damaged: checksum mismatch"},
        {SnapshotFailure::of(FailureKind::notConnected), "Tarn is not connected to the device"},
        {SnapshotFailure::of(FailureKind::noAnswer),
         "the device did not answer; its firmware may predate snapshots, or see Diagnostics for "
         "a device warning"},
        {SnapshotFailure::of(FailureKind::stalled), "the device stopped sending part-way"},
        {SnapshotFailure::of(FailureKind::deviceRefused),
         "the device could not capture its screen (busy or out of memory)"},
        {SnapshotFailure::of(FailureKind::disconnected), "the device disconnected"},
    };
    for (const auto& [failure, sentence] : cases) EXPECT_EQ(failure.message(), sentence);
}

TEST(SnapshotAssembler, HeaderBoundsThePixelsAndTheAnnouncedSize) {
    struct Case {
        uint16_t w, h;
        uint32_t size;
        std::string outcome;
    };
    // The accepted maximum is two bytes a pixel plus one control byte for each 128 pixels, plus
    // one: 480 * 320 = 153600 pixels give 307200 + 1200 + 1 = 308401, and a single pixel gives 2 +
    // 0 + 1 = 3. An announced size of 0 passes here and fails only at the end.
    const Case cases[] = {
        {480, 320, 308401, "accepted"},
        {480, 320, 308402, "the snapshot arrived damaged: 308402 bytes for 153600 pixels"},
        {1024, 1024, 0, "accepted"},
        {1025, 1024, 0, "the snapshot arrived damaged: an image of 1025 \u00D7 1024"},
        {0, 320, 0, "the snapshot arrived damaged: an image of 0 \u00D7 320"},
        {480, 0, 0, "the snapshot arrived damaged: an image of 480 \u00D7 0"},
        {1, 1, 3, "accepted"},
        {1, 1, 4, "the snapshot arrived damaged: 4 bytes for 1 pixels"},
    };
    for (const auto& c : cases) {
        SnapshotAssembler assembler(7);
        EXPECT_EQ(failureOf(assembler.begin({7, c.w, c.h, SnapshotFormat::rgb565Packbits, c.size})),
                  c.outcome)
            << c.w << "x" << c.h << " " << c.size;
    }
}

TEST(SnapshotAssembler, ChunksMustFollowTheHeaderInOrderAndWithinTheSize) {
    SnapshotAssembler assembler(7);
    EXPECT_EQ(failureOf(assembler.append(chunk(0, 4))),
              "the snapshot arrived damaged: a chunk before the header");
    ASSERT_TRUE(assembler.begin({7, 480, 320, SnapshotFormat::rgb565Packbits, 200}));
    EXPECT_EQ(assembler.progress(), 0);
    // The message names the byte that was expected next, not the offset that arrived.
    EXPECT_EQ(failureOf(assembler.append(chunk(4, 4))),
              "the snapshot arrived damaged: a gap at byte 0");
    ASSERT_TRUE(assembler.append(chunk(0, 96)));
    EXPECT_EQ(assembler.progress(), 0.48);
    // A refused chunk leaves the count untouched: after this gap and the overrun below, where 96 +
    // 105 = 201 exceeds 200, the chunk at 96 with 104 bytes still completes the body.
    EXPECT_EQ(failureOf(assembler.append(chunk(100, 4))),
              "the snapshot arrived damaged: a gap at byte 96");
    EXPECT_EQ(failureOf(assembler.append(chunk(96, 105))),
              "the snapshot arrived damaged: more bytes than announced");
    // Another capture's chunk is passed over, whatever it holds.
    EXPECT_TRUE(assembler.append(chunk(5000, 1, 6)));
    ASSERT_TRUE(assembler.append(chunk(96, 104)));
    EXPECT_EQ(assembler.receivedBytes(), 200u);
    // A second header starts over.
    ASSERT_TRUE(assembler.begin({7, 2, 2, SnapshotFormat::rgb565Packbits, 3}));
    EXPECT_EQ(assembler.receivedBytes(), 0u);
}

TEST(SnapshotAssembler, EndChecksRefusalFirstThenHeaderLengthAndChecksum) {
    {
        SnapshotAssembler assembler(7);
        // A refusal needs no header, since a device that could not capture has nothing to
        // announce. Checked later, it would be reported as an end before the header.
        auto refused = assembler.finish({7, false, 0}, kDate);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), SnapshotFailure::of(FailureKind::deviceRefused));
        auto early = assembler.finish({7, true, 0}, kDate);
        ASSERT_FALSE(early);
        EXPECT_EQ(early.error().message(),
                  "the snapshot arrived damaged: an end before the header");
        // Success has two forms: an empty optional means the message belonged to another capture
        // and the caller should go on waiting, a filled one holds the picture.
        auto other = assembler.finish({8, false, 0}, kDate);
        ASSERT_TRUE(other);
        EXPECT_FALSE(*other);
    }
    {
        SnapshotAssembler assembler(7);
        ASSERT_TRUE(assembler.begin({7, 480, 320, SnapshotFormat::rgb565Packbits, 308401}));
        ASSERT_TRUE(assembler.append(chunk(0, 308000)));
        // The length is compared before the checksum, so a cut-off body is reported by its byte
        // counts.
        auto shortBody = assembler.finish({7, true, 0}, kDate);
        ASSERT_FALSE(shortBody);
        EXPECT_EQ(shortBody.error().message(),
                  "the snapshot arrived damaged: 308000 of 308401 bytes");
    }
    {
        // Two pixels: a literal of red then green.
        const std::vector<uint8_t> body{0x01, 0x00, 0xF8, 0xE0, 0x07};
        SnapshotAssembler assembler(7);
        ASSERT_TRUE(assembler.begin({7, 2, 1, SnapshotFormat::rgb565Packbits, 5}));
        ASSERT_TRUE(assembler.append({7, 0, body}));
        EXPECT_EQ(assembler.progress(), 1.0);
        // Flipping one bit makes the checksum wrong. The failure does not discard the received
        // bytes, so the next call succeeds on the same body with the right value.
        auto damaged = assembler.finish({7, true, crc32(body) ^ 1}, kDate);
        ASSERT_FALSE(damaged);
        EXPECT_EQ(damaged.error().message(), "the snapshot arrived damaged: checksum mismatch");
        auto good = assembler.finish({7, true, crc32(body)}, kDate);
        ASSERT_TRUE(good);
        ASSERT_TRUE(*good);
        // Pixels are low byte first, so 0x00 0xF8 reads as 0xF800. The closing 5 is the packed
        // size: one control byte and two pixels of two bytes.
        EXPECT_EQ(**good, (DeviceSnapshot{2, 1, {0xF800, 0x07E0}, kDate, 5}));
    }
    {
        SnapshotAssembler assembler(7);
        ASSERT_TRUE(assembler.begin({7, 480, 320, SnapshotFormat::rgb565Packbits, 0}));
        // Zero of zero bytes with a matching checksum passes both earlier checks, so only the
        // pixel count after unpacking refuses it.
        auto empty = assembler.finish({7, true, crc32({})}, kDate);
        ASSERT_FALSE(empty);
        EXPECT_EQ(empty.error().message(),
                  "the snapshot arrived damaged: 0 pixels for an image of 153600");
    }
}

TEST(SnapshotAssembler, UnpacksLiteralsAndRunsThatCountFromTwo) {
    struct Case {
        std::vector<uint8_t> bytes;
        size_t expected;
        std::vector<uint16_t> pixels;
    };
    const std::vector<uint16_t> blue3(3, 0x001F);
    // A control byte below 0x80 announces that value plus one literal pixels; from 0x80 up, its
    // low seven bits plus two give the repeats of the one pixel that follows. So 0x81 is 1 + 2 = 3
    // copies, 0xFF is 127 + 2 = 129, and 0x00 is a single literal.
    const Case cases[] = {
        {{0x81, 0x1F, 0x00}, 3, blue3},
        {{0x01, 0x00, 0xF8, 0xE0, 0x07}, 2, {0xF800, 0x07E0}},
        {{0x80, 0x34, 0x12}, 2, {0x1234, 0x1234}},
        {{0xFF, 0xFF, 0xFF}, 129, std::vector<uint16_t>(129, 0xFFFF)},
        {{0x00, 0x01, 0x00, 0x80, 0x02, 0x00}, 3, {0x0001, 0x0002, 0x0002}},
    };
    for (const auto& c : cases) {
        auto pixels = SnapshotAssembler::decodePackBits(c.bytes, c.expected);
        ASSERT_TRUE(pixels) << pixels.error().message();
        EXPECT_EQ(*pixels, c.pixels);
    }
    // 0x7F opens the longest literal, 127 + 1 = 128 pixels. Each pixel is its index with a zero
    // high byte, so the last one must read 127.
    std::vector<uint8_t> literal128{0x7F};
    for (int i = 0; i < 128; ++i) literal128.insert(literal128.end(), {uint8_t(i), 0});
    auto unpacked = SnapshotAssembler::decodePackBits(literal128, 128);
    ASSERT_TRUE(unpacked);
    EXPECT_EQ((*unpacked)[127], 127);
}

TEST(SnapshotAssembler, DamagedPackingIsNamed) {
    struct Case {
        std::vector<uint8_t> bytes;
        size_t expected;
        std::string text;
    };
    // The first three stop inside a packet: before the run's pixel, halfway through it, and before
    // the literal's second pixel. 0x82 unpacks to 4 pixels where 3 fit, while 0x80 gives 2 and is
    // only found short once the input ends.
    const Case cases[] = {
        {{0x81}, 3, "a packet runs past the end"},
        {{0x81, 0x1F}, 3, "a packet runs past the end"},
        {{0x01, 0x00, 0xF8, 0xE0}, 2, "a packet runs past the end"},
        {{0x82, 0x1F, 0x00}, 3, "more pixels than the image holds"},
        {{0x80, 0x1F, 0x00}, 3, "2 pixels for an image of 3"},
        {{}, 6, "0 pixels for an image of 6"},
    };
    for (const auto& c : cases) {
        auto pixels = SnapshotAssembler::decodePackBits(c.bytes, c.expected);
        ASSERT_FALSE(pixels) << c.text;
        EXPECT_EQ(pixels.error(), SnapshotFailure::corrupt(c.text));
    }
}

TEST(DeviceSnapshot, WidensEachChannelByRepeatingItsTopBits) {
    // 0x8410 holds red 16, green 32 and blue 16. Five bits widen as 16 * 8 + 16 / 4 = 132 and six
    // bits as 32 * 4 + 32 / 16 = 130. Repeating the top bits lets full intensity reach 255, where
    // a plain shift would stop at 248 or 252. The fourth byte is 255.
    DeviceSnapshot snapshot{3, 1, {0xFFFF, 0x0000, 0x8410}, kDate, 0};
    EXPECT_EQ(snapshot.rgbxBytes(),
              (std::vector<uint8_t>{255, 255, 255, 255, 0, 0, 0, 255, 132, 130, 132, 255}));
}

}  // namespace
}  // namespace tarn
