/*
 * Builds the emulated device's reply to a snapshot request as a list of payloads, without sending
 * anything. The pixels are packed first, and the sizes, offsets and checksum that follow all refer
 * to the packed bytes, not to the pixels. Faults are worked in at the step they concern, so the
 * rest of the answer stays well formed.
 */
#include "emulator/snapshot_answer.h"

#include <algorithm>

#include "link/crc32.h"

namespace tarn {

std::vector<uint8_t> packSnapshotPixels(std::span<const uint16_t> pixels) {
    std::vector<uint8_t> out;
    auto put = [&out](uint16_t v) {
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    size_t i = 0;
    while (i < pixels.size()) {
        // A run stops at 129 pixels, as 129 + 126 = 255 is the largest control byte. A A A B C C
        // packs as 129 A, 0 B, 128 C, nine bytes in all.
        size_t run = 1;
        while (i + run < pixels.size() && run < 129 && pixels[i + run] == pixels[i]) ++run;
        if (run >= 2) {
            out.push_back(static_cast<uint8_t>(run + 126));
            put(pixels[i]);
            i += run;
            continue;
        }
        // A literal until the next pair of equal pixels.
        size_t count = 1;
        while (i + count < pixels.size() && count < 128 &&
               !(i + count + 1 < pixels.size() && pixels[i + count] == pixels[i + count + 1]))
            ++count;
        out.push_back(static_cast<uint8_t>(count - 1));
        for (size_t k = 0; k < count; ++k) put(pixels[i + k]);
        i += count;
    }
    return out;
}

std::vector<Frame::Payload> snapshotAnswer(uint16_t id, uint16_t width, uint16_t height,
                                           std::span<const uint16_t> pixels, SnapshotFault fault,
                                           size_t chunkSize) {
    if (fault == SnapshotFault::silent) return {};
    if (fault == SnapshotFault::refuse) return {SnapshotEndPayload{id, false, 0}};
    // Id 8 becomes 7, and id 1 goes round to 65535, skipping 0.
    if (fault == SnapshotFault::oldID) id = id == 1 ? 65535 : static_cast<uint16_t>(id - 1);

    const std::vector<uint8_t> packed = packSnapshotPixels(pixels);
    const auto size = static_cast<uint32_t>(packed.size());
    std::vector<Frame::Payload> out;
    out.push_back(
        SnapshotBeginPayload{id, width, height, SnapshotFormat::rgb565Packbits,
                             fault == SnapshotFault::moreThanAnnounced ? size - 1 : size});
    // With a gap the first chunk is cut short, so that a second one follows.
    const size_t first = std::min<size_t>(
        chunkSize, fault == SnapshotFault::gap ? std::max<size_t>(1, size / 2) : size);
    // The offset advances by the chunk length, so chunkSize must be above zero. Empty input sends
    // no chunk, just the header and the end.
    for (size_t offset = 0; offset < size;) {
        const size_t length = offset == 0 ? first : std::min(chunkSize, size - offset);
        SnapshotChunkPayload chunk{id, static_cast<uint32_t>(offset), {}};
        chunk.data.assign(packed.begin() + static_cast<ptrdiff_t>(offset),
                          packed.begin() + static_cast<ptrdiff_t>(offset + length));
        // Only the announced offset moves: ten packed bytes split at 5, and the second chunk
        // claims to start at 6.
        if (fault == SnapshotFault::gap && offset > 0) ++chunk.offset;
        out.push_back(std::move(chunk));
        if (fault == SnapshotFault::stopAfterFirstChunk) return out;
        offset += length;
    }
    uint32_t crc = crc32(packed);
    // Flipping one bit guarantees a value that differs from the real CRC.
    if (fault == SnapshotFault::wrongChecksum) crc ^= 1;
    out.push_back(SnapshotEndPayload{id, true, crc});
    return out;
}

}  // namespace tarn
