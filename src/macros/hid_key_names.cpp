/*
 * Translates between HID usage numbers and what people see or type, in both directions. Names come
 * from arithmetic on contiguous usage ranges, then from a table of special names, then from a
 * hexadecimal fallback. Typing goes the other way: a character indexes a table built at compile
 * time that holds the key and whether Shift is needed. The usage number ties the remaining tables
 * together: desktop key codes map to it, and the picker's groups list it.
 */
#include "macros/hid_key_names.h"

#include <array>
#include <cstdio>

namespace tarn {

namespace {

constexpr uint16_t kReturn = 40;

// One punctuation character and the key that produces it. Two characters can share a usage and
// differ only in Shift: '-' and '_' are both 45.
struct TypedKey {
    char character;
    uint16_t usage;
    bool shifted;
};

// Characters beyond letters, digits and white space.
constexpr TypedKey kPunctuation[] = {
    {'-', 45, false}, {'=', 46, false},  {'[', 47, false}, {']', 48, false}, {'\\', 49, false},
    {';', 51, false}, {'\'', 52, false}, {'`', 53, false}, {',', 54, false}, {'.', 55, false},
    {'/', 56, false}, {'!', 30, true},   {'@', 31, true},  {'#', 32, true},  {'$', 33, true},
    {'%', 34, true},  {'^', 35, true},   {'&', 36, true},  {'*', 37, true},  {'(', 38, true},
    {')', 39, true},  {'_', 45, true},   {'+', 46, true},  {'{', 47, true},  {'}', 48, true},
    {'|', 49, true},  {':', 51, true},   {'"', 52, true},  {'~', 53, true},  {'<', 54, true},
    {'>', 55, true},  {'?', 56, true},
};

// Indexed by ASCII code; usage 0 means the character cannot be typed.
using TypingTable = std::array<KeyChord, 128>;

// Value initialization leaves usage 0 in each slot not filled below, which is what chord() reads
// as untypable. The loops rely on digits and letters being contiguous in ASCII.
constexpr TypingTable makeTypingTable() {
    TypingTable table{};
    table['\t'] = {43, {}};
    table['\n'] = {kReturn, {}};
    table['\r'] = {kReturn, {}};
    table[' '] = {44, {}};
    // On the HID page 0 follows 9, so it is 39 and cannot come from the loop, which runs from '1'
    // at 30 to '9' at 38.
    table['0'] = {39, {}};
    for (char c = '1'; c <= '9'; ++c) table[c] = {static_cast<uint16_t>(30 + (c - '1')), {}};
    for (char c = 'a'; c <= 'z'; ++c) {
        table[c] = {static_cast<uint16_t>(4 + (c - 'a')), {}};
        // The capital shares the usage of its small letter and adds Shift: 'q' is 16 places after
        // 'a', so both 'q' and 'Q' get usage 20.
        table[c - 'a' + 'A'] = {static_cast<uint16_t>(4 + (c - 'a')), HIDModifiers::shift()};
    }
    for (const TypedKey& key : kPunctuation) {
        // Runs over the punctuation only; the digits and their shifted symbols occupy different
        // slots, so '1' and '!' both keep usage 30 without overwriting each other.
        table[static_cast<size_t>(key.character)] = {
            key.usage, key.shifted ? HIDModifiers::shift() : HIDModifiers::none()};
    }
    return table;
}

constexpr TypingTable kTypingTable = makeTypingTable();

}  // namespace

// The ranges are tested before the special names, so a table entry for a usage inside one of them
// would have no effect here.
std::string HIDKeyNames::name(uint16_t usage) {
    // Usage 4 plus 61 is 65, the ASCII code of 'A'; usage 29 gives 90, 'Z'.
    if (usage >= 4 && usage <= 29) return std::string(1, static_cast<char>(usage + 61));
    if (usage >= 30 && usage <= 38) return std::string(1, static_cast<char>('1' + usage - 30));
    if (usage == 39) return "0";
    if (usage >= 58 && usage <= 69) return "F" + std::to_string(usage - 57);
    // The second block of function keys continues the count: 104 gives F13 and 115 gives F24.
    if (usage >= 104 && usage <= 115) return "F" + std::to_string(usage - 91);
    // Covers keypad 1 to 9 only; keypad 0 is usage 98, after the 9, and has its own entry among
    // the special names.
    if (usage >= 89 && usage <= 97) return "Pad " + std::to_string(usage - 88);
    const auto& special = specialNames();
    if (auto it = special.find(usage); it != special.end()) return std::string(it->second);
    // Large enough for the longest case: "0x", four digits for a 16-bit usage and the terminator
    // take seven bytes. Usage 50, which has no name, gives "0x32".
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "0x%02X", static_cast<unsigned>(usage));
    return buffer;
}

