#pragma once
// The firmware update controller as the device link sees it: its status and
// the four callbacks through which it reaches the link. Everything runs on the
// main thread.
#include <cstdint>
#include <functional>
#include <string>
#include <variant>

#include "link/frame.h"

namespace tarn {

class FirmwareUpdater {
public:
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Updating {
        double progress = 0;  // 0 to 1
        bool operator==(const Updating&) const = default;
    };
    struct Succeeded {
        std::string text;
        bool operator==(const Succeeded&) const = default;
    };
    struct Failed {
        std::string text;
        bool operator==(const Failed&) const = default;
    };
    struct Restarting {
        bool operator==(const Restarting&) const = default;
    };
    using Status = std::variant<Updating, Succeeded, Failed, Idle, Restarting>;

    virtual ~FirmwareUpdater() = default;

    Status status = Idle{};
    bool isUpdating() const { return std::holds_alternative<Updating>(status); }

    // Writes a frame at once, outside the acknowledged queue; whether it was written.
    std::function<bool(const Frame&)> sendFrame;
    std::function<uint16_t()> takeSequence;
    std::function<void(const std::string&)> log;
    std::function<void()> onTransferEnded;

    // The link lost the device during an update: the update ends with the
    // reason, without telling the device to abort.
    virtual void fail(const std::string& reason) { status = Failed{reason}; }
    // A hello while the device restarts after an update, with its firmware.
    virtual void handleHello(const std::string& firmware) { (void)firmware; }
};

}  // namespace tarn
