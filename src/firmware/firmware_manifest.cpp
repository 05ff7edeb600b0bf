#include "firmware/firmware_manifest.h"

#include <openssl/evp.h>

#include <utility>

#include "base/files.h"
#include "base/hex.h"
#include "base/json_decoding.h"
#include "base/json_value.h"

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

std::optional<std::string> sha256Hex(const std::string& bytes) {
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return std::nullopt;
    return lowerHex(std::span<const uint8_t>(digest, length));
}

std::string asciiLowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

Result<FirmwareManifest, DecodingError> FirmwareManifest::fromJSON(const JSONValue& json) {
    return JSONDecoder::decode(json, [](const JSONDecoder::Node& node) { return decode(node); });
}

JSONValue FirmwareManifest::toJSON() const {
    return JSONObject{{"version", version}, {"size", size}, {"sha256", sha256}, {"crc32", crc32}};
}

std::optional<BundledFirmware> loadBundled(const std::filesystem::path& folder) {
    const auto manifestPath = folder / "manifest.json";
    const auto imagePath = folder / "tarn.bin";
    std::error_code error;
    if (!std::filesystem::exists(manifestPath, error) || !std::filesystem::exists(imagePath, error))
        return std::nullopt;
    auto manifestText = files::read(manifestPath);
    if (!manifestText) return std::nullopt;
    auto json = JSONValue::parse(*manifestText);
    if (!json) return std::nullopt;
    auto manifest = FirmwareManifest::fromJSON(*json);
    if (!manifest) return std::nullopt;
    auto image = files::read(imagePath);
    if (!image) return std::nullopt;
    if (std::cmp_not_equal(image->size(), manifest->size)) return std::nullopt;
    auto digest = sha256Hex(*image);
    if (!digest || *digest != asciiLowerCase(manifest->sha256)) return std::nullopt;
    return BundledFirmware{std::move(*manifest),
                           std::vector<uint8_t>(image->begin(), image->end())};
}

std::filesystem::path bundledFirmwareFolder(const std::filesystem::path& executable) {
    const auto folder = executable.parent_path();
    const auto installed = (folder / ".." / "share" / "tarn" / "Firmware").lexically_normal();
    const auto built = folder / "resources" / "Firmware";
    std::error_code error;
    if (std::filesystem::is_directory(installed, error)) return installed;
    if (std::filesystem::is_directory(built, error)) return built;
    return installed;
}

}  // namespace tarn
