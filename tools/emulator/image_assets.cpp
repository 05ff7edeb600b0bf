/*
 * Collects image assets sent in pieces, keeping unfinished transfers apart from completed assets.
 * begin() works out the expected byte count from the format name, chunk() appends in strict order,
 * and end() moves the asset across once its length and CRC-32 agree. Several ids can be in
 * progress at once.
 */
#include "emulator/image_assets.h"

#include <charconv>

#include "link/crc32.h"

namespace tarn {
namespace {

// The whole text must be digits: from_chars stops at the first other character, so "28a" fails the
// end check, and a value beyond 32 bits is reported as an error.
std::optional<uint32_t> parseNumber(std::string_view text) {
    uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// "rgb565le:WxH" or "rgb565a8le:WxH".
bool parseName(std::string_view name, ImageAssets::Asset& asset) {
    auto colon = name.find(':');
    if (colon == std::string_view::npos) return false;
    std::string_view format = name.substr(0, colon);
    if (format != "rgb565le" && format != "rgb565a8le") return false;
    std::string_view size = name.substr(colon + 1);
    // Splits at the first x, so "28x28x2" leaves "28x2" as the height, which parseNumber()
    // rejects.
    auto x = size.find('x');
    if (x == std::string_view::npos) return false;
    auto width = parseNumber(size.substr(0, x));
    auto height = parseNumber(size.substr(x + 1));
    if (!width || !height) return false;
    asset.alpha = format == "rgb565a8le";
    asset.width = *width;
    asset.height = *height;
    return true;
}

// RGB565 pixels, then one alpha byte per pixel when there is an alpha plane.
uint64_t byteCount(const ImageAssets::Asset& asset) {
    // Widened to 64 bits first, since 65536 x 65536 would come out as 0 in 32. An image of 28x28
    // takes 1568 bytes, or 2352 with alpha.
    return uint64_t{asset.width} * asset.height * (asset.alpha ? 3 : 2);
}

std::string assetText(uint32_t id) {
    return "asset " + std::to_string(id);
}

}  // namespace

std::optional<std::string> ImageAssets::begin(const AssetBeginPayload& p) {
    // Comes before the checks, so even a refused begin discards an unfinished transfer with the
    // same id.
    inProgress_.erase(p.id);
    Asset asset;
    asset.id = p.id;
    asset.name = p.name;
    if (!parseName(p.name, asset)) return "unknown image format \"" + p.name + "\"";
    if (byteCount(asset) != p.size)
        return assetText(p.id) + ": " + std::to_string(p.size) + " bytes do not fit " + p.name;
    asset.bytes.reserve(p.size);
    inProgress_[p.id] = std::move(asset);
    return std::nullopt;
}

std::optional<std::string> ImageAssets::chunk(const AssetChunkPayload& p) {
    auto it = inProgress_.find(p.id);
    if (it == inProgress_.end()) return assetText(p.id) + " was not begun";
    Asset& asset = it->second;
    const uint64_t size = byteCount(asset);
    std::optional<std::string> refusal;
    if (p.offset != asset.bytes.size())
        refusal = assetText(p.id) + ": chunk at " + std::to_string(p.offset) + ", expected " +
                  std::to_string(asset.bytes.size());
    else if (asset.bytes.size() + p.data.size() > size)
        refusal = assetText(p.id) + ": chunk runs past " + std::to_string(size) + " bytes";
    // The message is complete before the erase, which destroys the asset it quotes.
    if (refusal) {
        inProgress_.erase(it);
        return refusal;
    }
    asset.bytes.insert(asset.bytes.end(), p.data.begin(), p.data.end());
    return std::nullopt;
}

std::optional<std::string> ImageAssets::end(const AssetEndPayload& p) {
    auto it = inProgress_.find(p.id);
    if (it == inProgress_.end()) return assetText(p.id) + " was not begun";
    // Taken out of progress before checking, so each failure below forgets the transfer.
    Asset asset = std::move(it->second);
    inProgress_.erase(it);
    const uint64_t size = byteCount(asset);
    if (asset.bytes.size() != size)
        return assetText(p.id) + " is incomplete: " + std::to_string(asset.bytes.size()) + " of " +
               std::to_string(size) + " bytes";
    if (crc32(asset.bytes) != p.crc32) return assetText(p.id) + ": CRC-32 mismatch";
    // Only here is an earlier asset with this id replaced.
    complete_[p.id] = std::move(asset);
    return std::nullopt;
}

void ImageAssets::clear() {
    complete_.clear();
    inProgress_.clear();
}

// The pointer survives the arrival of other assets, but clear() invalidates it and a completed
// transfer with the same id overwrites what it points to.
const ImageAssets::Asset* ImageAssets::find(uint32_t id) const {
    auto it = complete_.find(id);
    return it == complete_.end() ? nullptr : &it->second;
}

}  // namespace tarn
