#pragma once
// How the emulated device answers a snapshot request: the frame buffer packed
// into runs and literals of RGB565 pixels, sent as a header, chunks and an end
// with the CRC-32. A fault makes the answer go wrong in one chosen way.
#include <cstdint>
#include <span>
#include <vector>

#include "link/frame.h"

namespace tarn {

enum class SnapshotFault {
    none,
    silent,               // no answer at all
    stopAfterFirstChunk,  // the header and one chunk, then nothing
    refuse,               // only an end with ok false
    wrongChecksum,
    gap,                // the second chunk starts one byte late (the first is at most half)
    moreThanAnnounced,  // the header announces one byte less than follows
    oldID,              // a whole answer, under the id before the one asked for
};

// Packets of a control byte then pixels, low byte first: c below 0x80 is
// c + 1 literal pixels, c from 0x80 one pixel repeated c - 126 times.
std::vector<uint8_t> packSnapshotPixels(std::span<const uint16_t> pixels);

// The payloads answering the request for id, in sending order.
std::vector<Frame::Payload> snapshotAnswer(uint16_t id, uint16_t width, uint16_t height,
                                           std::span<const uint16_t> pixels, SnapshotFault fault,
                                           size_t chunkSize = 4096);

}  // namespace tarn
