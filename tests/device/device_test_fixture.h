#pragma once
// A device manager built with fakes and virtual time, and a way to link it to
// a fake port as if the device had said hello.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "link/frame_description.h"
#include "link_bench.h"
#include "support/fake_device_services.h"

namespace tarn {

class DeviceManagerTest : public ::testing::Test {
protected:
    DeviceManager& manager() {
        if (!manager_) manager_ = std::make_unique<DeviceManager>(services.make(), false);
        return *manager_;
    }

    // A port is open and the hello of a device of our protocol was answered.
    // The device answers pings at once, as a live one does; queued frames
    // wait for the test's acknowledgements.
    FakeFramePort& connect() { return connectFakePort(manager().fields(), manager().link()); }
    std::vector<std::string> systemLines() { return lineTexts(manager().diagnostics().events()); }
    std::vector<std::string> trafficLines() { return lineTexts(manager().diagnostics().traffic()); }

    FakeDeviceServices services;
    std::unique_ptr<DeviceManager> manager_;
};

}  // namespace tarn
