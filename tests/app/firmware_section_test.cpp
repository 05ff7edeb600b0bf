// The firmware section's rows and footer for each connection and comparison,
// crossed with each status of the updater.
#include "app/firmware_section.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "device/device_state.h"

namespace tarn {
namespace {

using Status = FirmwareSectionContent::Status;
using Updater = FirmwareUpdater;

// The footer shared by three comparisons: not connected, up to date, and a version that can't be
// compared.
const std::string kUsb = "Tarn updates its firmware from the app, over USB.";

// What the section shows for one pair of device and carried versions. The firmware text and footer
// are expected to stay the same whatever the updater is doing.
struct ComparisonCase {
    const char* name;
    std::optional<std::string> device;  // none: not connected
    std::optional<std::string> carried;
    std::string firmwareText;
    // Also expected after an update has succeeded or failed; only updating and restarting hide it.
    std::optional<std::string> button;  // while idle
    std::string footer;
};

// The row shows the device's version string untouched, while the footer uses its parsed form:
// "fw-0.6.01" becomes 0.6.1. An older device doesn't always get a button: 0.1.5 is below 1.2.0 but
// needs a serial flash first.
const ComparisonCase kComparisons[] = {
    {"not connected", std::nullopt, "1.2.0", "Not connected", std::nullopt, kUsb},
    {"up to date", "1.2.0", "1.2.0", "1.2.0", std::nullopt, kUsb},
    {"device newer", "1.3.0", "1.2.0", "1.3.0", std::nullopt,
     "Tarn has newer firmware than this app carries. Update the app to keep them in step."},
    {"nothing carried", "0.6.1", std::nullopt, "0.6.1", std::nullopt,
     "This build of the app carries no firmware."},
    {"update available", "fw-0.6.01", "1.2.0", "fw-0.6.01", "Update to 1.2.0",
     "Firmware 1.2.0 is ready for Tarn (it has 0.6.1). The update takes a few seconds and Tarn "
     "restarts; if the new firmware doesn't start, Tarn goes back to the old one by itself."},
    {"serial flash needed", "0.1.5", "1.2.0", "0.1.5", std::nullopt,
     "This Tarn has firmware 0.1.5, from before updates over USB. Firmware 1.2.0 has to be "
     "flashed over the cable once, with a flashing tool outside Tarn; from then on Tarn updates "
     "it over USB."},
    {"unknown", "nightly", "1.2.0", "nightly", std::nullopt, kUsb},
};

struct StatusCase {
    const char* name;
    Updater::Status status;
    Status shown;
    std::string text;
    double progress;
    bool keepsButton;
};

// Progress is nonzero only while updating. A failure's message is shown word for word, while a
// success puts its version into a sentence.
const StatusCase kStatuses[] = {
    {"idle", Updater::Idle{}, Status::none, "", 0, true},
    {"updating", Updater::Updating{0.25}, Status::progress, "Updating Tarn. Don't unplug it.", 0.25,
     false},
    {"restarting", Updater::Restarting{}, Status::restarting,
     "Tarn is restarting into the new firmware\u2026", 0, false},
    {"succeeded", Updater::Succeeded{"0.7.0"}, Status::succeeded, "Tarn is running firmware 0.7.0.",
     0, true},
    {"failed", Updater::Failed{"Tarn refused the firmware."}, Status::failed,
     "Tarn refused the firmware.", 0, true},
};

// No version stands for no connection. Otherwise only the firmware field of the hello is filled
// in, and the rest keeps its defaults.
ConnectionState connection(const std::optional<std::string>& firmware) {
    if (!firmware) return {ConnectionState::Disconnected{}};
    HelloPayload hello;
    hello.fw = *firmware;
    return {ConnectionState::Connected{"/dev/ttyACM0", hello}};
}

std::optional<FirmwareManifest> manifest(const std::optional<std::string>& version) {
    if (!version) return std::nullopt;
    FirmwareManifest carried;
    carried.version = *version;
    return carried;
}

// Crosses seven comparisons with five statuses, 35 combinations in all. The button is the only
// expectation that depends on both tables.
TEST(FirmwareSection, ShowsEachComparisonUnderEachUpdaterStatus) {
    for (const ComparisonCase& c : kComparisons) {
        for (const StatusCase& s : kStatuses) {
            SCOPED_TRACE(std::string(c.name) + " while " + s.name);
            const FirmwareSectionContent content =
                firmwareSectionContent(connection(c.device), manifest(c.carried), s.status);
            EXPECT_EQ(content.firmwareText, c.firmwareText);
            // For "update available" this expects "Update to 1.2.0" while failed, but no button
            // while updating.
            EXPECT_EQ(content.updateButton, s.keepsButton ? c.button : std::nullopt);
            EXPECT_EQ(content.status, s.shown);
            EXPECT_EQ(content.statusText, s.text);
            EXPECT_EQ(content.progress, s.progress);
            EXPECT_EQ(content.footer, c.footer);
        }
    }
}

// A reported 1.7 shows as 1.0 and -0.2 as 0.0. NaN needs its own case: every ordered comparison
// with it is false, so a plain clamp would let it through.
TEST(FirmwareSection, HoldsTheProgressBarWithinItsTotal) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Spelling out the first pair fixes the list's element type, which the bare braces after it
    // can't do.
    for (auto [reported, shown] : {std::pair{1.7, 1.0}, {-0.2, 0.0}, {nan, 0.0}}) {
        const auto content = firmwareSectionContent(connection("1.2.0"), manifest("1.2.0"),
                                                    Updater::Updating{reported});
        EXPECT_EQ(content.progress, shown) << reported;
    }
}

}  // namespace
}  // namespace tarn
