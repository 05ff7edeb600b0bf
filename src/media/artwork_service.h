#pragma once
// Builds the frames that carry an image to one of the device's image assets,
// and (later) fetches cover art.
#include <cstdint>
#include <span>
#include <vector>

#include "link/frame.h"

namespace tarn {

class ArtworkService {
public:
    struct ImageDescription {
        uint32_t assetID = 0;
        int width = 0;
        int height = 0;
        size_t chunkSize = 0;   // bytes per assetChunk frame
        bool hasAlpha = false;  // an alpha plane follows the RGB565 plane
    };

    // How many sequence numbers encode needs: one per chunk, plus begin and end.
    static size_t frameCount(size_t byteCount, size_t chunkSize);

    // assetBegin (named "rgb565le:WxH" or "rgb565a8le:WxH"), the assetChunk
    // frames in order, then assetEnd with the CRC-32 of all bytes; frame i
    // takes sequences[i]. The bytes are an RGB565 little-endian plane and,
    // with alpha, an 8-bit alpha plane. Throws std::invalid_argument when the
    // byte count does not match the size, the chunk size is 0 or the number of
    // sequences differs from frameCount.
    static std::vector<Frame> encode(std::span<const uint8_t> bytes, const ImageDescription& image,
                                     std::span<const uint16_t> sequences);
};

}  // namespace tarn
