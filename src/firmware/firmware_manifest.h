#pragma once
// The firmware image the app carries for the device and the manifest that
// names it. Loading checks the image against the manifest; any failure leaves
// the app without firmware, which is not an error anyone is told about.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace tarn {

class JSONValue;
struct DecodingError;

struct FirmwareManifest {
    std::string version;
    int64_t size = 0;
    // 64 hexadecimal digits in either case.
    std::string sha256;
    // Not checked here: only handed to the device at the end of a transfer.
    uint32_t crc32 = 0;

    // All four keys with their types are required; others are ignored.
    static Result<FirmwareManifest, DecodingError> fromJSON(const JSONValue& json);
    // Keys in the order version, size, sha256, crc32.
    JSONValue toJSON() const;
    // The manifest that names image as this version.
    static FirmwareManifest describing(std::string version, std::span<const uint8_t> image);

    bool operator==(const FirmwareManifest&) const = default;
};

struct BundledFirmware {
    FirmwareManifest manifest;
    std::vector<uint8_t> image;
};

// The SHA-256 digest (32 bytes).
std::optional<std::vector<uint8_t>> sha256Digest(std::span<const uint8_t> bytes);

// Reads manifest.json and tarn.bin from folder. None when either is missing or
// unreadable, the manifest does not decode, or the image's length or SHA-256
// differs from the manifest's.
std::optional<BundledFirmware> loadBundled(const std::filesystem::path& folder);

// The "Firmware" folder in the data shipped with the program at executable
// (program_paths::dataFolder): <prefix>/share/tarn/Firmware when installed,
// resources/Firmware beside the program in the build tree.
std::filesystem::path bundledFirmwareFolder(const std::filesystem::path& executable);

}  // namespace tarn
