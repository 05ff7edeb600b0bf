#pragma once
// One upload of the firmware image over the device link. A plain value: each
// operation updates the state and returns the frames its owner must send, in
// order. Chunks go out under a window of 3 unacknowledged frames; fwEnd only
// once every chunk is acknowledged. Failures show only in the phase; reports
// and acknowledgements that do not fit the phase change nothing.
// The image's length must fit in 32 bits.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "firmware/firmware_manifest.h"
#include "link/frame.h"

namespace tarn {

class FirmwareTransfer {
public:
    static constexpr size_t chunkSize = 4096;
    static constexpr size_t window = 3;

    struct Phase {
        enum class Kind { failed, waitingForReady, sending, waitingForVerified, verified };
        Phase(Kind kind = Kind::waitingForReady, std::string text = {})
            : kind(kind), text(std::move(text)) {}
        static Phase failed(std::string text) { return {Kind::failed, std::move(text)}; }

        Kind kind;
        // The reason, for failed only.
        std::string text;

        bool isActive() const { return kind != Kind::failed && kind != Kind::verified; }
        bool operator==(const Phase&) const = default;
    };

    FirmwareTransfer(uint16_t id, std::vector<uint8_t> image, FirmwareManifest manifest,
                     std::function<uint16_t()> nextSequence);

    // fwBegin; none, and failed, when the manifest's digest is not 64 hex digits.
    std::vector<Frame> beginFrames();
    // The chunks the window allows, then fwEnd once all are acknowledged.
    std::vector<Frame> pump();
    // For a sequence number of a chunk in flight; ignored outside sending.
    std::vector<Frame> handleAck(uint16_t seq);
    // For a report with this transfer's id.
    std::vector<Frame> handleStatus(const FwStatusPayload& status);
    // fwAbort while active; none once the transfer has ended.
    std::vector<Frame> abort(const std::string& reason);
    // Acknowledged bytes over the image's length; 0 for an empty image.
    double progress() const;

    uint16_t id;
    std::vector<uint8_t> image;
    FirmwareManifest manifest;
    Phase phase;
    int64_t sentBytes = 0;
    int64_t writtenBytes = 0;
    std::map<uint16_t, int64_t> inFlight;
    std::function<uint16_t()> nextSequence;

private:
    Frame frame(Frame::Payload payload) { return Frame{nextSequence(), std::move(payload)}; }
};

}  // namespace tarn
