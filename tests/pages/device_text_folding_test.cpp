#include "pages/device_text_folding.h"

#include <gtest/gtest.h>

#include "pages/montserrat_metrics.h"

namespace tarn {
namespace {

TEST(DeviceTextFolding, FoldsTextForTheDeviceFont) {
    struct Case {
        const char* input;
        const char* folded;
    };
    const Case cases[] = {
        {"", ""},
        {"Hello, World! ~{}|", "Hello, World! ~{}|"},
        {"21\u00B0C \u2022 \uF001", "21\u00B0C \u2022 \uF001"},
        // Zero-width characters vanish and the halves join.
        {"zero\u200Bwidth", "zerowidth"},
        {"jo\u200Din", "join"},
        {"non\u200Cjoiner", "nonjoiner"},
        {"\uFEFFbom", "bom"},
        // Fixed replacements.
        {"3\u00D74", "3x4"},
        {"Brand\u2122", "Brand(TM)"},
        {"a\u00B7b", "a\u2022b"},
        // Each whitespace scalar becomes one space; runs are kept.
        {"a\nb", "a b"},
        {"a\tb", "a b"},
        {"a\u00A0b", "a b"},
        {"\n\n", "  "},
        {"a\r\nb", "a  b"},
        {"x\u2003y\u3000z\u2028", "x y z "},
        // Latin letters transliterate.
        {"caf\u00E9", "cafe"},
        {"\u00FCber", "uber"},
        {"Stra\u00DFe", "Strasse"},
        {"\u00C6on", "AEon"},
        {"\u0141\u00F3d\u017A", "Lodz"},
        {"\u201Cquoted\u201D \u2013 dash", "\"quoted\" - dash"},
        // A transliteration with surrounding spaces is trimmed.
        {"1\u00BD", "11/2"},
        // Decomposed: the base stays and the lone combining mark, which the
        // transliteration leaves alone, stays too.
        {"e\u0301", "e\u0301"},
        // What cannot be folded stays, and the rest is still folded.
        {"\U0001F600 caf\u00E9", "\U0001F600 cafe"},
        {"\u4E2D\u6587\u00D7", "\u4E2D\u6587x"},
        {"\u2026", "..."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeviceTextFolding::fold(c.input), c.folded) << c.input;
    }
}

TEST(DeviceTextFolding, NeedsFoldingOnlyForUndrawableScalars) {
    EXPECT_FALSE(DeviceTextFolding::needsFolding(""));
    EXPECT_FALSE(DeviceTextFolding::needsFolding("Plain ASCII 123 \u00B0\u2022\uF8A2"));
    EXPECT_TRUE(DeviceTextFolding::needsFolding("caf\u00E9"));
    EXPECT_TRUE(DeviceTextFolding::needsFolding("tab\t"));
    EXPECT_TRUE(DeviceTextFolding::needsFolding("\U0001F600"));
}

TEST(DeviceTextFolding, DrawableTextComesBackWithoutRebuilding) {
    std::string text(64, 'a');
    const char* buffer = text.data();
    const std::string folded = DeviceTextFolding::fold(std::move(text));
    EXPECT_EQ(folded.data(), buffer);  // moved through, not copied
}

TEST(DeviceTextFolding, FoldScalar) {
    EXPECT_EQ(DeviceTextFolding::foldScalar(U'\u200B'), "");
    EXPECT_EQ(DeviceTextFolding::foldScalar(U'\u2122'), "(TM)");
    EXPECT_EQ(DeviceTextFolding::foldScalar(U'\u0085'), " ");
    EXPECT_EQ(DeviceTextFolding::foldScalar(U'\u00E9'), "e");
    EXPECT_EQ(DeviceTextFolding::foldScalar(U'\U0001F600'), std::nullopt);
    EXPECT_EQ(DeviceTextFolding::foldScalar(U'\u0416'), std::nullopt);  // Cyrillic: not Latin
    EXPECT_EQ(DeviceTextFolding::transliterate(U'\u00DF'), "ss");
    EXPECT_EQ(DeviceTextFolding::transliterate(U'\u00BD'), "1/2");
    EXPECT_EQ(DeviceTextFolding::transliterate(U'\u4E2D'), std::nullopt);
    // A transliteration that is all whitespace gives none.
    EXPECT_EQ(DeviceTextFolding::transliterate(U'\u00A0'), std::nullopt);
}

TEST(DeviceTextFolding, EveryReplacementIsDrawable) {
    const auto& table = DeviceTextFolding::replacements();
    EXPECT_EQ(table.size(), 7u);
    for (const auto& [scalar, replacement] : table) {
        EXPECT_FALSE(DeviceTextFolding::needsFolding(replacement));
        EXPECT_EQ(DeviceTextFolding::foldScalar(scalar), replacement);
    }
}

TEST(DeviceTextFolding, InvalidUtf8BecomesReplacementCharacters) {
    const std::string folded = DeviceTextFolding::fold("a\xff\xc3");
    EXPECT_EQ(folded, "a\uFFFD\uFFFD");
}

}  // namespace
}  // namespace tarn
