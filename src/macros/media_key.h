#pragma once
// Media keys, sent to the device as Consumer page (0x0C) usages.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/json_decoding.h"
#include "base/json_value.h"

namespace tarn {

// The value is the consumer usage.
enum class MediaKey : uint16_t {
    playPause = 0xCD,
    nextTrack = 0xB5,
    previousTrack = 0xB6,
    stop = 0xB7,
    mute = 0xE2,
    volumeUp = 0xE9,
    volumeDown = 0xEA,
    brightnessUp = 0x6F,
    brightnessDown = 0x70,
    eject = 0xB8,
};

// In picker order.
inline constexpr std::array<MediaKey, 10> kAllMediaKeys = {
    MediaKey::playPause,      MediaKey::nextTrack, MediaKey::previousTrack, MediaKey::stop,
    MediaKey::mute,           MediaKey::volumeUp,  MediaKey::volumeDown,    MediaKey::brightnessUp,
    MediaKey::brightnessDown, MediaKey::eject,
};

constexpr uint16_t usage(MediaKey key) {
    return static_cast<uint16_t>(key);
}
// None for a usage that is not one of the ten keys.
std::optional<MediaKey> mediaKeyFromUsage(uint16_t usage);
std::string_view title(MediaKey key);

// Stored on its own as its usage number; a usage outside the ten fails.
JSONValue toJSON(MediaKey key);
std::optional<MediaKey> decodeMediaKey(const JSONDecoder::Node& node);

}  // namespace tarn
