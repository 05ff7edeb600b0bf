#pragma once
// Whether the connected device can be updated from the firmware the app
// carries. Versions in from and to are normalised ("fw-0.1.07" gives "0.1.7").
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tarn {

struct FirmwareManifest;

struct FirmwareComparison {
    enum class Kind {
        updateAvailable,
        // Older than 0.2.0: no updates over USB, the device needs one serial flash.
        needsSerialFlash,
        // No firmware, or its version does not parse.
        nothingBundled,
        // The device's version does not parse.
        unknown,
        upToDate,
        deviceNewer,
    };

    FirmwareComparison(Kind kind, std::string from = {}, std::string to = {})
        : kind(kind), from(std::move(from)), to(std::move(to)) {}

    Kind kind;
    // Set for updateAvailable and needsSerialFlash only.
    std::string from;
    std::string to;

    static FirmwareComparison compare(std::string_view device,
                                      const std::optional<FirmwareManifest>& manifest);

    bool operator==(const FirmwareComparison&) const = default;
};

}  // namespace tarn
