/*
 * Works out the section's whole content as plain data from the three inputs, without touching a
 * widget. The connection and the carried firmware decide the version text, the footer and the
 * update offer; the updater's status decides the status row and can hold back the button. The
 * content is built from scratch at each call, so a field left alone keeps its default: no button,
 * no status row, progress 0.
 */
#include "app/firmware_section.h"

#include "device/device_state.h"
#include "firmware/firmware_comparison.h"
#include "firmware/firmware_progress.h"

namespace tarn {
namespace {

constexpr const char* kUsbFooter = "Tarn updates its firmware from the app, over USB.";

// No comparison means no device is connected; it gets the same general text as an up-to-date one.
std::string footerFor(const std::optional<FirmwareComparison>& comparison) {
    if (!comparison) return kUsbFooter;
    using Kind = FirmwareComparison::Kind;
    // With no default case, a compiler can warn when a new Kind isn't handled here; the return
    // after the switch covers a value outside the list.
    switch (comparison->kind) {
        case Kind::unknown:
        case Kind::upToDate:
            return kUsbFooter;
        case Kind::nothingBundled:
            return "This build of the app carries no firmware.";
        case Kind::deviceNewer:
            return "Tarn has newer firmware than this app carries. Update the app to keep them in "
                   "step.";
        case Kind::updateAvailable:
            return "Firmware " + comparison->to + " is ready for Tarn (it has " + comparison->from +
                   "). The update takes a few seconds and Tarn restarts; if the new firmware "
                   "doesn't "
                   "start, Tarn goes back to the old one by itself.";
        case Kind::needsSerialFlash:
            return "This Tarn has firmware " + comparison->from +
                   ", from before updates over USB. Firmware " + comparison->to +
                   " has to be flashed over the cable once, with a flashing tool outside Tarn; "
                   "from then on Tarn updates it over USB.";
    }
    return kUsbFooter;
}

}  // namespace

FirmwareSectionContent firmwareSectionContent(const ConnectionState& connection,
                                              const std::optional<FirmwareManifest>& bundled,
                                              const FirmwareUpdater::Status& status) {
    FirmwareSectionContent content;
    std::optional<FirmwareComparison> comparison;
    if (const auto* connected = std::get_if<ConnectionState::Connected>(&connection.value)) {
        content.firmwareText = connected->hello.fw;
        comparison = FirmwareComparison::compare(connected->hello.fw, bundled);
    } else {
        content.firmwareText = "Not connected";
    }
    content.footer = footerFor(comparison);

    using Updater = FirmwareUpdater;
    const bool busy = std::holds_alternative<Updater::Updating>(status) ||
                      std::holds_alternative<Updater::Restarting>(status);
    // Only updateAvailable gets a button: for a device that needs a serial flash, the footer alone
    // tells what to do. While an update or restart runs the button is gone, although the
    // comparison may still say updateAvailable.
    if (comparison && comparison->kind == FirmwareComparison::Kind::updateAvailable && !busy)
        content.updateButton = "Update to " + comparison->to;

    // A status that is none of these four leaves the row at Status::none with an empty label.
    if (const auto* updating = std::get_if<Updater::Updating>(&status)) {
        content.status = FirmwareSectionContent::Status::progress;
        content.statusText = "Updating Tarn. Don't unplug it.";
        content.progress = shownFirmwareProgress(updating->progress);
    } else if (std::holds_alternative<Updater::Restarting>(status)) {
        content.status = FirmwareSectionContent::Status::restarting;
        content.statusText = "Tarn is restarting into the new firmware\u2026";
    } else if (const auto* succeeded = std::get_if<Updater::Succeeded>(&status)) {
        content.status = FirmwareSectionContent::Status::succeeded;
        content.statusText = "Tarn is running firmware " + succeeded->version + ".";
    } else if (const auto* failed = std::get_if<Updater::Failed>(&status)) {
        content.status = FirmwareSectionContent::Status::failed;
        content.statusText = failed->text;
    }
    return content;
}

}  // namespace tarn
