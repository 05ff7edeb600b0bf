/*
 * Pins the two-way link between keyboard usage numbers and text: names for a usage, the groups a
 * picker offers, the table from key codes to usages, and the chord that types a character. All
 * parts speak in the same usage numbers, so a usage found through a key code or a chord can be
 * given a name. The tests lean on each other's facts: the groups may only offer usages that have a
 * readable name.
 */
#include "macros/hid_key_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tarn {
namespace {

// A usage without a name is shown in upper-case hex with at least two digits: 3 gives "0x03" and
// 0x1234 keeps all four. Gaps inside the named range, such as 50 and 100, take that form too.
TEST(HIDKeyNames, Names) {
    const std::pair<uint16_t, std::string_view> cases[] = {
        {4, "A"},      {29, "Z"},         {30, "1"},      {38, "9"},          {39, "0"},
        {58, "F1"},    {69, "F12"},       {104, "F13"},   {115, "F24"},       {89, "Pad 1"},
        {97, "Pad 9"}, {98, "Pad 0"},     {99, "Pad ."},  {103, "Pad ="},     {40, "Return"},
        {44, "Space"}, {49, "\\"},        {53, "`"},      {57, "Caps Lock"},  {73, "Insert"}, {70, "Print"},
        {83, "Clear"}, {88, "Pad Enter"}, {100, "0x64"},  {50, "0x32"},       {0, "0x00"},
        {3, "0x03"},   {116, "0x74"},     {0xE0, "0xE0"}, {0x1234, "0x1234"},
    };
    for (const auto& [usage, name] : cases) EXPECT_EQ(HIDKeyNames::name(usage), name) << usage;
}

// Here the arrows carry their symbol after the words. Letters, Return, Space and the hex form read
// the same as in the test above.
TEST(HIDKeyNames, GlyphNames) {
    const std::pair<uint16_t, std::string_view> cases[] = {
        {40, "Return"},
        {41, "Escape"},
        {42, "Backspace"},
        {43, "Tab"},
        {44, "Space"},
        {57, "Caps Lock"},
        {74, "Home"},
        {75, "Page Up"},
        {76, "Delete"},
        {77, "End"},
        {78, "Page Down"},
        {79, "Right Arrow →"},
        {80, "Left Arrow ←"},
        {81, "Down Arrow ↓"},
        {82, "Up Arrow ↑"},
        {4, "A"},
        {45, "-"},
        {84, "Pad /"},
        {100, "0x64"},
    };
    for (const auto& [usage, name] : cases) EXPECT_EQ(HIDKeyNames::glyphName(usage), name) << usage;
}

// The count has to change along with the table, so an entry added or lost by accident is noticed.
TEST(HIDKeyNames, SpecialNamesTableIsComplete) {
    EXPECT_EQ(HIDKeyNames::specialNames().size(), 37u);
    // Every usage the picker offers has a readable name, never the hex form.
    for (const auto& group : HIDKeyNames::groups()) {
        for (uint16_t usage : group.usages)
            EXPECT_FALSE(HIDKeyNames::name(usage).starts_with("0x")) << usage;
    }
}

// Titles, sizes and order are all fixed, because the lists are compared place by place.
// Navigation, for example, runs Up, Down, Left, Right, Home, End, Page Up, Page Down, which is not
// numeric order.
TEST(HIDKeyNames, Groups) {
    const auto& groups = HIDKeyNames::groups();
    ASSERT_EQ(groups.size(), 6u);
    const std::string_view titles[] = {"Letters",    "Numbers", "Function Keys",
                                       "Navigation", "Editing", "Punctuation"};
    const size_t sizes[] = {26, 10, 20, 8, 7, 11};
    // Indexes the two arrays above by group, which holds only because the test has already stopped
    // if there are not six groups.
    for (size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i].title, titles[i]);
        EXPECT_EQ(groups[i].usages.size(), sizes[i]) << titles[i];
    }
    EXPECT_EQ(groups[0].usages.front(), 4);
    EXPECT_EQ(groups[0].usages.back(), 29);
    // The function keys are not one run of numbers. Places 0 to 11 hold F1 to F12 (58 to 69), then
    // the list jumps to 104 for F13 and ends at 111, which is F20: 12 + 8 makes the 20 expected.
    // F21 to F24 have names but are not offered.
    EXPECT_EQ(groups[2].usages[11], 69);
    EXPECT_EQ(groups[2].usages[12], 104);
    EXPECT_EQ(groups[2].usages.back(), 111);
    EXPECT_EQ(groups[3].usages, (std::vector<uint16_t>{82, 81, 80, 79, 74, 77, 75, 78}));
    EXPECT_EQ(groups[4].usages, (std::vector<uint16_t>{40, 43, 44, 41, 42, 76, 57}));
    // Usage 50 is left out between 49 and 51; it has no name and would show as hex.
    EXPECT_EQ(groups[5].usages,
              (std::vector<uint16_t>{45, 46, 47, 48, 49, 51, 52, 53, 54, 55, 56}));
}

