// The icon picker's decisions: the symbol search, the emoji list, the preview,
// "No Icon" and the writes of each choice, in order, through recording bindings.
#include "macros/icon_picker_choices.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <set>

#include "base/unicode.h"
#include "macros/macro_action.h"
#include "pages/emoji_icon_renderer.h"

namespace tarn {
namespace {

using D = DeviceIcon;

// Copies the symbols in their declared order. Searches compare against this list, so a blank
// search must keep that order as well as the full set.
std::vector<DeviceIcon> all() {
    return {D::allCases().begin(), D::allCases().end()};
}

struct SearchCase {
    std::string_view search;
    std::vector<DeviceIcon> expected;
};

// The search looks for a part of the name: " eye\t" is trimmed to "eye" and finds both eye
// symbols. Spaces and tabs are trimmed from the ends, and a search that is blank after that
// returns every symbol. Both the shown name and the raw value can match, so "mail" and "Envelope"
// find the same symbol.
TEST(IconPickerChoices, SearchMatchesDisplayNameElseRawValueInAnyCase) {
    const SearchCase cases[] = {
        {"", all()},
        {"  ", all()},
        {"\t", all()},
        {" \t ", all()},
        {"qqq", {}},
        {"\nplay", {}},  // line breaks are not trimmed
        {"play", {D::play}},
        {" eye\t", {D::eyeOpen, D::eyeClose}},
        {"VOLUME", {D::volumeMid, D::volumeMax}},
        {"mid", {D::volumeMid}},            // raw value alone
        {"Envelope", {D::envelope}},        // shown as "Mail"
        {"mail", {D::envelope}},
        {"usb", {D::usb}},
        {"WI-FI", {D::wifi}},
    };
    // Fixes the count first, so the blank searches can't pass by comparing two empty lists.
    ASSERT_EQ(all().size(), 56u);
    for (const auto& c : cases)
        EXPECT_EQ(IconPickerChoices::filteredIcons(c.search), c.expected) << c.search;
}

// The default locale belongs to the whole process, so it is saved and put back. The checks before
// that use EXPECT, which carries on after a failure; an ASSERT there could return early and leave
// later tests running in Turkish.
TEST(IconPickerChoices, SearchFoldsCaseAsTheUsersLanguageDoes) {
    const icu::Locale saved = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
    // A Turkish capital I is dotless, so it does not match the i of "Wi-Fi".
    EXPECT_TRUE(IconPickerChoices::filteredIcons("WI-FI").empty());
    // In Turkish the capital of i has a dot, so this spelling is the one that folds to "wi-fi".
    EXPECT_EQ(IconPickerChoices::filteredIcons("wİ-fİ"), std::vector<DeviceIcon>{D::wifi});
    // Put back before the last check, which then shows that the locale is looked up at each search
    // and not kept from an earlier one.
    icu::Locale::setDefault(saved, status);
    EXPECT_EQ(IconPickerChoices::filteredIcons("WI-FI"), std::vector<DeviceIcon>{D::wifi});
}

// Ten of the 48 emoji are stored with the variation selector U+FE0F after their base character,
// and the other 38 are a single code point. The exact spelling matters because chosen cells are
// found by comparing text.
TEST(IconPickerChoices, EmojiAreStoredAsTheyAreTyped) {
    const std::set<char32_t> withSelector = {0x2B50, 0x2764, 0x2615, 0x2708, 0x2600,
                                             0x26A1, 0x1F5A5, 0x2328, 0x1F5B1, 0x1F5D1};
    const auto emoji = IconPickerChoices::emojiChoices();
    ASSERT_EQ(emoji.size(), 48u);
    EXPECT_EQ(emoji.front(), "😀");
    EXPECT_EQ(emoji.back(), "\U0001F5D1\uFE0F");
    std::set<std::string_view> distinct(emoji.begin(), emoji.end());
    EXPECT_EQ(distinct.size(), 48u);
    size_t selectors = 0;
    for (std::string_view e : emoji) {
        const auto scalars = unicode::codePoints(e);
        if (withSelector.count(scalars.front())) {
            ++selectors;
            // Exactly the base and one selector: a missing, doubled or different second code point
            // fails.
            EXPECT_EQ(scalars, (std::vector<char32_t>{scalars.front(), 0xFE0F})) << e;
        } else {
            EXPECT_EQ(scalars.size(), 1u) << e;
        }
        // Typed or pasted, each is taken whole and so matches its cell.
        EXPECT_EQ(EmojiIconRenderer::firstEmoji("ab" + std::string(e) + "c"), std::string(e));
    }
    // The entries are all distinct and each of these is just a base plus the selector, so a count
    // of ten means every base in the set above appears once.
    EXPECT_EQ(selectors, 10u);
}

// Host fields with a log of every write, wrapped in the host's group.
struct RecordingHost {
    IconValues values;
    bool presented = true;
    std::string draft;
    std::vector<std::string> log;

