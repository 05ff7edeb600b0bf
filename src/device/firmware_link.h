#pragma once
// The firmware update as the link sees it: the acknowledgements of its chunks
// and the device's status reports go to the updater, and a device that
// restarts or goes away in the middle ends the update. Main thread only.
#include "device/device_feature.h"
#include "firmware/firmware_updater.h"

namespace tarn {

class FirmwareLink final : public DeviceFeature {
public:
    explicit FirmwareLink(FirmwareUpdater& updater) : updater_(updater) {}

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
        if (updater_.isUpdating())
            updater_.fail("Tarn was disconnected during the update; its firmware is unchanged.",
                          false);
    }

private:
    FirmwareUpdater& updater_;
};

}  // namespace tarn
