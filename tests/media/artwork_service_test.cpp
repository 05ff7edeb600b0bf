#include "media/artwork_service.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tarn {
namespace {

TEST(ArtworkService, EncodesAnImageAsBeginChunksAndEnd) {
    // 3 x 2 pixels with alpha: 18 bytes in chunks of 8.
    std::vector<uint8_t> bytes(18);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    ArtworkService::ImageDescription image{
        .assetID = 33, .width = 3, .height = 2, .chunkSize = 8, .hasAlpha = true};
    ASSERT_EQ(ArtworkService::frameCount(bytes.size(), image.chunkSize), 5u);
    const uint16_t sequences[] = {65534, 65535, 0, 1, 2};

    auto frames = ArtworkService::encode(bytes, image, sequences);
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[0], (Frame{65534, AssetBeginPayload{33, 18, "rgb565a8le:3x2"}}));
    EXPECT_EQ(frames[1], (Frame{65535, AssetChunkPayload{33, 0, {0, 1, 2, 3, 4, 5, 6, 7}}}));
    EXPECT_EQ(frames[2], (Frame{0, AssetChunkPayload{33, 8, {8, 9, 10, 11, 12, 13, 14, 15}}}));
    EXPECT_EQ(frames[3], (Frame{1, AssetChunkPayload{33, 16, {16, 17}}}));
    // CRC-32 (zlib, IEEE) of the bytes 0x00 to 0x11.
    EXPECT_EQ(frames[4], (Frame{2, AssetEndPayload{33, 0xDCF57F85u}}));
}

TEST(ArtworkService, NamesAnImageWithoutAlpha) {
    std::vector<uint8_t> bytes(4 * 2 * 2, 0xAB);
    ArtworkService::ImageDescription image{.assetID = 2, .width = 4, .height = 2, .chunkSize = 16};
    const uint16_t sequences[] = {7, 8, 9};
    auto frames = ArtworkService::encode(bytes, image, sequences);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].get<AssetBeginPayload>()->name, "rgb565le:4x2");
    EXPECT_EQ(frames[1].get<AssetChunkPayload>()->data.size(), 16u);
}

TEST(ArtworkService, RefusesInconsistentRequests) {
    std::vector<uint8_t> bytes(8);
    const uint16_t three[] = {1, 2, 3};
    const uint16_t two[] = {1, 2};
    ArtworkService::ImageDescription image{.assetID = 2, .width = 2, .height = 2, .chunkSize = 8};
    EXPECT_NO_THROW(ArtworkService::encode(bytes, image, three));
    EXPECT_THROW(ArtworkService::encode(bytes, image, two), std::invalid_argument);
    image.chunkSize = 0;
    EXPECT_THROW(ArtworkService::encode(bytes, image, three), std::invalid_argument);
    image.chunkSize = 8;
    image.hasAlpha = true;  // 12 bytes expected
    EXPECT_THROW(ArtworkService::encode(bytes, image, three), std::invalid_argument);
}

}  // namespace
}  // namespace tarn
