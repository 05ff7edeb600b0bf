/*
 * Converts the manifest to and from JSON and loads the image it describes. Loading goes from cheap
 * to costly: both files must exist, then the manifest is read, parsed and decoded, and only after
 * that is the image read, measured and hashed. The CRC-32 is carried along without being compared.
 * A manifest made by describing takes its size, digest and CRC from the image itself, so that
 * image passes the same checks.
 */
#include "firmware/firmware_manifest.h"

#include <utility>

#include "base/files.h"
#include "base/hex.h"
#include "base/json_decoding.h"
#include "base/json_value.h"
#include "base/program_paths.h"
#include "base/sha256.h"
#include "base/unicode.h"
#include "link/crc32.h"

namespace tarn {
namespace {

std::optional<FirmwareManifest> decode(const JSONDecoder::Node& node) {
    if (!node.expectObject()) return std::nullopt;
    FirmwareManifest manifest;
    auto version = node["version"].string();
    auto size = node["size"].integer<int64_t>();
    auto sha256 = node["sha256"].string();
    auto crc32 = node["crc32"].integer<uint32_t>();
    if (!version || !size || !sha256 || !crc32) return std::nullopt;
    return FirmwareManifest{*version, *size, *sha256, *crc32};
}

}  // namespace

Result<FirmwareManifest, DecodingError> FirmwareManifest::fromJSON(const JSONValue& json) {
    return JSONDecoder::decode(json, [](const JSONDecoder::Node& node) { return decode(node); });
}

JSONValue FirmwareManifest::toJSON() const {
    return JSONObject{{"version", version}, {"size", size}, {"sha256", sha256}, {"crc32", crc32}};
}

std::optional<std::vector<uint8_t>> sha256Digest(std::span<const uint8_t> bytes) {
    const auto digest = sha256(bytes);
    return std::vector<uint8_t>(digest.begin(), digest.end());
}

FirmwareManifest FirmwareManifest::describing(std::string version,
                                              std::span<const uint8_t> image) {
    auto digest = sha256Digest(image);
    return FirmwareManifest{std::move(version), static_cast<int64_t>(image.size()),
                            digest ? lowerHex(*digest) : std::string(), tarn::crc32(image)};
}

std::optional<BundledFirmware> loadBundled(const std::filesystem::path& folder) {
    const auto manifestPath = folder / "manifest.json";
    const auto imagePath = folder / "tarn.bin";
    // With an error code, exists answers false on a failed lookup instead of throwing, so an
    // unreadable folder also ends as none.
    std::error_code error;
    if (!std::filesystem::exists(manifestPath, error) || !std::filesystem::exists(imagePath, error))
        return std::nullopt;
    // What ships beside the app, bounded all the same.
    constexpr size_t kManifestLimit = 64 * 1024;
    constexpr size_t kImageLimit = size_t{32} << 20;
    auto manifestText = files::readRegular(manifestPath, kManifestLimit);
    if (!manifestText) return std::nullopt;
    auto json = JSONValue::parse(*manifestText);
    if (!json) return std::nullopt;
    auto manifest = FirmwareManifest::fromJSON(*json);
    if (!manifest) return std::nullopt;
    auto image = files::readRegular(imagePath, kImageLimit);
    if (!image) return std::nullopt;
    // Compares by value across signedness: a manifest size of -1 differs from every length, where
    // a plain != would first turn it into a huge unsigned number.
    if (std::cmp_not_equal(image->size(), manifest->size)) return std::nullopt;
    auto digest = sha256Digest(
        std::span(reinterpret_cast<const uint8_t*>(image->data()), image->size()));
    // lowerHex writes lower-case digits, so the manifest's digits are folded to match; otherwise a
    // correct digest written in capitals would be refused.
    if (!digest || lowerHex(*digest) != unicode::asciiLowerCase(manifest->sha256))
        return std::nullopt;
    return BundledFirmware{std::move(*manifest),
                           std::vector<uint8_t>(image->begin(), image->end())};
}

std::filesystem::path bundledFirmwareFolder(const std::filesystem::path& executable) {
    return program_paths::dataFolder(executable) / "Firmware";
}

}  // namespace tarn
