#pragma once
// Builds the frames that carry one already-encoded image to one of the
// device's image assets: assetBegin, one assetChunk per slice, assetEnd with
// the CRC-32 of all pixel bytes. Pure: the caller reserves the sequence
// numbers and queues the frames as one run.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/frame.h"

namespace tarn {

// One device image. Without alpha the pixels are "rgb565le" (2 bytes each);
// with alpha "rgb565a8le": the whole RGB565 plane, then one alpha byte each.
struct AssetDescriptor {
    uint32_t id = 0;  // sending an id again replaces the image held under it
    int width = 0;
    int height = 0;
    int chunkSize = 0;  // pixel bytes per assetChunk frame
    bool hasAlpha = false;
};

class ArtworkService {
public:
    // "rgb565le:480x320", "rgb565a8le:28x28".
    static std::string assetName(const AssetDescriptor& descriptor);

    // How many sequence numbers to reserve for an image of byteCount bytes:
    // one per chunk, plus begin and end; 0 when the chunk size is not positive,
    // as such an image is never sent.
    static size_t frameCount(size_t byteCount, int chunkSize);

    // Frame k takes sequences[k]. A broken precondition (the byte count not
    // width x height x 2 or 3, a chunk size that is not positive, not one
    // sequence number per frame, a size beyond 32 bits) is a caller's fault
    // and gives no frames at all, never part of a run.
    static std::vector<Frame> encode(std::span<const uint8_t> bytes,
                                     const AssetDescriptor& descriptor,
                                     std::span<const uint16_t> sequences);

    // The chunk step of encode: slice k becomes an assetChunk at offset
    // k x chunk size with sequences[k + 1]. Nothing when an offset passes 32
    // bits or there is no sequence number for a slice.
    static std::optional<std::vector<Frame>> chunkFrames(
        std::span<const std::span<const uint8_t>> slices, const AssetDescriptor& descriptor,
        std::span<const uint16_t> sequences);
};

}  // namespace tarn