// Only Escape and the four arrows differ from what name() returns; usages not listed here are
// passed on to it.
std::string HIDKeyNames::glyphName(uint16_t usage) {
    switch (usage) {
        case 40:
            return "Return";
        case 41:
            return "Escape";
        case 42:
            return "Backspace";
        case 43:
            return "Tab";
        case 44:
            return "Space";
        case 57:
            return "Caps Lock";
        case 74:
            return "Home";
        case 75:
            return "Page Up";
        case 76:
            return "Delete";
        case 77:
            return "End";
        case 78:
            return "Page Down";
        case 79:
            return "Right Arrow →";
        case 80:
            return "Left Arrow ←";
        case 81:
            return "Down Arrow ↓";
        case 82:
            return "Up Arrow ↑";
        default:
            return name(usage);
    }
}

std::optional<KeyChord> HIDKeyNames::chord(std::string_view character) {
    // A CR LF pair is one grapheme cluster.
    if (character == "\r\n") return KeyChord{kReturn, {}};
    // Anything longer is several scalars, and a single byte at or above 0x80
    // is not ASCII.
    if (character.size() != 1) return std::nullopt;
    // Where char is signed, a byte from 0x80 up would be negative; the cast turns it into 128 or
    // more, which the bounds check rejects. Empty text has already been turned away by the size
    // test.
    auto code = static_cast<unsigned char>(character[0]);
    // The bounds check must come first, since it guards the table access. Usage 0 then rejects
    // control characters without a key, such as code 1.
    if (code >= kTypingTable.size() || kTypingTable[code].usage == 0) return std::nullopt;
    return kTypingTable[code];
}

// Key code 0 is a real key, the A, so callers must tell a missing code by a failed lookup and not
// by a zero code.
const std::map<uint16_t, uint16_t>& HIDKeyNames::keyCodeToUsage() {
    static const std::map<uint16_t, uint16_t> table = [] {
        // Key codes of A to Z, in alphabetical order (usages 4 to 29).
        constexpr uint16_t kLetterCodes[] = {0,  11, 8,  2,  14, 3, 5,  4,  34, 38, 40, 37, 46,
                                             45, 31, 35, 12, 15, 1, 17, 32, 9,  13, 7,  16, 6};
        std::map<uint16_t, uint16_t> map;
        // The position in the list gives the usage: B is at index 1, so key code 11 maps to usage
        // 5.
        for (uint16_t i = 0; i < 26; ++i) map[kLetterCodes[i]] = static_cast<uint16_t>(4 + i);
        // Each pair is key code, then usage. The codes do not follow the order of the digits: 5 is
        // code 23 and 6 is code 22, so these are listed one by one.
        const std::pair<uint16_t, uint16_t> pairs[] = {
            // Digits 1 to 9, 0.
            {18, 30},
            {19, 31},
            {20, 32},
            {21, 33},
            {23, 34},
            {22, 35},
            {26, 36},
            {28, 37},
            {25, 38},
            {29, 39},
            // Return, Escape, Delete, Tab, Space.
            {36, 40},
            {53, 41},
            {51, 42},
            {48, 43},
            {49, 44},
            // - = [ ] \ ; ' ` , . /
            {27, 45},
            {24, 46},
            {33, 47},
            {30, 48},
            {42, 49},
            {41, 51},
            {39, 52},
            {50, 53},
            {43, 54},
            {47, 55},
            {44, 56},
            // Caps Lock.
            {57, 57},
            // F1 to F12.
            {122, 58},
            {120, 59},
            {99, 60},
            {118, 61},
            {96, 62},
            {97, 63},
            {98, 64},
            {100, 65},
            {101, 66},
            {109, 67},
            {103, 68},
            {111, 69},
            // F13 to F20.
            {105, 104},
            {107, 105},
            {113, 106},
            {106, 107},
            {64, 108},
            {79, 109},
            {80, 110},
            {90, 111},
            // Insert (Help), Home, Page Up, Forward Delete, End, Page Down.
            {114, 73},
            {115, 74},
            {116, 75},
            {117, 76},
            {119, 77},
            {121, 78},
            // Arrows right, left, down, up.
            {124, 79},
            {123, 80},
            {125, 81},
            {126, 82},
            // Keypad Clear / * - + Enter.
            {71, 83},
            {75, 84},
            {67, 85},
            {78, 86},
            {69, 87},
            {76, 88},
            // Keypad 1 to 9, 0, ., =.
            {83, 89},
            {84, 90},
            {85, 91},
            {86, 92},
            {87, 93},
            {88, 94},
            {89, 95},
            {91, 96},
            {92, 97},
            {82, 98},
            {65, 99},
            {81, 103},
        };
        // A code listed twice would silently take the later usage; the codes here and among the
        // letters are all distinct.
        for (const auto& [code, usage] : pairs) map[code] = usage;
        return map;
    }();
    return table;
}

