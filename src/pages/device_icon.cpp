/*
 * Answers the text, symbol and glyph lookups of DeviceIcon from one constant table, in which an
 * icon's enum value is its row number. Going from an icon to its data is a single array access;
 * going from a stored raw value back to an icon is a scan of the same rows. The list of cases is
 * built at compile time, so nothing here changes at run time and no set-up call is needed.
 */
#include "pages/device_icon.h"

#include <array>
#include <utility>

namespace tarn {
namespace {

// The views point at string literals, which live as long as the program, so the accessors can hand
// them out without copying.
struct IconRow {
    std::string_view rawValue;
    std::string_view displayName;
    std::string_view symbolName;
    char32_t codePoint;
};

// Indexed by DeviceIcon::Value.
constexpr IconRow kRows[] = {
    {"audio", "Audio", "music.note", 0xF001},
    {"video", "Video", "video.fill", 0xF008},
    {"list", "List", "list.bullet", 0xF00B},
    {"ok", "Checkmark", "checkmark", 0xF00C},
    {"close", "Close", "xmark", 0xF00D},
    {"power", "Power", "power", 0xF011},
    {"settings", "Settings", "gearshape.fill", 0xF013},
    {"home", "Home", "house.fill", 0xF015},
    {"download", "Download", "arrow.down.to.line", 0xF019},
    {"drive", "Drive", "internaldrive.fill", 0xF01C},
    {"refresh", "Refresh", "arrow.clockwise", 0xF021},
    {"mute", "Mute", "speaker.slash.fill", 0xF026},
    {"volumeMid", "Volume", "speaker.wave.1.fill", 0xF027},
    {"volumeMax", "Volume Max", "speaker.wave.3.fill", 0xF028},
    {"image", "Image", "photo.fill", 0xF03E},
    {"tint", "Tint", "drop.fill", 0xF043},
    {"prev", "Previous", "backward.fill", 0xF048},
    {"play", "Play", "play.fill", 0xF04B},
    {"pause", "Pause", "pause.fill", 0xF04C},
    {"stop", "Stop", "stop.fill", 0xF04D},
    {"next", "Next", "forward.fill", 0xF051},
    {"eject", "Eject", "eject.fill", 0xF052},
    {"left", "Left", "chevron.left", 0xF053},
    {"right", "Right", "chevron.right", 0xF054},
    {"plus", "Plus", "plus", 0xF067},
    {"minus", "Minus", "minus", 0xF068},
    {"eyeOpen", "Eye", "eye.fill", 0xF06E},
    {"eyeClose", "Eye Closed", "eye.slash.fill", 0xF070},
    {"warning", "Warning", "exclamationmark.triangle.fill", 0xF071},
    {"shuffle", "Shuffle", "shuffle", 0xF074},
    {"up", "Up", "chevron.up", 0xF077},
    {"down", "Down", "chevron.down", 0xF078},
    {"loop", "Loop", "repeat", 0xF079},
    {"directory", "Folder", "folder.fill", 0xF07B},
    {"upload", "Upload", "arrow.up.to.line", 0xF093},
    {"call", "Call", "phone.fill", 0xF095},
    {"cut", "Cut", "scissors", 0xF0C4},
    {"copy", "Copy", "doc.on.doc.fill", 0xF0C5},
    {"save", "Save", "square.and.arrow.down.fill", 0xF0C7},
    {"bars", "Menu", "line.3.horizontal", 0xF0C9},
    {"envelope", "Mail", "envelope.fill", 0xF0E0},
    {"charge", "Bolt", "bolt.fill", 0xF0E7},
    {"paste", "Paste", "doc.on.clipboard.fill", 0xF0EA},
    {"bell", "Bell", "bell.fill", 0xF0F3},
    {"keyboard", "Keyboard", "keyboard.fill", 0xF11C},
    {"gps", "Location", "location.fill", 0xF124},
    {"file", "File", "doc.fill", 0xF15B},
    {"wifi", "Wi-Fi", "wifi", 0xF1EB},
    {"battery", "Battery", "battery.100percent", 0xF240},
    {"usb", "USB", "cable.connector", 0xF287},
    {"bluetooth", "Bluetooth", "dot.radiowaves.left.and.right", 0xF293},
    {"trash", "Trash", "trash.fill", 0xF2ED},
    {"edit", "Edit", "pencil", 0xF304},
    {"backspace", "Backspace", "delete.left.fill", 0xF55A},
    {"sdCard", "SD Card", "sdcard.fill", 0xF7C2},
    {"newLine", "Return", "return", 0xF8A2},
};
// Compares the counts alone: a row added without raising kCount stops the build, but two swapped
// rows would still compile. Keep the rows in the order of the enum.
static_assert(std::size(kRows) == DeviceIcon::kCount);

// DeviceIcon has no default constructor, so the array can't be created empty and filled in a loop.
// The pack expansion builds each element from its index instead: 0 gives audio, 55 gives newLine.
template <size_t... I>
constexpr std::array<DeviceIcon, sizeof...(I)> makeAllCases(std::index_sequence<I...>) {
    return {DeviceIcon(static_cast<DeviceIcon::Value>(I))...};
}
constexpr auto kAllCases = makeAllCases(std::make_index_sequence<DeviceIcon::kCount>());

}  // namespace

// The index of the matching row is also the enum value, so it picks the icon directly. Empty or
// unknown text matches no row and gives none.
std::optional<DeviceIcon> DeviceIcon::fromRawValue(std::string_view text) {
    for (size_t i = 0; i < kCount; ++i) {
        if (kRows[i].rawValue == text) return kAllCases[i];
    }
    return std::nullopt;
}

std::span<const DeviceIcon> DeviceIcon::allCases() {
    return kAllCases;
}

std::string_view DeviceIcon::rawValue() const {
    return kRows[value_].rawValue;
}
std::string_view DeviceIcon::displayName() const {
    return kRows[value_].displayName;
}
std::string_view DeviceIcon::symbolName() const {
    return kRows[value_].symbolName;
}
char32_t DeviceIcon::codePoint() const {
    return kRows[value_].codePoint;
}

std::string DeviceIcon::glyph() const {
    // Every glyph lies in U+F000..U+FFFF: always three UTF-8 bytes.
    const char32_t c = codePoint();
    // The top 4 bits, the middle 6 and the low 6 go into one byte each: battery, 0xF240, becomes
    // EF 89 80.
    return {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F))};
}

}  // namespace tarn
