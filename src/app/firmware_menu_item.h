#pragma once
// The firmware entry of the tray menu: the progress line while updating
// ("Updating Tarn… 50%"), "Tarn is restarting…", or, while connected to a
// device the carried firmware would update, a button "Update Tarn Firmware to"
// the version; otherwise nothing.
#include <optional>
#include <string>

#include "firmware/firmware_updater.h"

namespace tarn {

struct ConnectionState;

struct FirmwareMenuItem {
    std::string text;
    // A button starts the update; otherwise a plain line.
    bool isButton = false;
    bool operator==(const FirmwareMenuItem&) const = default;
};

std::optional<FirmwareMenuItem> firmwareMenuItem(const FirmwareUpdater::Status& status,
                                                 const ConnectionState& connection,
                                                 const std::optional<FirmwareManifest>& bundled);

}  // namespace tarn
