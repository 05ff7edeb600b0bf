#include "media/artwork_service.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "link/crc32.h"

namespace tarn {

size_t ArtworkService::frameCount(size_t byteCount, size_t chunkSize) {
    if (chunkSize == 0) throw std::invalid_argument("image chunk size must be positive");
    return (byteCount + chunkSize - 1) / chunkSize + 2;
}

std::vector<Frame> ArtworkService::encode(std::span<const uint8_t> bytes,
                                          const ImageDescription& image,
                                          std::span<const uint16_t> sequences) {
    if (image.width < 0 || image.height < 0)
        throw std::invalid_argument("image size must not be negative");
    size_t expected = static_cast<size_t>(image.width) * static_cast<size_t>(image.height) *
                      (image.hasAlpha ? 3 : 2);
    if (bytes.size() != expected)
        throw std::invalid_argument("image bytes do not match its width and height");
    if (sequences.size() != frameCount(bytes.size(), image.chunkSize))
        throw std::invalid_argument("one sequence number is needed per image frame");

    std::string name = std::string(image.hasAlpha ? "rgb565a8le" : "rgb565le") + ":" +
                       std::to_string(image.width) + "x" + std::to_string(image.height);
    std::vector<Frame> frames;
    frames.reserve(sequences.size());
    size_t next = 0;
    frames.push_back(Frame{
        sequences[next++],
        AssetBeginPayload{image.assetID, static_cast<uint32_t>(bytes.size()), std::move(name)}});
    for (size_t offset = 0; offset < bytes.size(); offset += image.chunkSize) {
        auto chunk = bytes.subspan(offset, std::min(image.chunkSize, bytes.size() - offset));
        frames.push_back(
            Frame{sequences[next++],
                  AssetChunkPayload{image.assetID, static_cast<uint32_t>(offset),
                                    std::vector<uint8_t>(chunk.begin(), chunk.end())}});
    }
    frames.push_back(Frame{sequences[next], AssetEndPayload{image.assetID, crc32(bytes)}});
    return frames;
}

}  // namespace tarn
