/*
 * Checks how the bytes of one image become the frames of a transfer: a begin frame with size and
 * name, chunks at rising offsets, and an end frame with a CRC-32 over all bytes. The caller
 * supplies one sequence number for each frame, so frameCount() is asked before encode(). A wrong
 * size, chunk size or number of sequence numbers gives an empty list. Two tables drive the
 * accepted and the refused images with reproducible bytes, and the last test goes to the limits of
 * the 32-bit size and offset fields.
 */
#include "media/artwork_service.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <zlib.h>

#include <numeric>

namespace tarn {
namespace {

// For example, sequencesFrom(65534, 5) gives 65534, 65535, 0, 1, 2.
std::vector<uint16_t> sequencesFrom(uint16_t first, size_t count) {
    std::vector<uint16_t> sequences(count);
    std::iota(sequences.begin(), sequences.end(), first);  // wraps past 65535 as the link does
    return sequences;
}

std::vector<uint8_t> patterned(size_t size) {
    std::vector<uint8_t> bytes(size);
    // The first term alone would repeat every 256 bytes and make chunks of 4096 look alike. The
    // second adds one every 251 bytes, so byte 0 is 0 and byte 4096 is 16, and swapped chunks show
    // up.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

TEST(ArtworkService, EncodesAnImageAsBeginChunksAndEnd) {
    // 3 x 2 pixels with alpha: 18 bytes in chunks of 8.
    std::vector<uint8_t> bytes(18);
    std::iota(bytes.begin(), bytes.end(), 0);
    const AssetDescriptor image{.id = 33, .width = 3, .height = 2, .chunkSize = 8, .hasAlpha = true};
    // 18 bytes in chunks of 8 need three chunks; the begin and end frames make five.
    ASSERT_EQ(ArtworkService::frameCount(bytes.size(), image.chunkSize), 5u);
    // The numbers wrap in the middle of the transfer, between the first and the second chunk.
    const uint16_t sequences[] = {65534, 65535, 0, 1, 2};

    auto frames = ArtworkService::encode(bytes, image, sequences);
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[0], (Frame{65534, AssetBeginPayload{33, 18, "rgb565a8le:3x2"}}));
    EXPECT_EQ(frames[1], (Frame{65535, AssetChunkPayload{33, 0, {0, 1, 2, 3, 4, 5, 6, 7}}}));
    EXPECT_EQ(frames[2], (Frame{0, AssetChunkPayload{33, 8, {8, 9, 10, 11, 12, 13, 14, 15}}}));
    // The last chunk carries just the two bytes left over and is not padded to 8.
    EXPECT_EQ(frames[3], (Frame{1, AssetChunkPayload{33, 16, {16, 17}}}));
    // CRC-32 (zlib, IEEE) of the bytes 0x00 to 0x11.
    EXPECT_EQ(frames[4], (Frame{2, AssetEndPayload{33, 0xDCF57F85u}}));
}

struct ImageCase {
    const char* what;
    AssetDescriptor descriptor;
    // The expected data length of each chunk, in order. It also fixes the number of frames: two
    // more than its entries.
    std::vector<size_t> chunkSizes;
    const char* name;
};

TEST(ArtworkService, CutsTheDevicesImagesIntoTheirRuns) {
    // The runs follow from the sizes: 480 x 320 x 2 = 307200 = 75 x 4096; 28 x 28 x 3 = 2352 = 2 x
    // 1024 + 304; 120 x 112 x 3 = 40320 = 9 x 4096 + 3456. The empty image has no chunk, only
    // begin and end.
    const ImageCase cases[] = {
        {"full-screen picture", {2, 480, 320, 4096, false}, std::vector<size_t>(75, 4096),
         "rgb565le:480x320"},
        {"key icon", {16, 28, 28, 1024, true}, {1024, 1024, 304}, "rgb565a8le:28x28"},
        {"sprite frame", {32, 120, 112, 4096, true},
         [] {
             std::vector<size_t> sizes(9, 4096);
             sizes.push_back(3456);
             return sizes;
         }(),
         "rgb565a8le:120x112"},
        {"empty image", {40, 0, 5, 1024, true}, {}, "rgb565a8le:0x5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Two bytes of colour for each pixel, and a third for alpha.
        const size_t size = size_t(c.descriptor.width) * size_t(c.descriptor.height) *
                            (c.descriptor.hasAlpha ? 3 : 2);
        const auto bytes = patterned(size);
        const size_t count = ArtworkService::frameCount(size, c.descriptor.chunkSize);
        ASSERT_EQ(count, c.chunkSizes.size() + 2);
        // The full-screen picture needs 77 numbers, which run from 65500 to 65535 and on from 0 to
        // 40. The other images stay below the wrap.
        const auto sequences = sequencesFrom(65500, count);

        const auto frames = ArtworkService::encode(bytes, c.descriptor, sequences);
        ASSERT_EQ(frames.size(), count);
        EXPECT_EQ(ArtworkService::assetName(c.descriptor), c.name);
        EXPECT_EQ(frames.front(),
                  (Frame{sequences.front(),
                         AssetBeginPayload{c.descriptor.id, uint32_t(size), c.name}}));
        std::vector<uint8_t> joined;
        for (size_t k = 0; k < c.chunkSizes.size(); ++k) {
            // Chunk k is frame k + 1, after the begin frame. The pointer is null when that frame
            // holds another payload, so it is asserted before use.
            const auto* chunk = frames[k + 1].get<AssetChunkPayload>();
            ASSERT_NE(chunk, nullptr);
            EXPECT_EQ(frames[k + 1].sequence(), sequences[k + 1]);
            EXPECT_EQ(chunk->id, c.descriptor.id);
            EXPECT_EQ(chunk->offset, k * size_t(c.descriptor.chunkSize));
            EXPECT_EQ(chunk->data.size(), c.chunkSizes[k]) << "chunk " << k;
            joined.insert(joined.end(), chunk->data.begin(), chunk->data.end());
        }
        EXPECT_EQ(joined, bytes);
        // One CRC over the colour and alpha planes together; 0 for no bytes.
        const uint32_t crc = uint32_t(::crc32(0, bytes.data(), uInt(bytes.size())));
        EXPECT_EQ(frames.back(),
                  (Frame{sequences.back(), AssetEndPayload{c.descriptor.id, crc}}));
        if (size == 0) {
            EXPECT_EQ(crc, 0u);
        }
    }
}

struct BrokenCase {
    const char* what;
    AssetDescriptor descriptor;
    size_t bytes;
    int sequencesOff;  // sequence numbers given beyond the frames needed
};

TEST(ArtworkService, ABrokenPreconditionGivesNoFrames) {
    // Each row breaks one rule and keeps the others. The negative sides, for instance, multiply to
    // 8 pixels and so match the 16 bytes given; only their sign is wrong.
    const BrokenCase cases[] = {
        {"bytes of an image without alpha for one with it", {16, 28, 28, 1024, true}, 1568, 0},
        {"one byte short", {2, 480, 320, 4096, false}, 307199, 0},
        {"one byte over", {2, 480, 320, 4096, false}, 307201, 0},
        {"negative width", {2, -4, -2, 16, false}, 16, 0},
        {"chunk size 0", {2, 4, 2, 0, false}, 16, 0},
        {"negative chunk size", {2, 4, 2, -16, false}, 16, 0},
        {"a sequence number short", {2, 4, 2, 8, false}, 16, -1},
        {"a sequence number over", {2, 4, 2, 8, false}, 16, 1},
        {"empty image with one sequence number", {2, 0, 0, 8, false}, 0, -1},
    };
    for (const auto& c : cases) {
        const auto bytes = patterned(c.bytes);
        // Raised to at least 1 so that the rows with a zero or negative chunk size do not divide
        // by zero here.
        const size_t chunk = size_t(std::max(c.descriptor.chunkSize, 1));
        // Rounds up: 16 bytes in chunks of 8 give 2, plus begin and end makes 4.
        const size_t needed = (c.bytes + chunk - 1) / chunk + 2;
        // An offset of -1 wraps in the unsigned addition and gives one number less. The empty
        // image needs 2 and gets 1.
        const auto sequences = sequencesFrom(1, needed + c.sequencesOff);
        EXPECT_TRUE(ArtworkService::encode(bytes, c.descriptor, sequences).empty()) << c.what;
    }
}

TEST(ArtworkService, NothingPassesThirtyTwoBits) {
    // 65536 x 32768 pixels are 2^32 bytes: reserved, never touched.
    constexpr size_t kSize = size_t{1} << 32;
    // Takes address space without committing memory. encode() has to refuse on the size alone,
    // before it reads through 4 GiB.
    void* mapped = mmap(nullptr, kSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                        -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    const std::span<const uint8_t> huge(static_cast<const uint8_t*>(mapped), kSize);
    // Chunks of 2^30 bytes give four chunks and six frames, so the six sequence numbers below are
    // right and only the total size is out of range.
    const AssetDescriptor image{.id = 2, .width = 65536, .height = 32768, .chunkSize = 1 << 30};
    EXPECT_TRUE(ArtworkService::encode(huge, image, sequencesFrom(1, 6)).empty());
    munmap(mapped, kSize);

    // With the largest chunk size the fourth slice's offset needs a 33rd bit.
    const uint8_t byte = 1;
    const std::span<const uint8_t> slice(&byte, 1);
    const std::span<const uint8_t> slices[] = {slice, slice, slice, slice};
    // Offsets come from the slice's index times the chunk size, not from the slice's length. The
    // fourth would be 3 x 2147483647 = 6442450941, too large; the third is 4294967294, which just
    // fits.
    const AssetDescriptor widest{.id = 2, .width = 1, .height = 1, .chunkSize = 0x7FFFFFFF};
    EXPECT_FALSE(ArtworkService::chunkFrames(slices, widest, sequencesFrom(1, 6)));
    const auto fits = ArtworkService::chunkFrames(std::span(slices).first(3), widest,
                                                  sequencesFrom(1, 5));
    ASSERT_TRUE(fits);
    EXPECT_EQ((*fits)[2].get<AssetChunkPayload>()->offset, 0xFFFFFFFEu);
}

}  // namespace
}  // namespace tarn
