#pragma once
// The 56 icons the device font can draw. An icon is stored (macro profiles,
// screen files) by its raw value; editors list allCases() in this order.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarn {

class DeviceIcon {
public:
    enum Value : uint8_t {
        audio,
        video,
        list,
        ok,
        close,
        power,
        settings,
        home,
        download,
        drive,
        refresh,
        mute,
        volumeMid,
        volumeMax,
        image,
        tint,
        prev,
        play,
        pause,
        stop,
        next,
        eject,
        left,
        right,
        plus,
        minus,
        eyeOpen,
        eyeClose,
        warning,
        shuffle,
        up,
        down,
        loop,
        directory,
        upload,
        call,
        cut,
        copy,
        save,
        bars,
        envelope,
        charge,
        paste,
        bell,
        keyboard,
        gps,
        file,
        wifi,
        battery,
        usb,
        bluetooth,
        trash,
        edit,
        backspace,
        sdCard,
        newLine,
    };
    static constexpr size_t kCount = 56;

    constexpr DeviceIcon(Value value) : value_(value) {}

    // The icon whose raw value is exactly the text (case-sensitive), or none.
    static std::optional<DeviceIcon> fromRawValue(std::string_view text);
    // Every icon in declaration order.
    static std::span<const DeviceIcon> allCases();

    constexpr Value value() const { return value_; }
    std::string_view rawValue() const;
    // Title shown in the desktop editors and pickers.
    std::string_view displayName() const;
    // Name of the desktop symbol image shown in the icon's place.
    std::string_view symbolName() const;
    // The device font's code point that draws the icon.
    char32_t codePoint() const;
    // One-character UTF-8 text of codePoint(), sent as a label's text.
    std::string glyph() const;

    friend constexpr bool operator==(DeviceIcon, DeviceIcon) = default;
    friend constexpr auto operator<=>(DeviceIcon, DeviceIcon) = default;

private:
    Value value_;
};

}  // namespace tarn

template <>
struct std::hash<tarn::DeviceIcon> {
    size_t operator()(tarn::DeviceIcon icon) const noexcept { return icon.value(); }
};
