/*
 * Gives the tray entry for the first case that fits, with the updater's state before the
 * connection, so the progress and restart lines show even while no device is connected.
 */
#include "app/firmware_menu_item.h"

#include "device/device_state.h"
#include "firmware/firmware_comparison.h"
#include "firmware/firmware_progress.h"

namespace tarn {

std::optional<FirmwareMenuItem> firmwareMenuItem(const FirmwareUpdater::Status& status,
                                                 const ConnectionState& connection,
                                                 const std::optional<FirmwareManifest>& bundled) {
    if (const auto* updating = std::get_if<FirmwareUpdater::Updating>(&status))
        return FirmwareMenuItem{"Updating Tarn\u2026 " +
                                std::to_string(firmwareProgressPercent(updating->progress)) + "%"};
    if (std::holds_alternative<FirmwareUpdater::Restarting>(status))
        return FirmwareMenuItem{"Tarn is restarting\u2026"};
    const auto* connected = std::get_if<ConnectionState::Connected>(&connection.value);
    if (!connected) return std::nullopt;
    const FirmwareComparison comparison = FirmwareComparison::compare(connected->hello.fw, bundled);
    // Other kinds give no entry, such as a device with newer firmware or one that first needs a
    // serial flash.
    if (comparison.kind != FirmwareComparison::Kind::updateAvailable) return std::nullopt;
    // The true is isButton; the lines above stay plain.
    return FirmwareMenuItem{"Update Tarn Firmware to " + comparison.to, true};
}

}  // namespace tarn
