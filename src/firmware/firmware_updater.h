#pragma once
// Runs a firmware update of the device from the image the app carries: at
// most one transfer at a time, its frames written at once through its Link,
// its phases and the device's answers published as `status`. A watchdog every
// 0.5 s ends a transfer the device stops answering (20 s waiting for ready,
// 5 s while sending, 15 s waiting for verified) and a restart that does not
// come back within 45 s. Every failure ends in `Failed` with a full sentence,
// a log line and telemetry; nothing throws. Main thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/scheduler.h"
#include "base/signal.h"
#include "firmware/firmware_manifest.h"
#include "firmware/firmware_transfer.h"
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
        std::string version;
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

    static constexpr const char* kDisconnected =
        "Tarn was disconnected during the update; its firmware is unchanged.";

    // What became of a frame written at once.
    enum class Sent { yes, failed, lineGone };

    // What an update needs of the device link.
    class Link {
    public:
        // Writes a frame at once, outside the acknowledged queue. A line gone
        // ends the update as the line's end does, which the link's reader may
        // not have seen yet.
        virtual Sent sendFrame(const Frame& frame) = 0;
        virtual uint16_t takeSequence() = 0;
        virtual void log(const std::string& text) = 0;
        // A transfer under way failed: the device shows its page again.
        virtual void transferEnded() = 0;

    protected:
        ~Link() = default;
    };

    static constexpr Duration kWatchdogInterval = std::chrono::milliseconds(500);
    static constexpr Duration kReadyAllowance = std::chrono::seconds(20);
    static constexpr Duration kSendingAllowance = std::chrono::seconds(5);
    static constexpr Duration kVerifiedAllowance = std::chrono::seconds(15);
    static constexpr Duration kRestartAllowance = std::chrono::seconds(45);

    // A transfer id drawn uniformly from 1 to 65535.
    static uint16_t randomTransferID();

    // The first transfer gets lastTransferID + 1.
    FirmwareUpdater(Scheduler& scheduler, std::optional<BundledFirmware> bundled,
                    uint16_t lastTransferID = randomTransferID());
    FirmwareUpdater(const FirmwareUpdater&) = delete;
    FirmwareUpdater& operator=(const FirmwareUpdater&) = delete;

    const Status& status() const { return status_; }
    bool isUpdating() const { return std::holds_alternative<Updating>(status_); }
    bool isRestarting() const { return std::holds_alternative<Restarting>(status_); }
    // Emitted on every change of status.
    Signal<> onStatusChange;

    const std::optional<FirmwareManifest>& bundled() const { return bundled_; }
    const std::optional<FirmwareTransfer>& transfer() const { return transfer_; }

    // None (the start): nothing can be sent and nothing is logged.
    void setLink(Link* link) { link_ = link; }
    Link* link() const { return link_; }

    // Does nothing while updating or restarting, or without firmware.
    void start();
    // The device acknowledged frame seq: true when it was a chunk of the
    // transfer (the acknowledgement then belongs to nobody else).
    bool takeAck(uint16_t seq);
    // A status report: true when it was for the transfer.
    bool takeStatus(const FwStatusPayload& report);
    // Sends the frames a transfer step returned and shows where it stands.
    void handleTransferStep(const std::vector<Frame>& frames);
    // The device came back from its restart running firmware.
    void handleHello(const std::string& firmware);
    // Ends the update with the reason; with abort, a transfer still active
    // tells the device to stop. The reason is copied: it may be the transfer's own.
    void fail(std::string reason, bool abort);
    // Writes the frames in order; false, and the update failed, at the first
    // that cannot be written.
    bool sendFrames(const std::vector<Frame>& frames);

private:
    void setStatus(Status status);
    void startWatchdog();
    void checkWatchdog();
    Sent sendFrame(const Frame& frame) { return link_ ? link_->sendFrame(frame) : Sent::failed; }
    void writeLog(const std::string& text) {
        if (link_) link_->log(text);
    }

    Scheduler& scheduler_;
    Link* link_ = nullptr;
    Status status_ = Idle{};
    std::optional<FirmwareManifest> bundled_;
    std::optional<std::vector<uint8_t>> image_;
    std::optional<FirmwareTransfer> transfer_;
    MonoTime lastActivity_;
    std::optional<MonoTime> restartingSince_;
    TaskHandle watchdog_;
    uint16_t nextTransferID_;
};

}  // namespace tarn
