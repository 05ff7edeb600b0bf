#pragma once
// A firmware image of any length with the manifest that names it.
#include <cstddef>
#include <string>

#include "firmware/firmware_manifest.h"

namespace tarn {

inline BundledFirmware testFirmware(size_t bytes, std::string version = "1.2.0") {
    std::vector<uint8_t> image(bytes);
    for (size_t i = 0; i < bytes; ++i) image[i] = static_cast<uint8_t>(i * 7 + i / 251);
    FirmwareManifest manifest = FirmwareManifest::describing(std::move(version), image);
    return BundledFirmware{std::move(manifest), std::move(image)};
}

}  // namespace tarn
