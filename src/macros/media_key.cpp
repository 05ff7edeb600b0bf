/*
 * Converts media keys to and from their stored usage numbers and names them for display; writing
 * just takes the enum's value, while reading searches the key list so that an unknown number never
 * becomes a key.
 */
#include "macros/media_key.h"

#include <string>

namespace tarn {

// A key missing from kAllMediaKeys could be written but not read back.
std::optional<MediaKey> mediaKeyFromUsage(uint16_t usage) {
    for (MediaKey key : kAllMediaKeys) {
        // The qualifier reaches the function, which the parameter of the same name hides.
        if (tarn::usage(key) == usage) return key;
    }
    return std::nullopt;
}

std::string_view title(MediaKey key) {
    switch (key) {
        case MediaKey::playPause:
            return "Play/Pause";
        case MediaKey::nextTrack:
            return "Next Track";
        case MediaKey::previousTrack:
            return "Previous Track";
        case MediaKey::stop:
            return "Stop";
        case MediaKey::mute:
            return "Mute";
        case MediaKey::volumeUp:
            return "Volume Up";
        case MediaKey::volumeDown:
            return "Volume Down";
        case MediaKey::brightnessUp:
            return "Brightness Up";
        case MediaKey::brightnessDown:
            return "Brightness Down";
        case MediaKey::eject:
            return "Eject";
    }
    // Reached only by a value that is no enumerator.
    return "";
}

JSONValue toJSON(MediaKey key) {
    return JSONValue(usage(key));
}

std::optional<MediaKey> decodeMediaKey(const JSONDecoder::Node& node) {
    auto raw = node.integer<uint16_t>();
    if (!raw) return std::nullopt;
    auto key = mediaKeyFromUsage(*raw);
    // The number is printed in decimal, so 0x30 appears as 48.
    if (!key) node.fail("unknown media key usage " + std::to_string(*raw));
    return key;
}

}  // namespace tarn
