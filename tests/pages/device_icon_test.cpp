/*
 * Checks the icon table from both sides: each icon has its names and a glyph the font can draw,
 * and each symbol in the font belongs to an icon, apart from four battery levels. The value of an
 * icon is its position in allCases, and its raw value is the exact key that fromRawValue turns
 * back into the icon. The last test gathers all code points first and only then walks the font,
 * since that comparison needs the full set.
 */
#include "pages/device_icon.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "base/unicode.h"
#include "pages/montserrat_metrics.h"

namespace tarn {
namespace {

TEST(DeviceIcon, ListsAllCasesInDeclarationOrder) {
    const auto all = DeviceIcon::allCases();
    // Stops the test on a wrong count, because the checks below index into the list. Adding an
    // icon means changing this number and the one in the glyph test.
    ASSERT_EQ(all.size(), 56u);
    EXPECT_EQ(all.front().rawValue(), "audio");
    EXPECT_EQ(all[1].rawValue(), "video");
    EXPECT_EQ(all[2].rawValue(), "list");
    EXPECT_EQ(all[3].rawValue(), "ok");
    EXPECT_EQ(all.back().rawValue(), "newLine");
    // Values run from 0 without gaps, so inserting an icon in the middle shifts the value of each
    // one after it.
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].value(), i);
}

TEST(DeviceIcon, TableRows) {
    struct Row {
        DeviceIcon icon;
        std::string_view rawValue, displayName, symbolName;
        char32_t glyph;
    };
    const Row rows[] = {
        {DeviceIcon::audio, "audio", "Audio", "music.note", 0xF001},
        {DeviceIcon::ok, "ok", "Checkmark", "checkmark", 0xF00C},
        {DeviceIcon::volumeMid, "volumeMid", "Volume", "speaker.wave.1.fill", 0xF027},
        {DeviceIcon::directory, "directory", "Folder", "folder.fill", 0xF07B},
        {DeviceIcon::bars, "bars", "Menu", "line.3.horizontal", 0xF0C9},
        {DeviceIcon::wifi, "wifi", "Wi-Fi", "wifi", 0xF1EB},
        {DeviceIcon::battery, "battery", "Battery", "battery.100percent", 0xF240},
        {DeviceIcon::usb, "usb", "USB", "cable.connector", 0xF287},
        {DeviceIcon::bluetooth, "bluetooth", "Bluetooth", "dot.radiowaves.left.and.right", 0xF293},
        {DeviceIcon::sdCard, "sdCard", "SD Card", "sdcard.fill", 0xF7C2},
        {DeviceIcon::newLine, "newLine", "Return", "return", 0xF8A2},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.icon.rawValue(), row.rawValue);
        EXPECT_EQ(row.icon.displayName(), row.displayName) << row.rawValue;
        EXPECT_EQ(row.icon.symbolName(), row.symbolName) << row.rawValue;
        EXPECT_EQ(row.icon.codePoint(), row.glyph) << row.rawValue;
    }
}

TEST(DeviceIcon, FromRawValueIsExact) {
    EXPECT_EQ(DeviceIcon::fromRawValue("usb"), DeviceIcon::usb);
    EXPECT_EQ(DeviceIcon::fromRawValue("usb")->glyph(), "\uF287");
    EXPECT_EQ(DeviceIcon::fromRawValue("bell"), DeviceIcon::bell);
    // Near misses must find nothing: case counts, spaces are not trimmed, and display names such
    // as "Wi-Fi" are not keys.
    for (const char* text : {"USB", "Usb", "uSB", "", " usb", "usb ", "Wi-Fi", "eyeopen", "EyeOpen",
                             "volumemid", "sdcard", "newline", "Checkmark"}) {
        EXPECT_EQ(DeviceIcon::fromRawValue(text), std::nullopt) << text;
    }
    for (const char* inner : {"eyeOpen", "eyeClose", "volumeMid", "volumeMax", "sdCard", "newLine"})
        EXPECT_EQ(DeviceIcon::fromRawValue(inner)->rawValue(), inner);
    // The round trip also proves the raw values distinct, since two icons sharing one could not
    // both come back as themselves.
    for (DeviceIcon icon : DeviceIcon::allCases())
        EXPECT_EQ(DeviceIcon::fromRawValue(icon.rawValue()), icon);
}

TEST(DeviceIcon, GlyphsAreDistinctDrawableScalars) {
    std::unordered_set<char32_t> seen;
    std::unordered_set<DeviceIcon> icons;
    for (DeviceIcon icon : DeviceIcon::allCases()) {
        const std::string glyph = icon.glyph();
        // Code points from U+F000 to U+FFFF take three bytes in UTF-8, and the first is 0xEF. The
        // size is asserted before glyph[0] is read.
        ASSERT_EQ(glyph.size(), 3u) << icon.rawValue();
        // Where char is signed, 0xEF would read as -17 and never equal the int 0xEF, hence the
        // cast.
        EXPECT_EQ(static_cast<uint8_t>(glyph[0]), 0xEF) << icon.rawValue();
        EXPECT_EQ(unicode::codePoints(glyph), std::vector<char32_t>{icon.codePoint()});
        EXPECT_TRUE(MontserratMetrics::canRender(icon.codePoint())) << icon.rawValue();
        // insert reports false for a code point already seen, which names the second icon of a
        // duplicate pair.
        EXPECT_TRUE(seen.insert(icon.codePoint()).second) << icon.rawValue();
        icons.insert(icon);
    }
    // Exercises hashing and equality of the icon type itself: 56 entries remain only if no two
    // icons compare equal.
    EXPECT_EQ(icons.size(), 56u);
    // Every symbol glyph of the font is an icon except the four lower battery levels.
    const auto& codePoints = MontserratMetrics::font(14).data.codePoints;
    for (uint32_t cp : codePoints) {
        // Code points below 0xF000 are the font's ordinary characters and have no icon.
        if (cp < 0xF000) continue;
        // The full battery, 0xF240, is an icon and stays outside this range. The check works both
        // ways: a new font symbol without an icon fails, and so does an icon added for one of
        // these four.
        const bool lowerBattery = cp >= 0xF241 && cp <= 0xF244;
        EXPECT_EQ(seen.contains(cp), !lowerBattery) << std::hex << cp;
    }
}

}  // namespace
}  // namespace tarn
