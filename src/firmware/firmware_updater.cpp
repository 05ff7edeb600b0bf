/*
 * Carries an update from start to the device's hello after its restart. start creates the transfer
 * and sends its first frames; takeAck and takeStatus feed it the device's answers, and
 * handleTransferStep turns the resulting phase into a status and sends the frames that came back.
 * Once the image is verified the transfer is dropped and restartingSince_ marks the wait, which
 * handleHello ends by comparing versions. A watchdog limits the silence in both stages. Failures
 * go through fail, except a rollback, which handleHello reports itself.
 */
#include "firmware/firmware_updater.h"

#include <random>

#include "base/telemetry.h"
#include "firmware/firmware_version.h"

namespace tarn {
namespace {

constexpr const char* kCategory = "firmware";

}  // namespace

uint16_t FirmwareUpdater::randomTransferID() {
    std::random_device device;
    return static_cast<uint16_t>(std::uniform_int_distribution<int>(1, 65535)(device));
}

// lastTransferID counts as already used: start increments before taking an id, so 41 here makes
// the first transfer 42.
FirmwareUpdater::FirmwareUpdater(Scheduler& scheduler, std::optional<BundledFirmware> bundled,
                                 uint16_t lastTransferID)
    : scheduler_(scheduler), lastActivity_(scheduler.now()), nextTransferID_(lastTransferID) {
    if (bundled) {
        bundled_ = std::move(bundled->manifest);
        image_ = std::move(bundled->image);
    }
}

// An equal status stops here, so onStatusChange runs only for a real change, and it already finds
// the new value in status_.
void FirmwareUpdater::setStatus(Status status) {
    if (status == status_) return;
    status_ = std::move(status);
    onStatusChange();
}

void FirmwareUpdater::start() {
    if (isUpdating() || isRestarting() || !bundled_ || !image_) return;
    const uint16_t id = ++nextTransferID_;  // wraps from 65535 to 0
    const FirmwareManifest& manifest = *bundled_;
    // The transfer gets its own copy of the image, which leaves image_ in place for another
    // attempt. The callback looks link_ up at each draw instead of holding on to the link present
    // now.
    transfer_.emplace(id, *image_, manifest, [this] { return link_ ? link_->takeSequence() : 0; });
    const std::vector<Frame> frames = transfer_->beginFrames();
    // Set before the phase is examined, so that a failure below counts as the end of a running
    // update and the link is told.
    setStatus(Updating{0});

    const auto bytes = static_cast<int64_t>(image_->size());
    writeLog("Updating the device to firmware " + manifest.version + " (" +
             std::to_string(bytes) + " bytes)");
    Telemetry::log(TelemetryLevel::info, kCategory, "Firmware update started",
                   {{"to", manifest.version}, {"bytes", bytes}});

    if (transfer_->phase.kind == FirmwareTransfer::Phase::Kind::failed) {
        fail(transfer_->phase.text, false);
        return;
    }
    // When sending fails, fail has already dropped the transfer and set the status, so no watchdog
    // is started.
    if (sendFrames(frames)) {
        lastActivity_ = scheduler_.now();
        startWatchdog();
    }
}

bool FirmwareUpdater::sendFrames(const std::vector<Frame>& frames) {
    for (const Frame& frame : frames) {
        const Sent sent = sendFrame(frame);
        if (sent == Sent::yes) continue;
        // The remaining frames are abandoned, because fail has dropped the transfer they belong
        // to.
        fail(sent == Sent::lineGone ? kDisconnected : "Could not send to Tarn.", false);
        return false;
    }
    return true;
}

bool FirmwareUpdater::takeAck(uint16_t seq) {
    // Tested before handleAck, so a repeated or unrelated sequence number is left unclaimed and
    // does not count as activity that would hold off the watchdog.
    if (!transfer_ || !transfer_->inFlight.contains(seq)) return false;
    auto frames = transfer_->handleAck(seq);
    lastActivity_ = scheduler_.now();
    handleTransferStep(frames);
    return true;
}

bool FirmwareUpdater::takeStatus(const FwStatusPayload& report) {
    if (!transfer_ || report.id != transfer_->id) return false;
    auto frames = transfer_->handleStatus(report);
    // A report with the matching id renews the allowance even when it does not change the phase.
    lastActivity_ = scheduler_.now();
    handleTransferStep(frames);
    return true;
}

void FirmwareUpdater::handleTransferStep(const std::vector<Frame>& frames) {
    if (!transfer_) return;
    using Kind = FirmwareTransfer::Phase::Kind;
    switch (transfer_->phase.kind) {
        case Kind::failed:
            fail(transfer_->phase.text, false);
            return;
        case Kind::waitingForReady:
        case Kind::sending:
        case Kind::waitingForVerified:
            setStatus(Updating{transfer_->progress()});
            sendFrames(frames);
            return;
        case Kind::verified: {
            // Copied because the transfer that owns it is reset below while the version is still
            // needed for the log.
            const std::string version = transfer_->manifest.version;
            setStatus(Restarting{});
            // The watchdog is left running; from here it measures the restart instead of the
            // transfer.
            restartingSince_ = scheduler_.now();
            writeLog("The device accepted firmware " + version + " and is restarting into it");
            Telemetry::log(TelemetryLevel::info, kCategory, "Firmware image verified",
                           {{"to", version}});
            transfer_.reset();
            return;
        }
    }
}

void FirmwareUpdater::handleHello(const std::string& firmware) {
    restartingSince_.reset();
    watchdog_.cancel();
    const std::string version = bundled_ ? bundled_->version : std::string();
    const auto running = parseFirmwareVersion(firmware);
    const auto installed = parseFirmwareVersion(version);
    // Neither version being less than the other means they are equal once parsed, so "0.1.07" and
    // "0.1.7" match although the texts differ. A version that differs or does not parse goes on to
    // the failure below.
    if (running && installed && !firmwareVersionLess(*running, *installed) &&
        !firmwareVersionLess(*installed, *running)) {
        setStatus(Succeeded{version});
        writeLog("Tarn is running firmware " + version);
        Telemetry::metric("firmware.update", {{"result", "succeeded"}, {"to", version}});
        Telemetry::log(TelemetryLevel::info, kCategory, "Firmware update succeeded",
                       {{"to", version}});
        return;
    }
    setStatus(Failed{"Tarn went back to firmware " + firmware + ": the new one didn't start."});
    writeLog("Firmware " + version + " was rolled back; the device is on " + firmware);
    Telemetry::metric("firmware.update", {{"result", "rolled_back"}, {"to", version}});
    Telemetry::log(TelemetryLevel::error, kCategory, "Firmware update rolled back",
                   {{"to", version}, {"running", firmware}});
    if (auto client = Telemetry::runningClient()) {
        client->captureMessage("Firmware update rolled back", [](TelemetryScope& scope) {
            Telemetry::setScopeLevel(scope, TelemetryLevel::error);
        });
    }
}

// The reason is taken by value because callers pass the transfer's own phase text, which the reset
// below destroys.
void FirmwareUpdater::fail(std::string reason, bool abort) {
    // Read before the status turns to Failed; afterwards a broken transfer could not be told from
    // a failed restart.
    const bool wasUpdating = isUpdating();
    if (abort && transfer_) {
        // Goes to sendFrame directly and ignores its result: through sendFrames, a dead line would
        // call fail again from inside fail.
        for (const Frame& frame : transfer_->abort(reason)) sendFrame(frame);
    }
    transfer_.reset();
    restartingSince_.reset();
    watchdog_.cancel();
    setStatus(Failed{reason});
    writeLog("Firmware update failed: " + reason);
    Telemetry::metric("firmware.update", {{"result", "failed"}});
    Telemetry::log(TelemetryLevel::error, kCategory, "Firmware update failed",
                   {{"reason", reason}, {"phase", wasUpdating ? "transfer" : "restart"}});
    if (wasUpdating && link_) link_->transferEnded();
}

void FirmwareUpdater::startWatchdog() {
    watchdog_ = scheduler_.every(kWatchdogInterval, [this] { checkWatchdog(); });
}

void FirmwareUpdater::checkWatchdog() {
    const MonoTime now = scheduler_.now();
    // Looked at first because the transfer is already gone during a restart, and the check below
    // would return without ever timing it.
    if (restartingSince_) {
        if (now - *restartingSince_ > kRestartAllowance)
            fail("Tarn didn't come back after restarting. Unplug it and plug it back in.", false);
        return;
    }
    if (!transfer_) return;
    using Kind = FirmwareTransfer::Phase::Kind;
    // Each phase has its own allowance, counted from the last acknowledgement or report and not
    // from the start, so a long upload that keeps moving does not time out.
    const Duration allowance = transfer_->phase.kind == Kind::waitingForReady ? kReadyAllowance
                               : transfer_->phase.kind == Kind::waitingForVerified
                                   ? kVerifiedAllowance
                                   : kSendingAllowance;
    if (now - lastActivity_ > allowance)
        fail("Tarn stopped answering during the update; its firmware is unchanged.", true);
}

}  // namespace tarn
