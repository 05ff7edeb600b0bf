/*
 * Works out what the action editor shows and stores, as functions that keep no state: each takes
 * values and returns new ones, so they can be called in any order. actionEditorRows gives the form
 * for a kind, and the others supply the contents of single rows or the value to write after a
 * change. Fixed choices come from the constant arrays, while the Shortcut rows are built from the
 * catalog passed in.
 */
#include "macros/action_editor_rows.h"

#include <algorithm>

#include "base/unicode.h"

namespace tarn {
namespace {

using Field = ActionEditorField;

// Calls the title overload for the element's type. The order is kept, so a choice's index is also
// its index in values.
template <typename Values>
std::vector<std::string> titles(const Values& values) {
    std::vector<std::string> out;
    for (auto value : values) out.emplace_back(title(value));
    return out;
}

}  // namespace

std::vector<ActionEditorRow> actionEditorRows(MacroAction::Kind kind) {
    using Kind = MacroAction::Kind;
    // There is no default case, so a compiler can warn when a new kind lacks its rows; the return
    // after the switch serves only values outside the enum.
    switch (kind) {
        case Kind::unassigned:
            return {};
        case Kind::keystroke:
            return {{Field::chord, "", "", {}}};
        case Kind::media:
            return {{Field::mediaKey, "Media key", "", titles(kAllMediaKeys)}};
        case Kind::openApp:
            return {{Field::app, "App", "", {}}};
        case Kind::openURL:
            return {{Field::url, "URL", "https://", {}}};
        case Kind::runShortcut:
            return {{Field::shortcut, "Shortcut", "", {}}};
        case Kind::typeText:
            return {{Field::text, "Text", "Text to type", {}}};
        case Kind::screenshot:
            return {{Field::captureMode, "Capture", "", titles(kScreenshotModes)},
                    {Field::destination, "Save to", "", titles(kScreenshotDestinations)},
                    {Field::permission, "Permission", "", {}}};
        case Kind::showScreen:
            return {{Field::screen, "Screen", "", {}}};
        case Kind::teams:
            return {{Field::teamsControl, "Control", "", titles(kTeamsControls)},
                    {Field::teamsHint, "", "", {}}};
    }
    return {};
}

std::string ShortcutPickerRows::title(size_t row) const {
    // A row past the end gives an empty title, unlike a row that stores the empty name.
    if (row >= names.size()) return {};
    return names[row].empty() ? std::string(kChooseShortcutTitle) : names[row];
}

ShortcutPickerRows shortcutPickerRows(const std::string& name,
                                      const std::vector<std::string>& catalog) {
    ShortcutPickerRows out;
    // Row 0 stores the empty name, so an action without a Shortcut selects it.
    out.names.emplace_back();
    const bool listed = std::find(catalog.begin(), catalog.end(), name) != catalog.end();
    // With the catalog A, B, the name "Old" gives "", Old, A, B with row 1 selected; the name "B"
    // gives "", A, B with row 2 selected.
    if (!name.empty() && !listed) out.names.push_back(name);
    out.names.insert(out.names.end(), catalog.begin(), catalog.end());
    // The search always succeeds: the name is empty, in the catalog or was just added. If the
    // catalog repeats it, the first one is selected.
    const auto at = std::find(out.names.begin(), out.names.end(), name);
    out.selected = static_cast<int>(at - out.names.begin());
    return out;
}

std::string typedTextLimited(std::string_view text) {
    // Only a text this long in bytes can be over the limit.
    if (text.size() <= kTypedTextLimit) return std::string(text);
    // Cutting between graphemes keeps an emoji or accented letter whole. The limit is not in
    // bytes: 150 two-byte letters take 300 bytes, pass the check above and still come back
    // complete.
    const std::vector<std::string> characters = unicode::graphemes(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < characters.size() && i < kTypedTextLimit; ++i) out += characters[i];
    return out;
}

std::string openAppTitle(const AppTarget& app) {
    return app.name.empty() ? std::string(kNoAppTitle) : app.name;
}

std::optional<AppTarget> chosenAppTarget(const std::vector<ChosenApp>& chosen) {
    if (chosen.size() != 1) return std::nullopt;
    return AppTarget{chosen.front().identifier, withoutAppExtension(chosen.front().name)};
}

// options is a copy, so the caller's value stays as it was and the result must be stored.
ScreenshotOptions withMode(ScreenshotOptions options, ScreenshotOptions::Mode mode) {
    options.mode = mode;
    return options;
}

ScreenshotOptions withDestination(ScreenshotOptions options,
                                  ScreenshotOptions::Destination destination) {
    options.destination = destination;
    return options;
}

std::string teamsHint(TeamsControl control) {
    static constexpr std::string_view kLight =
        " The key lights up with the call: live, camera on or hand raised. Tarn needs "
        "Accessibility (Settings → Advanced).";
    std::string_view sentence;
    switch (control) {
        case TeamsControl::mute:
            sentence = "Tap to mute or unmute; hold to talk while muted.";
            break;
        case TeamsControl::camera:
            sentence =
                "Hold to turn the camera on, so a stray tap never shows you; tap to turn "
                "it off.";
            break;
        case TeamsControl::hand:
            sentence = "Tap to raise, tap again to lower.";
            break;
        case TeamsControl::leave:
            sentence = "Hold for a second to leave the call.";
            break;
    }
    // kLight starts with the space that separates it from the sentence, so the sentences above end
    // without one.
    return std::string(sentence) + std::string(kLight);
}

}  // namespace tarn
