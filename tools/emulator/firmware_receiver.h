#pragma once
// The emulated device's firmware update: fwBegin opens a transfer (answered
// ready, or an error, or nothing, as chosen), chunks must come in order and
// fit the announced size, fwEnd checks the image's length, SHA-256 and CRC-32
// and answers verified or an error saying which failed, fwAbort forgets the
// transfer. After verified the device restarts into the new image; when it
// comes back, and with which version, is chosen too.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/scheduler.h"
#include "link/frame.h"

namespace tarn {

struct FirmwareMode {
    enum class BeginAnswer { ready, silence, error };
    enum class ComesBack { withNewVersion, withOldVersion, never };

    BeginAnswer begin = BeginAnswer::ready;
    std::string beginError = "Not enough room for the image";
    Duration restartDelay = std::chrono::seconds(2);
    ComesBack comesBack = ComesBack::withNewVersion;
};

class FirmwareReceiver {
public:
    // What the device does about one app frame.
    struct Answer {
        std::optional<FwStatusPayload> status;
        // The image was verified: the device restarts into this version.
        std::optional<std::string> restartInto;
    };

    // Nothing for frames other than the firmware update's.
    Answer handle(const Frame& frame, const FirmwareMode& mode);
    // The transfer under way is lost (a restart).
    void reset() { transfer_.reset(); }
    // The bytes received so far of the transfer under way.
    const std::vector<uint8_t>* image() const { return transfer_ ? &transfer_->image : nullptr; }

private:
    struct Transfer {
        uint16_t id = 0;
        uint32_t size = 0;
        std::string version;
        std::vector<uint8_t> sha256;
        std::vector<uint8_t> image;
    };
    Answer error(uint16_t id, std::string message);

    std::optional<Transfer> transfer_;
};

}  // namespace tarn