// The views point at string literals, so they stay valid for the whole run of the program.
const std::map<uint16_t, std::string_view>& HIDKeyNames::specialNames() {
    static const std::map<uint16_t, std::string_view> table = {
        {40, "Return"}, {41, "Esc"},       {42, "Backspace"}, {43, "Tab"},   {44, "Space"},
        {45, "-"},      {46, "="},         {47, "["},         {48, "]"},     {49, "\\"},
        {51, ";"},      {52, "'"},         {53, "`"},         {54, ","},     {55, "."},
        {56, "/"},      {57, "Caps Lock"}, {70, "Print"},     {73, "Insert"},    {74, "Home"},  {75, "Page Up"},
        {76, "Delete"}, {77, "End"},       {78, "Page Down"}, {79, "→"},     {80, "←"},
        {81, "↓"},      {82, "↑"},         {83, "Clear"},     {84, "Pad /"}, {85, "Pad *"},
        {86, "Pad -"},  {87, "Pad +"},     {88, "Pad Enter"}, {98, "Pad 0"}, {99, "Pad ."},
        {103, "Pad ="},
    };
    return table;
}

const std::vector<HIDKeyNames::Group>& HIDKeyNames::groups() {
    static const std::vector<Group> table = [] {
        // Both ends are included. The last usage must be below 65535, or the counter would wrap to
        // 0 and the loop would not end.
        auto range = [](uint16_t first, uint16_t last) {
            std::vector<uint16_t> usages;
            for (uint16_t u = first; u <= last; ++u) usages.push_back(u);
            return usages;
        };
        // Joins two separate blocks, F1 to F12 and F13 to F20. The picker stops at F20, as
        // keyCodeToUsage() does, although name() knows keys up to F24.
        std::vector<uint16_t> functionKeys = range(58, 69);
        for (uint16_t u : range(104, 111)) functionKeys.push_back(u);
        // Order matters to whoever lists these: the arrows run up, down, left, right, which is the
        // reverse of their usage order, so they are written out and not built with range().
        return std::vector<Group>{
            {"Letters", range(4, 29)},
            {"Numbers", range(30, 39)},
            {"Function Keys", functionKeys},
            {"Navigation", {82, 81, 80, 79, 74, 77, 75, 78}},
            {"Editing", {40, 43, 44, 41, 42, 76, 57}},
            {"Punctuation", {45, 46, 47, 48, 49, 51, 52, 53, 54, 55, 56}},
        };
    }();
    return table;
}

}  // namespace tarn