// Key codes don't follow the alphabet or the usage order, so the table can't be replaced by an
// offset: code 0 is usage 4 (A), while code 6 is usage 29 (Z).
TEST(HIDKeyNames, KeyCodes) {
    const auto& table = HIDKeyNames::keyCodeToUsage();
    EXPECT_EQ(table.size(), 101u);
    const std::pair<uint16_t, uint16_t> cases[] = {
        {0, 4},    {6, 29},   {16, 28}, {29, 39},  {18, 30},  {36, 40},   {53, 41},  {49, 44},
        {50, 53},  {44, 56},  {57, 57}, {122, 58}, {111, 69}, {105, 104}, {90, 111}, {114, 73},
        {121, 78}, {126, 82}, {71, 83}, {76, 88},  {83, 89},  {82, 98},   {65, 99},  {81, 103},
    };
    for (const auto& [code, usage] : cases) {
        auto it = table.find(code);
        // Stops before the iterator is read, since reading the end iterator is undefined.
        ASSERT_NE(it, table.end()) << code;
        EXPECT_EQ(it->second, usage) << code;
    }
    for (uint16_t code : {52, 10, 102, 104, 108, 110, 112, 127, 200})
        EXPECT_FALSE(table.contains(code)) << code;
    // Distinct keys give distinct usages.
    std::set<uint16_t> usages;
    // A set drops repeats, so the sizes match only when no two codes lead to the same usage.
    for (const auto& entry : table) usages.insert(entry.second);
    EXPECT_EQ(usages.size(), table.size());
}

// A character maps to a key and the shift state that types it, so pairs share a usage: "1" and "!"
// are both 30, the second with shift. Line feed, carriage return and the CR LF pair all mean
// Return. The symbols sit where a US keyboard has them, such as "@" on the 2 key (31).
TEST(HIDKeyNames, ChordsOfTypeableCharacters) {
    const HIDModifiers none, shift = HIDModifiers::shift();
    struct Case {
        std::string_view character;
        KeyChord chord;
    };
    const Case cases[] = {
        {"a", {4, none}},   {"z", {29, none}},  {"A", {4, shift}},    {"Z", {29, shift}},
        {"1", {30, none}},  {"9", {38, none}},  {"0", {39, none}},    {"\t", {43, none}},
        {"\n", {40, none}}, {"\r", {40, none}}, {"\r\n", {40, none}}, {" ", {44, none}},
        {"-", {45, none}},  {"=", {46, none}},  {"[", {47, none}},    {"]", {48, none}},
        {"\\", {49, none}}, {";", {51, none}},  {"'", {52, none}},    {"`", {53, none}},
        {",", {54, none}},  {".", {55, none}},  {"/", {56, none}},    {"!", {30, shift}},
        {"@", {31, shift}}, {"#", {32, shift}}, {"$", {33, shift}},   {"%", {34, shift}},
        {"^", {35, shift}}, {"&", {36, shift}}, {"*", {37, shift}},   {"(", {38, shift}},
        {")", {39, shift}}, {"_", {45, shift}}, {"+", {46, shift}},   {"{", {47, shift}},
        {"}", {48, shift}}, {"|", {49, shift}}, {":", {51, shift}},   {"\"", {52, shift}},
        {"~", {53, shift}}, {"<", {54, shift}}, {">", {55, shift}},   {"?", {56, shift}},
    };
    for (const auto& c : cases) EXPECT_EQ(HIDKeyNames::chord(c.character), c.chord) << c.character;

    // Every printable ASCII character is typeable.
    for (char c = ' '; c < 127; ++c)
        EXPECT_TRUE(HIDKeyNames::chord(std::string(1, c)).has_value()) << c;
}

TEST(HIDKeyNames, RefusesWhatOneKeyCannotType) {
    // Anything that isn't one typeable ASCII character gives no chord, including empty text and
    // broken UTF-8. The NUL entry states its length because a view made from a plain literal stops
    // at the first zero and would only repeat the empty case.
    const std::string_view refused[] = {
        "é",         // one scalar outside ASCII
        "e\u0301",   // e with a combining accent
        "😀",         // emoji
        "👍🏽",  // emoji with a modifier
        "\x7f",      // delete
        "\x1b",      // escape
        std::string_view("\0", 1),
        "\x01",
        "\x0b",
        "\x0c",
        "\n\r",  // not the CR LF pair
        "ab",
        "",
        "\xC3",  // a lone lead byte
    };
    for (std::string_view character : refused)
        EXPECT_EQ(HIDKeyNames::chord(character), std::nullopt) << character;
}

}  // namespace
}  // namespace tarn
