#pragma once
// The firmware update as the link sees it: the updater's frames go out
// through the link, the acknowledgements of its chunks and the device's status
// reports go to the updater, a device that restarts or goes away in the middle
// ends the update, and one that ends while linked gets its page again. Main
// thread only.
#include "device/device_feature.h"
#include "device/device_link.h"
#include "device/device_state.h"
#include "device/screen_refresh.h"
#include "firmware/firmware_updater.h"

namespace tarn {

class FirmwareLink final : public DeviceFeature, public FirmwareUpdater::Link {
public:
    // The updater sends through this link for as long as it lives.
    FirmwareLink(FirmwareUpdater& updater, DeviceLink& link, const DeviceState& state,
                 ScreenRefresh& screen)
        : updater_(updater), link_(link), state_(state), screen_(screen) {
        updater_.setLink(this);
    }
    FirmwareLink(const FirmwareLink&) = delete;
    FirmwareLink& operator=(const FirmwareLink&) = delete;
    ~FirmwareLink() { updater_.setLink(nullptr); }

    FirmwareUpdater::Sent sendFrame(const Frame& frame) override {
        return link_.sendFirmwareFrame(frame);
    }
    uint16_t takeSequence() override { return link_.takeSequence(); }
    void log(const std::string& text) override { link_.log(LogEntry::Direction::system, text); }
    void transferEnded() override {
        if (state_.state.isCompatible()) screen_.refreshScreen();
    }

    // Takes the acknowledgement of a chunk; a status report is also recorded.
    bool take(const Frame& frame) override {
        if (const auto* ack = frame.get<AckPayload>(); ack && updater_.takeAck(ack->seq))
            return true;
        if (const auto* report = frame.get<FwStatusPayload>()) updater_.takeStatus(*report);
        return false;
    }
    void hello(const HelloPayload& hello) override {
        if (updater_.isUpdating())
            updater_.fail("Tarn restarted during the update; its firmware is unchanged.", false);
        else if (updater_.isRestarting())
            updater_.handleHello(hello.fw);
    }
    void linkDown() override {
        if (updater_.isUpdating()) updater_.fail(FirmwareUpdater::kDisconnected, false);
    }

private:
    FirmwareUpdater& updater_;
    DeviceLink& link_;
    const DeviceState& state_;
    ScreenRefresh& screen_;
};

}  // namespace tarn
