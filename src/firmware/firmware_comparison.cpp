/*
 * Ranks the device's version against the bundled one through early returns; the bundled side is
 * examined first, so missing or unparsable bundled firmware wins over an unparsable device
 * version.
 */
#include "firmware/firmware_comparison.h"

#include "firmware/firmware_manifest.h"
#include "firmware/firmware_version.h"

namespace tarn {

FirmwareComparison FirmwareComparison::compare(std::string_view device,
                                               const std::optional<FirmwareManifest>& manifest) {
    using enum Kind;
    if (!manifest) return {nothingBundled};
    const auto bundled = parseFirmwareVersion(manifest->version);
    if (!bundled) return {nothingBundled};
    const auto running = parseFirmwareVersion(device);
    if (!running) return {unknown};
    if (!firmwareVersionLess(*running, *bundled))
        return {firmwareVersionLess(*bundled, *running) ? deviceNewer : upToDate};
    // Updates over USB arrived with this version.
    static const FirmwareVersion usbUpdates = *parseFirmwareVersion("0.2.0");
    // With 0.3.0 bundled, a device on 0.1.7 needs the serial flash, while one on exactly 0.2.0
    // gets updateAvailable.
    return {firmwareVersionLess(*running, usbUpdates) ? needsSerialFlash : updateAvailable,
            firmwareVersionText(*running), firmwareVersionText(*bundled)};
}

}  // namespace tarn
