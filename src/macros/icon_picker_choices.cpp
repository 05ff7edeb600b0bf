/*
 * Holds the picker's rules: which icons match a search, what the button previews, which cell is
 * marked and what a choice writes. Reads go through values(), which gathers the three bindings
 * into one plain struct that the static helpers can judge. Each choice passes its writes to
 * inGroup(), which runs them through the host's group if there is one. Closing the popover comes
 * last in each choice, once the fields hold their new values.
 */
#include "macros/icon_picker_choices.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <cstring>

#include "base/unicode.h"
#include "macros/macro_action.h"
#include "pages/emoji_icon_renderer.h"

namespace tarn {
namespace {

#define VS16 "\uFE0F"
// Ten carry the emoji presentation selector, as typed by the system palette.
constexpr std::array<std::string_view, IconPickerChoices::kEmojiCount> kEmoji = {
    "\U0001F600", "\U0001F602", "\U0001F979", "\U0001F60E", "\U0001F914", "\U0001F634",
    "\U0001F92B", "\U0001FAE1", "\U0001F44D", "\U0001F44B", "\U0001F64F", "\U0001F4AA",
    "\U0001F525", "\u2728",     "\u2B50" VS16, "\u2764" VS16, "\U0001F389", "\U0001F3A7",
    "\U0001F3B5", "\U0001F3AE", "\U0001F4F8", "\U0001F4F7", "\U0001F3A5", "\U0001F4A1",
    "\U0001F512", "\U0001F511", "\U0001F514", "\U0001F515", "\U0001F4E7", "\U0001F4AC",
    "\U0001F4DE", "\U0001F3E0", "\u2615" VS16, "\U0001F355", "\U0001F436", "\U0001F431",
    "\U0001F680", "\u2708" VS16, "\U0001F319", "\u2600" VS16, "\u26A1" VS16, "\U0001F9E0",
    "\U0001F4BB", "\U0001F5A5" VS16, "\u2328" VS16, "\U0001F5B1" VS16, "\U0001F4C1",
    "\U0001F5D1" VS16,
};
#undef VS16

// Passes the length explicitly, since a string_view need not end in a null byte.
icu::UnicodeString unicodeString(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// Case folding as the user's language has it: Turkish and Azeri keep dotted
// and dotless i apart.
uint32_t foldOptions() {
    const char* language = icu::Locale::getDefault().getLanguage();
    return std::strcmp(language, "tr") == 0 || std::strcmp(language, "az") == 0
               ? U_FOLD_CASE_EXCLUDE_SPECIAL_I
               : U_FOLD_CASE_DEFAULT;
}

// The part must already be folded with the same options, or equal letters could fail to match.
// Full folding can change the length: "ß" becomes "ss", so a search for "SS" finds it.
bool containsFolded(std::string_view text, const icu::UnicodeString& foldedPart,
                    uint32_t options) {
    return unicodeString(text).foldCase(options).indexOf(foldedPart) >= 0;
}

// A host may hand a binding fixed at one value, whose writes go nowhere.
template <typename T, typename V>
void write(const Binding<T>& binding, V&& value) {
    // The conversion to T lets one helper serve the optional fields: an icon is wrapped, and
    // std::nullopt becomes an empty optional.
    if (binding.set) binding.set(T(std::forward<V>(value)));
}

}  // namespace

IconPickerChoices::IconPickerChoices(IconFields fields, Binding<bool> isPresented,
                                     IconEditGroup group)
    : fields_(std::move(fields)), isPresented_(std::move(isPresented)), group_(std::move(group)) {}

std::span<const std::string_view> IconPickerChoices::emojiChoices() {
    return kEmoji;
}

std::vector<DeviceIcon> IconPickerChoices::filteredIcons(std::string_view search) {
    const std::string_view trimmed = unicode::trimSpacesAndTabs(search);
    const auto all = DeviceIcon::allCases();
    // A search of only spaces and tabs counts as empty and returns the full list.
    if (trimmed.empty()) return {all.begin(), all.end()};
    const uint32_t options = foldOptions();
    // The search text is folded once, outside the loop; matches keep the order of allCases().
    const icu::UnicodeString part = unicodeString(trimmed).foldCase(options);
    std::vector<DeviceIcon> found;
    for (DeviceIcon icon : all)
        if (containsFolded(icon.displayName(), part, options) ||
            containsFolded(icon.rawValue(), part, options))
            found.push_back(icon);
    return found;
}

IconPreview IconPickerChoices::preview(const IconValues& values, bool showsAppIcon,
                                       bool appIconFound) {
    // With the flag on but no icon found, the preview falls back to the stored emoji or symbol,
    // which selectAppIcon() leaves in place.
    if (showsAppIcon && appIconFound) return {IconPreview::Kind::appIcon, "App Icon", {}};
    if (values.emoji) return {IconPreview::Kind::emoji, *values.emoji, {}};
    if (!values.icon) return {IconPreview::Kind::none, "None", {}};
    return {IconPreview::Kind::symbol, std::string(values.icon->displayName()), values.icon};
}

bool IconPickerChoices::isChosen(DeviceIcon cell, const IconValues& values) {
    // An emoji outranks a symbol here as it does in preview(), so the symbol's cell is not marked
    // while both are set.
    return values.icon == cell && !values.emoji;
}

bool IconPickerChoices::isChosen(std::string_view emojiCell, const IconValues& values) {
    // Compares bytes: a star stored without its presentation selector does not mark the star's
    // cell.
    return values.emoji && *values.emoji == emojiCell;
}

std::string IconPickerChoices::useAppIconTitle(const AppTarget& app) {
    return "Use " + (app.name.empty() ? std::string("the app") : app.name) + "\u2019s icon";
}

std::string_view IconPickerChoices::tabTitle(IconPickerTab tab) {
    return tab == IconPickerTab::symbols ? "Symbols" : "Emoji";
}

std::string_view IconPickerChoices::footer(bool allowsEmoji, IconPickerTab tab) {
    // Without emoji support the tab is ignored, so a tab left on emoji still gets the symbols
    // text.
    if (allowsEmoji && tab == IconPickerTab::emoji)
        return "Emoji are drawn on the computer and sent to Tarn.";
    return "Symbols are built into Tarn's font.";
}

// A binding without a getter leaves its field at the default: no icon, no emoji, flag off.
IconValues IconPickerChoices::values() const {
    IconValues values;
    if (fields_.icon.get) values.icon = fields_.icon.get();
    if (fields_.emoji.get) values.emoji = fields_.emoji.get();
    if (fields_.appIcon.get) values.appIcon = fields_.appIcon.get();
    return values;
}

bool IconPickerChoices::canClear() const {
    const IconValues current = values();
    return current.icon || current.emoji || current.appIcon;
}

void IconPickerChoices::selectIcon(DeviceIcon icon) {
    // Captures by reference here and in the other choices, so the writes may run only while this
    // call is active.
    inGroup([&] {
        write(fields_.icon, icon);
        write(fields_.appIcon, false);
        write(fields_.emoji, std::nullopt);
        write(isPresented_, false);
    });
}

void IconPickerChoices::selectEmoji(const std::string& emoji) {
    inGroup([&] {
        write(fields_.emoji, emoji);
        write(fields_.icon, std::nullopt);
        write(fields_.appIcon, false);
        write(isPresented_, false);
    });
}

bool IconPickerChoices::takeTypedEmoji(const Binding<std::string>& draft) {
    // A draft binding without a getter reads as empty text, which holds no emoji. The return below
    // comes before inGroup(), so a failed attempt opens no group at the host.
    const std::optional<std::string> emoji = EmojiIconRenderer::firstEmoji(draft.get ? draft.get() : std::string());
    if (!emoji) return false;
    inGroup([&] {
        write(fields_.emoji, *emoji);
        write(fields_.icon, std::nullopt);
        write(fields_.appIcon, false);
        // Emptied inside the group, so the draft changes together with the fields.
        write(draft, std::string());
        write(isPresented_, false);
    });
    return true;
}

void IconPickerChoices::selectAppIcon() {
    // Icon and emoji are not cleared, unlike in the other choices.
    inGroup([&] {
        write(fields_.appIcon, true);
        write(isPresented_, false);
    });
}

void IconPickerChoices::clearIcon() {
    inGroup([&] {
        write(fields_.icon, std::nullopt);
        write(fields_.appIcon, false);
        write(fields_.emoji, std::nullopt);
        write(isPresented_, false);
    });
}

// The host's group must call writes exactly once and before it returns: not calling it drops the
// choice, and keeping it for later would leave references to locals that are gone.
void IconPickerChoices::inGroup(const std::function<void()>& writes) {
    if (group_)
        group_(writes);
    else
        writes();
}

}  // namespace tarn
