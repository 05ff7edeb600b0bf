#pragma once
// Image assets as the device receives them: a begin that names the format and
// size, chunks in order, and an end whose CRC-32 must match the bytes. Each
// step that the device would refuse returns its reason; a refused transfer is
// forgotten, and an asset completed earlier under the same id is kept.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "link/message_payloads.h"

namespace tarn {

class ImageAssets {
public:
    struct Asset {
        uint32_t id = 0;
        std::string name;  // as sent, such as "rgb565a8le:28x28"
        bool alpha = false;
        uint32_t width = 0;
        uint32_t height = 0;
        std::vector<uint8_t> bytes;
    };

    std::optional<std::string> begin(const AssetBeginPayload& p);
    std::optional<std::string> chunk(const AssetChunkPayload& p);
    std::optional<std::string> end(const AssetEndPayload& p);
    void clear();

    // Completed assets, by id.
    const std::map<uint32_t, Asset>& assets() const { return complete_; }
    const Asset* find(uint32_t id) const;

private:
    std::map<uint32_t, Asset> complete_;
    std::map<uint32_t, Asset> inProgress_;
};

}  // namespace tarn
