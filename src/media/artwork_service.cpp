/*
 * Cuts the pixel bytes of one image into a numbered run of frames. encode checks the size against
 * the descriptor, makes the slices and lets chunkFrames build the middle of the run, then puts the
 * begin and end frames around it. Callers size their reservation with frameCount, because encode
 * refuses any other number of sequences.
 */
#include "media/artwork_service.h"

#include <algorithm>
#include <limits>

#include "link/crc32.h"

namespace tarn {

namespace {

constexpr uint64_t kMax32 = std::numeric_limits<uint32_t>::max();

// width x height x bytes per pixel, or nothing when negative or overflowing.
std::optional<size_t> expectedBytes(const AssetDescriptor& d) {
    // Tested before the casts below, which would turn -1 into a huge unsigned number.
    if (d.width < 0 || d.height < 0) return std::nullopt;
    size_t pixels = 0, bytes = 0;
    // Each product is checked on its own. 480 x 320 gives 153600 pixels, so 307200 bytes without
    // alpha and 460800 with it.
    if (__builtin_mul_overflow(static_cast<size_t>(d.width), static_cast<size_t>(d.height),
                               &pixels) ||
        __builtin_mul_overflow(pixels, size_t{d.hasAlpha ? 3u : 2u}, &bytes))
        return std::nullopt;
    return bytes;
}

}  // namespace

std::string ArtworkService::assetName(const AssetDescriptor& descriptor) {
    return std::string(descriptor.hasAlpha ? "rgb565a8le" : "rgb565le") + ":" +
           std::to_string(descriptor.width) + "x" + std::to_string(descriptor.height);
}

size_t ArtworkService::frameCount(size_t byteCount, int chunkSize) {
    if (chunkSize <= 0) return 0;
    const auto chunk = static_cast<size_t>(chunkSize);
    // Rounds up without the overflow that adding chunk - 1 could cause. 307200 bytes in chunks of
    // 4096 make 75 + 0 + 2 = 77 frames; one byte more makes 78.
    return byteCount / chunk + (byteCount % chunk != 0) + 2;
}

std::vector<Frame> ArtworkService::encode(std::span<const uint8_t> bytes,
                                          const AssetDescriptor& descriptor,
                                          std::span<const uint16_t> sequences) {
    const auto expected = expectedBytes(descriptor);
    if (!expected || bytes.size() != *expected || bytes.size() > kMax32) return {};
    if (descriptor.chunkSize <= 0) return {};
    const auto chunk = static_cast<size_t>(descriptor.chunkSize);
    std::vector<std::span<const uint8_t>> slices;
    // The last slice may be shorter than the chunk size. An image of zero bytes gives no slices
    // and so just the begin and end frames.
    for (size_t offset = 0; offset < bytes.size(); offset += chunk)
        slices.push_back(bytes.subspan(offset, std::min(chunk, bytes.size() - offset)));
    if (sequences.size() != slices.size() + 2) return {};

    auto chunks = chunkFrames(slices, descriptor, sequences);
    if (!chunks) return {};
    std::vector<Frame> frames;
    frames.reserve(sequences.size());
    frames.push_back(Frame{sequences.front(),
                           AssetBeginPayload{descriptor.id, static_cast<uint32_t>(bytes.size()),
                                             assetName(descriptor)}});
    std::move(chunks->begin(), chunks->end(), std::back_inserter(frames));
    frames.push_back(Frame{sequences.back(), AssetEndPayload{descriptor.id, crc32(bytes)}});
    return frames;
}

std::optional<std::vector<Frame>> ArtworkService::chunkFrames(
    std::span<const std::span<const uint8_t>> slices, const AssetDescriptor& descriptor,
    std::span<const uint16_t> sequences) {
    // Index 0 belongs to the begin frame, so the slices need one number more than their count; the
    // end frame's number is not required here.
    if (descriptor.chunkSize <= 0 || sequences.size() < slices.size() + 1) return std::nullopt;
    std::vector<Frame> frames;
    frames.reserve(slices.size());
    for (size_t k = 0; k < slices.size(); ++k) {
        // Computed in 64 bits so that the test below sees the true offset before it is narrowed.
        // With a chunk size of 1000, slice 2 starts at 2000 and takes sequences[3].
        const uint64_t offset = uint64_t{k} * static_cast<uint64_t>(descriptor.chunkSize);
        if (offset > kMax32) return std::nullopt;
        frames.push_back(Frame{sequences[k + 1],
                               AssetChunkPayload{descriptor.id, static_cast<uint32_t>(offset),
                                                 {slices[k].begin(), slices[k].end()}}});
    }
    return frames;
}

}  // namespace tarn
