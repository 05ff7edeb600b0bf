#pragma once
// What the action editor shows and writes for each kind of action, without
// the widgets: the form rows in order with their titles and fixed choices,
// the Run Shortcut rows, the Open App label, the Teams hint and the values
// that the editor's writes store.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "macros/macro_action.h"
#include "platform/app_chooser.h"

namespace tarn {

enum class ActionEditorField {
    chord,         // the shortcut editor's own rows
    mediaKey,      // picker
    app,           // the app's label and "Choose…"
    url,           // text field
    shortcut,      // picker over shortcutPickerRows
    text,          // text field, cut to kTypedTextLimit
    captureMode,   // picker
    destination,   // picker
    permission,    // the Screen Recording row, titled by itself
    screen,        // the screen picker
    teamsControl,  // picker
    teamsHint,     // a text under the Teams picker
};

struct ActionEditorRow {
    ActionEditorField field;
    std::string title;
    std::string placeholder;
    // A picker's fixed choices, in declaration order.
    std::vector<std::string> choices;

    bool operator==(const ActionEditorRow&) const = default;
};

// The pickers' choices, in declaration order.
inline constexpr ScreenshotOptions::Mode kScreenshotModes[] = {ScreenshotOptions::Mode::selection,
                                                               ScreenshotOptions::Mode::window,
                                                               ScreenshotOptions::Mode::fullScreen};
inline constexpr ScreenshotOptions::Destination kScreenshotDestinations[] = {
    ScreenshotOptions::Destination::file, ScreenshotOptions::Destination::clipboard};
inline constexpr TeamsControl kTeamsControls[] = {TeamsControl::mute, TeamsControl::camera,
                                                  TeamsControl::hand, TeamsControl::leave};

// In order; none for an unassigned action.
std::vector<ActionEditorRow> actionEditorRows(MacroAction::Kind kind);

// "Choose Shortcut" (the empty name), the current name when the catalog does
// not list it exactly (so a deleted or renamed Shortcut stays visible), then
// the catalog's names in its order.
struct ShortcutPickerRows {
    // What each row stores; its title is the name, "Choose Shortcut" for "".
    std::vector<std::string> names;
    int selected = 0;

    std::string title(size_t row) const;
    bool operator==(const ShortcutPickerRows&) const = default;
};

inline constexpr std::string_view kChooseShortcutTitle = "Choose Shortcut";

ShortcutPickerRows shortcutPickerRows(const std::string& name,
                                      const std::vector<std::string>& catalog);

// Type Text keeps this many user-perceived characters.
inline constexpr size_t kTypedTextLimit = 200;
std::string typedTextLimited(std::string_view text);

// The Open App label: the target's name, "None" while the name is empty
// (whatever the identifier).
inline constexpr std::string_view kNoAppTitle = "None";
std::string openAppTitle(const AppTarget& app);

inline constexpr std::string_view kChooseAppMessage = "Choose the app this key opens.";
// The target a finished app chooser stores: only a single chosen item, its
// identifier and name (without ".app") whole; none otherwise.
std::optional<AppTarget> chosenAppTarget(const std::vector<ChosenApp>& chosen);

// Each change of one screenshot field keeps the other.
ScreenshotOptions withMode(ScreenshotOptions options, ScreenshotOptions::Mode mode);
ScreenshotOptions withDestination(ScreenshotOptions options,
                                  ScreenshotOptions::Destination destination);

// The control's own sentence, then what the key's light means.
std::string teamsHint(TeamsControl control);

}  // namespace tarn
