/*
 * Checks a firmware image as it arrives in app frames, holding at most one transfer. A begin
 * replaces whatever was under way, chunks append to the image, and the end frame compares it with
 * the announced size and checksums. A verified answer also names the version to restart into;
 * acting on that is the caller's job.
 */
#include "emulator/firmware_receiver.h"

#include "firmware/firmware_manifest.h"
#include "link/crc32.h"

namespace tarn {

// An error ends the transfer, so later chunks and the end frame for it get no status until a new
// begin.
FirmwareReceiver::Answer FirmwareReceiver::error(uint16_t id, std::string message) {
    transfer_.reset();
    return {FwStatusPayload{id, FirmwareState::error, 0, std::move(message)}, std::nullopt};
}

FirmwareReceiver::Answer FirmwareReceiver::handle(const Frame& frame, const FirmwareMode& mode) {
    if (const auto* begin = frame.get<FwBeginPayload>()) {
        transfer_.reset();
        switch (mode.begin) {
            case FirmwareMode::BeginAnswer::silence:
                return {};
            case FirmwareMode::BeginAnswer::error:
                return error(begin->id, mode.beginError);
            case FirmwareMode::BeginAnswer::ready:
                break;
        }
        if (begin->sha256.size() != 32) return error(begin->id, "The SHA-256 is not 32 bytes");
        transfer_ = Transfer{begin->id, begin->size, begin->version, begin->sha256, {}};
        return {FwStatusPayload{begin->id, FirmwareState::ready, 0, ""}, std::nullopt};
    }
    if (const auto* chunk = frame.get<FwChunkPayload>()) {
        // Chunks of an ended or different transfer are ignored without disturbing the current one.
        if (!transfer_ || chunk->id != transfer_->id) return {};
        Transfer& t = *transfer_;
        if (chunk->offset != t.image.size())
            return error(chunk->id, "Chunk at " + std::to_string(chunk->offset) + ", expected " +
                                        std::to_string(t.image.size()));
        // The image never outgrows t.size, so the subtraction cannot wrap. With 60 of 100 bytes
        // held, a chunk of 40 fits and one of 41 is an error.
        if (chunk->data.empty() || chunk->data.size() > t.size - t.image.size())
            return error(chunk->id, "Chunk does not fit the image");
        t.image.insert(t.image.end(), chunk->data.begin(), chunk->data.end());
        return {};
    }
    if (const auto* end = frame.get<FwEndPayload>()) {
        if (!transfer_ || end->id != transfer_->id) return {};
        const Transfer& t = *transfer_;
        if (t.image.size() != t.size)
            return error(end->id, "Image incomplete: " + std::to_string(t.image.size()) + " of " +
                                      std::to_string(t.size) + " bytes");
        if (sha256Digest(t.image) != t.sha256) return error(end->id, "SHA-256 mismatch");
        if (crc32(t.image) != end->crc32) return error(end->id, "CRC-32 mismatch");
        // Built before the reset, because t refers into transfer_.
        Answer verified{FwStatusPayload{end->id, FirmwareState::verified, t.size, ""}, t.version};
        transfer_.reset();
        return verified;
    }
    if (const auto* abort = frame.get<FwAbortPayload>()) {
        if (transfer_ && abort->id == transfer_->id) transfer_.reset();
    }
    return {};
}

}  // namespace tarn
