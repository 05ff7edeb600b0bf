/*
 * Runs one upload as a state machine. beginFrames announces the image, a ready report moves the
 * phase to sending, and each acknowledgement then frees a place in the window that pump fills with
 * the next chunk. sentBytes counts what has been cut into frames and writtenBytes what was
 * acknowledged; while sending, the lengths held in inFlight make up the difference. A verified or
 * error report, or abort, ends the transfer.
 */
#include "firmware/firmware_transfer.h"

#include <algorithm>

#include "base/hex.h"

namespace tarn {

FirmwareTransfer::FirmwareTransfer(uint16_t id, std::vector<uint8_t> image,
                                   FirmwareManifest manifest,
                                   std::function<uint16_t()> nextSequence)
    : id(id),
      image(std::move(image)),
      manifest(std::move(manifest)),
      nextSequence(std::move(nextSequence)) {}

std::vector<Frame> FirmwareTransfer::beginFrames() {
    auto digest = manifest.sha256.size() == 64 ? bytesFromHex(manifest.sha256) : std::nullopt;
    if (!digest) {
        phase = Phase::failed("The bundled firmware's manifest has no valid SHA-256.");
        return {};
    }
    std::vector<Frame> frames;
    frames.push_back(frame(FwBeginPayload{.id = id,
                                          .size = static_cast<uint32_t>(image.size()),
                                          .version = manifest.version,
                                          .sha256 = std::move(*digest)}));
    return frames;
}

std::vector<Frame> FirmwareTransfer::pump() {
    std::vector<Frame> frames;
    if (inFlight.size() >= window) return frames;
    const auto length = static_cast<int64_t>(image.size());
    while (sentBytes < length) {
        // The last chunk may be short: 10,000 bytes go out at offsets 0, 4096 and 8192, the third
        // carrying 1808 bytes.
        const int64_t end = std::min(sentBytes + static_cast<int64_t>(chunkSize), length);
        Frame chunk = frame(FwChunkPayload{
            .id = id,
            .offset = static_cast<uint32_t>(sentBytes),
            .data = std::vector<uint8_t>(image.begin() + sentBytes, image.begin() + end)});
        // Keyed by the sequence number the frame has just drawn, since an acknowledgement brings
        // nothing else; the length is kept for writtenBytes.
        inFlight[chunk.q] = end - sentBytes;
        sentBytes = end;
        frames.push_back(std::move(chunk));
        if (inFlight.size() >= window) break;
    }
    // An empty image skips the loop and gets here with 0 of 0 bytes, so fwEnd directly follows the
    // ready report. Leaving the sending phase keeps a later acknowledgement from producing a
    // second fwEnd.
    if (inFlight.empty() && writtenBytes == length) {
        phase = {Phase::Kind::waitingForVerified};
        frames.push_back(frame(FwEndPayload{.id = id, .crc32 = manifest.crc32}));
    }
    return frames;
}

std::vector<Frame> FirmwareTransfer::handleAck(uint16_t seq) {
    if (phase.kind != Phase::Kind::sending) return {};
    auto entry = inFlight.find(seq);
    // A repeated acknowledgement: the chunk was already counted.
    if (entry == inFlight.end()) return {};
    writtenBytes += entry->second;
    // Must come before pump, which returns nothing while the window still looks full.
    inFlight.erase(entry);
    return pump();
}

std::vector<Frame> FirmwareTransfer::handleStatus(const FwStatusPayload& status) {
    if (!phase.isActive()) return {};
    switch (status.state) {
        case FirmwareState::ready:
            if (phase.kind != Phase::Kind::waitingForReady) return {};
            phase = {Phase::Kind::sending};
            return pump();
        case FirmwareState::verified:
            if (phase.kind == Phase::Kind::waitingForVerified) phase = {Phase::Kind::verified};
            return {};
        case FirmwareState::error:
            phase = Phase::failed(status.msg.empty() ? "The device stopped the update." : status.msg);
            return {};
    }
    return {};
}

std::vector<Frame> FirmwareTransfer::abort(const std::string& reason) {
    if (!phase.isActive()) return {};
    phase = Phase::failed(reason);
    inFlight.clear();
    std::vector<Frame> frames;
    frames.push_back(frame(FwAbortPayload{.id = id}));
    return frames;
}

double FirmwareTransfer::progress() const {
    if (image.empty()) return 0;
    return static_cast<double>(writtenBytes) / static_cast<double>(image.size());
}

}  // namespace tarn
