#pragma once
// Turns the device's snapshot messages (a header, chunks of packed RGB565
// pixels, an end with the CRC-32) into a DeviceSnapshot. Chunks must arrive
// strictly in order; messages of another capture id are ignored. Every
// damaged or inconsistent message fails with a SnapshotFailure, after which
// the capture is over and the assembler is thrown away.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "base/result.h"
#include "base/scheduler.h"
#include "link/message_payloads.h"

namespace tarn {

class PngEncoder;

struct SnapshotFailure {
    enum class Kind { corrupt, notConnected, noAnswer, stalled, deviceRefused, disconnected };
    Kind kind = Kind::corrupt;
    std::string detail;  // what was wrong, for corrupt

    static SnapshotFailure corrupt(std::string text) { return {Kind::corrupt, std::move(text)}; }
    static SnapshotFailure of(Kind kind) { return {kind, {}}; }

    // The sentence a person reads.
    std::string message() const;
    std::string description() const { return message(); }
    bool operator==(const SnapshotFailure&) const = default;
};

struct DeviceSnapshot {
    int64_t width = 0;
    int64_t height = 0;
    // Row by row from the top left; red in bits 15-11, green 10-5, blue 4-0.
    std::vector<uint16_t> pixels;
    WallTime date;
    int64_t packedBytes = 0;  // as it came over the link

    // Four bytes a pixel (red, green, blue, 0xFF), each channel widened by
    // repeating its top bits, so white stays white.
    std::vector<uint8_t> rgbxBytes() const;
    // The picture as a PNG file (sRGB, no alpha); none when it cannot be encoded.
    std::optional<std::vector<uint8_t>> pngData(PngEncoder& encoder) const;
    bool operator==(const DeviceSnapshot&) const = default;
};

// What a capture ends with.
using SnapshotResult = Result<DeviceSnapshot, SnapshotFailure>;

class SnapshotAssembler {
public:
    // The most pixels a header may announce.
    static constexpr uint64_t kMaximumPixels = 1024 * 1024;

    explicit SnapshotAssembler(uint16_t id) : id_(id) {}

    uint16_t id() const { return id_; }
    const std::optional<SnapshotBeginPayload>& header() const { return begin_; }
    size_t receivedBytes() const { return packed_.size(); }

    // A second header of the same id starts over.
    Result<Unit, SnapshotFailure> begin(const SnapshotBeginPayload& payload);
    Result<Unit, SnapshotFailure> append(const SnapshotChunkPayload& payload);
    // None for an end of another id. A refusal by the device is reported
    // before anything else, even without a header.
    Result<std::optional<DeviceSnapshot>, SnapshotFailure> finish(const SnapshotEndPayload& payload,
                                                                  WallTime date);
    // Bytes received over the announced size; 0 before the header or when it
    // announces nothing.
    double progress() const;

    // Packets are a control byte c then pixels, two bytes each, low byte
    // first: c up to 0x7F is c + 1 literal pixels, c from 0x80 one pixel
    // repeated c - 126 times (so 0x80 is a run of two, unlike classic PackBits).
    static Result<std::vector<uint16_t>, SnapshotFailure> decodePackBits(
        std::span<const uint8_t> bytes, size_t expectedPixels);

private:
    uint16_t id_;
    std::optional<SnapshotBeginPayload> begin_;
    std::vector<uint8_t> packed_;
};

}  // namespace tarn
