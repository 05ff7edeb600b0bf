#include "base/unicode.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

TEST(Unicode, CountsUserPerceivedCharacters) {
    struct Case {
        const char* text;
        size_t graphemes;
        size_t scalars;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"abc", 3, 3},
        {"e\u0301", 1, 2},                                     // combining accent
        {"\U0001F44D\U0001F3FD", 1, 2},                        // emoji with skin tone
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 1, 5},  // family
        {"\xFF"
         "a",
         2, 2},  // a bad byte counts as one
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unicode::graphemeCount(c.text), c.graphemes) << c.text;
        EXPECT_EQ(unicode::codePoints(c.text).size(), c.scalars) << c.text;
    }
}

TEST(Unicode, ComposesAndRoundTrips) {
    EXPECT_EQ(unicode::nfc("e\u0301"), "\u00E9");
    EXPECT_EQ(unicode::toUtf8(unicode::codePoints("a\u00B7\U0001F600")), "a\u00B7\U0001F600");
    EXPECT_EQ(unicode::codePoints("\xC3"), std::vector<char32_t>{0xFFFD});
    EXPECT_TRUE(unicode::isValidUtf8("\u2014"));
    EXPECT_FALSE(unicode::isValidUtf8("\xED\xA0\x80"));  // an encoded surrogate
}

TEST(Unicode, TrimsWhiteSpaceAtBothEnds) {
    EXPECT_EQ(unicode::trimWhiteSpace(" \t\n a b \r\n\u00A0\u2028"), "a b");
    EXPECT_EQ(unicode::trimWhiteSpace("\u200Bx\u3000"), "\u200Bx");  // zero width is no space
    EXPECT_EQ(unicode::trimWhiteSpace(" \v\f\u0085 "), "");
    EXPECT_EQ(unicode::trimWhiteSpace(""), "");
}

TEST(Unicode, ComparesIgnoringCase) {
    EXPECT_TRUE(unicode::equalsIgnoringCase("com.Example.MAIL", "com.example.mail"));
    EXPECT_TRUE(unicode::equalsIgnoringCase("\u00C9t\u00C9", "\u00E9t\u00E9"));
    EXPECT_TRUE(unicode::equalsIgnoringCase("Stra\u00DFe", "STRASSE"));  // full folding
    EXPECT_FALSE(unicode::equalsIgnoringCase("mail", "mail2"));
    EXPECT_EQ(unicode::foldCase("MiXeD"), "mixed");
    // Only A to Z, so a byte position found in the result holds in the text.
    EXPECT_EQ(unicode::asciiLowerCase("\u00C9T\u00C9 A-Z"), "\u00C9t\u00C9 a-z");
}

}  // namespace
}  // namespace tarn