    // The bindings hold a pointer to this host, so it must outlive the choices made from it and
    // stay where it is. Each setter changes the field before logging, so a later read in the same
    // group sees the new value.
    IconPickerChoices choices() {
        IconFields fields{
            {[this] { return values.icon; },
             [this](std::optional<DeviceIcon> icon) {
                 values.icon = icon;
                 log.push_back("icon " + (icon ? std::string(icon->rawValue()) : "none"));
             }},
            {[this] { return values.emoji; },
             [this](std::optional<std::string> emoji) {
                 values.emoji = emoji;
                 log.push_back("emoji " + emoji.value_or("none"));
             }},
            {[this] { return values.appIcon; },
             [this](bool on) {
                 values.appIcon = on;
                 log.push_back(on ? "appIcon on" : "appIcon off");
             }},
        };
        return IconPickerChoices(
            fields,
            {[this] { return presented; },
             [this](bool on) {
                 presented = on;
                 log.push_back(on ? "open" : "closed");
             }},
            [this](const std::function<void()>& writes) {
                // The brackets in the log show which writes happened inside the group, and a write
                // outside it would stand before or after them.
                log.push_back("(");
                writes();
                log.push_back(")");
            });
    }
    // Writes to the same log as the other bindings, so the moment the draft is emptied can be
    // compared with the rest.
    Binding<std::string> draftBinding() {
        return {[this] { return draft; },
                [this](std::string text) {
                    draft = text;
                    log.push_back("draft \"" + text + "\"");
                }};
    }
};

// Choosing a symbol or an emoji clears the other two sources. Choosing the app icon only turns its
// flag on and leaves symbol and emoji in place, where the preview can fall back on them. Closing
// comes last, still inside the group.
TEST(IconPickerChoices, EachChoiceWritesInItsOrderInOneGroupAndCloses) {
    using Log = std::vector<std::string>;
    struct Case {
        const char* name;
        std::function<void(IconPickerChoices&, RecordingHost&)> choose;
        Log expected;
        IconValues after;
    };
    // All three sources start out set, so each one that a choice should clear is seen to change.
    // The flag is already on, so for selectAppIcon only the log can show the write.
    const IconValues before{D::bell, "🔥", true};
    const Case cases[] = {
        {"selectIcon", [](auto& c, auto&) { c.selectIcon(D::play); },
         Log{"(", "icon play", "appIcon off", "emoji none", "closed", ")"}, {D::play, {}, false}},
        {"selectEmoji", [](auto& c, auto&) { c.selectEmoji("❤️"); },
         Log{"(", "emoji ❤️", "icon none", "appIcon off", "closed", ")"}, {{}, "❤️", false}},
        {"takeTypedEmoji",
         [](auto& c, auto& host) {
             host.draft = "abc😀x";
             EXPECT_TRUE(c.takeTypedEmoji(host.draftBinding()));
         },
         Log{"(", "emoji 😀", "icon none", "appIcon off", "draft \"\"", "closed", ")"},
         {{}, "😀", false}},
        {"selectAppIcon", [](auto& c, auto&) { c.selectAppIcon(); },
         Log{"(", "appIcon on", "closed", ")"}, before},
        {"clearIcon", [](auto& c, auto&) { c.clearIcon(); },
         Log{"(", "icon none", "appIcon off", "emoji none", "closed", ")"}, {}},
    };
    for (const Case& c : cases) {
        RecordingHost host;
        host.values = before;
        // Made before the case fills in the draft. That works because the bindings read the host's
        // fields when asked and don't copy them here.
        IconPickerChoices choices = host.choices();
        c.choose(choices, host);
        EXPECT_EQ(host.log, c.expected) << c.name;
        EXPECT_EQ(host.values.icon, c.after.icon) << c.name;
        EXPECT_EQ(host.values.emoji, c.after.emoji) << c.name;
        EXPECT_EQ(host.values.appIcon, c.after.appIcon) << c.name;
        EXPECT_FALSE(host.presented) << c.name;
    }
}

// The log stays completely empty, without even the brackets, so the group isn't opened when there
// is nothing to write. Digits and "#" don't count as emoji, nor does a heart without its selector.
TEST(IconPickerChoices, TypedTextWithoutEmojiWritesNothingAndStays) {
    for (const char* text : {"abc", "", "12 #", "\u2764"}) {
        RecordingHost host;
        host.draft = text;
        IconPickerChoices choices = host.choices();
        EXPECT_FALSE(choices.takeTypedEmoji(host.draftBinding())) << text;
        EXPECT_TRUE(host.log.empty()) << text;
        EXPECT_EQ(host.draft, text);
        EXPECT_TRUE(host.presented);
    }
    // A heart with its selector after a letter is one emoji, taken whole.
    RecordingHost host;
    // The letter before the heart is skipped, the heart and its selector are taken together, and
    // the "!" is left out.
    host.draft = "a\u2764\uFE0F!";
    IconPickerChoices choices = host.choices();
    EXPECT_TRUE(choices.takeTypedEmoji(host.draftBinding()));
    EXPECT_EQ(host.values.emoji, "\u2764\uFE0F");
}

// Only the symbol has a setter. The emoji and app icon bindings can be read but not written, the
// presented binding is empty and no group is passed, so a choice must leave out those writes and
// still make the one it can.
TEST(IconPickerChoices, BindingsFixedByTheHostTakeNoWrites) {
    // The screen editor's picker: a symbol binding and nothing else.
    std::optional<DeviceIcon> symbol;
    IconPickerChoices choices({{[&] { return symbol; }, [&](auto icon) { symbol = icon; }},
                               {[] { return std::optional<std::string>(); }, {}},
                               {[] { return false; }, {}}},
                              {});
    choices.selectIcon(D::home);
    EXPECT_EQ(symbol, D::home);
    // The answer follows the symbol, the only source that can change here: it is set after
    // selectIcon and empty again after clearIcon.
    EXPECT_TRUE(choices.canClear());
    choices.clearIcon();
    EXPECT_FALSE(choices.canClear());
}

// Any one of the three sources is enough, including the app icon flag with no symbol and no emoji.
TEST(IconPickerChoices, NoIconIsOfferedOnlyWithSomethingToClear) {
    const std::pair<IconValues, bool> cases[] = {
        {{}, false},
        {{D::play, {}, false}, true},
        {{{}, "🔥", false}, true},
        {{{}, {}, true}, true},
    };
    for (const auto& [values, expected] : cases) {
        RecordingHost host;
        host.values = values;
        EXPECT_EQ(host.choices().canClear(), expected);
    }
}

// The app icon is shown when the flag is set and the icon was found. If it wasn't found, the emoji
// comes next, then the symbol, then "None". The text for a symbol is its display name, so envelope
// reads "Mail", and the symbol itself is filled in only for that kind.
TEST(IconPickerChoices, PreviewPrefersAFoundAppIconThenEmojiThenSymbol) {
    using K = IconPreview::Kind;
    struct Case {
        IconValues values;
        bool shows;
        bool found;
        IconPreview expected;
    };
    const Case cases[] = {
        {{D::play, "🔥", true}, true, true, {K::appIcon, "App Icon", {}}},
        // An app that is not installed falls back even with the flag on.
        {{D::play, "🔥", true}, true, false, {K::emoji, "🔥", {}}},
        {{D::play, {}, true}, true, false, {K::symbol, "Play", D::play}},
        {{{}, {}, true}, true, false, {K::none, "None", {}}},
        {{D::envelope, {}, false}, false, true, {K::symbol, "Mail", D::envelope}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IconPickerChoices::preview(c.values, c.shows, c.found), c.expected)
            << c.expected.text;
}

// A symbol's cell is marked only while no emoji is set, because the emoji comes before it in the
// preview; the app icon flag makes no difference. Emoji cells compare the exact text, so a heart
// without its selector doesn't mark the cell that has one.
TEST(IconPickerChoices, ChosenCellsAndTexts) {
    EXPECT_TRUE(IconPickerChoices::isChosen(D::play, {D::play, {}, true}));
    EXPECT_FALSE(IconPickerChoices::isChosen(D::play, {D::play, "🔥", false}));
    EXPECT_FALSE(IconPickerChoices::isChosen(D::pause, {D::play, {}, false}));
    EXPECT_TRUE(IconPickerChoices::isChosen("\u2764\uFE0F", {{}, "\u2764\uFE0F", false}));
    EXPECT_FALSE(IconPickerChoices::isChosen("\u2764\uFE0F", {{}, "\u2764", false}));
    EXPECT_EQ(IconPickerChoices::useAppIconTitle({"org.example.Mail", "Mail"}), "Use Mail’s icon");
    // With an empty name the title turns generic; the identifier is not shown in its place.
    EXPECT_EQ(IconPickerChoices::useAppIconTitle({"org.example.Mail", ""}), "Use the app’s icon");
    // The first argument decides before the tab does: when it is false, the text about symbols is
    // given even for the emoji tab.
    EXPECT_EQ(IconPickerChoices::footer(false, IconPickerTab::emoji),
              "Symbols are built into Tarn's font.");
    EXPECT_EQ(IconPickerChoices::footer(true, IconPickerTab::emoji),
              "Emoji are drawn on the computer and sent to Tarn.");
}

}  // namespace
}  // namespace tarn
