#pragma once
// What the widget inspector decides, without a toolkit: the bindings of its
// fields over the model's current document, the starting action of each
// action kind, the "Shown" choices, the placement steppers' ranges and labels
// and the small-target warning. Every binding finds the widget again by its
// identifier; when the model has no document or the widget is gone, getting
// gives the empty value and setting does nothing. Pure.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/binding.h"
#include "base/uuid.h"
#include "editor/screen_document.h"
#include "pages/device_icon.h"

namespace tarn {

class ActionKindMemory;

class ScreenEditorModel;

namespace WidgetInspectorRules {

using Widget = ScreenDocument::Widget;
using Alignment = CustomScreen::Alignment;

inline constexpr std::string_view kDeviceLine = "On the device";
inline constexpr std::string_view kSmallTarget = "Under 60 px is a small target for a finger.";
inline constexpr std::string_view kConditionHelp =
    "Shown when the value says yes: not empty, 0, false, no, off, none or null.";
inline constexpr std::string_view kEditAsText =
    "Everything else a screen file can do is under Edit as Text, and kept as it is.";
inline constexpr double kDefaultMaximum = 100;
inline constexpr int kDefaultPoints = 12;
inline constexpr int kMinimumPoints = 4;
inline constexpr int kMaximumPoints = 24;
inline constexpr int kSmallTargetPixels = 60;

// A JSON string under the key; "" removes it. Commits with the undo name and
// the key as the coalescing name.
Binding<std::string> stringBinding(ScreenEditorModel& model, const UUID& id, std::string key,
                                   std::string undoName);
// A whole number under the key; none removes it. No coalescing.
Binding<std::optional<int>> integerBinding(ScreenEditorModel& model, const UUID& id,
                                           std::string key, std::string undoName);
// "align"; the default removes it. "Change Alignment".
Binding<Alignment> alignmentBinding(ScreenEditorModel& model, const UUID& id, Alignment fallback);
// A bar's "Full at": "max" when it is a number, else 100; 100 or less than
// or equal to 0 removes it. "Change Maximum".
Binding<double> maximumBinding(ScreenEditorModel& model, const UUID& id);
// A sparkline's "points", 12 when absent; 12 removes it. "Change Points".
Binding<int> pointsBinding(ScreenEditorModel& model, const UUID& id);
// "12 (24 nodes)": a point costs the device two nodes.
std::string pointsText(int points);

// A text's "valign" ("top", "middle", "bottom"); "top" removes it.
inline constexpr std::string_view kVerticalValues[] = {"top", "middle", "bottom"};
inline constexpr std::string_view kVerticalTitles[] = {"Top", "Middle", "Bottom"};
Binding<std::string> verticalBinding(ScreenEditorModel& model, const UUID& id);

// A button's "icon" as a device icon; a name no icon has reads as none.
// "Change Icon".
Binding<std::optional<DeviceIcon>> iconBinding(ScreenEditorModel& model, const UUID& id);

// What a kind chosen in the "Action" picker starts as.
MacroAction startingAction(MacroAction::Kind kind);
// The picker's kinds, in order: every kind but unassigned.
std::vector<MacroAction::Kind> actionKinds();
// The button's action; showing the screen "home" when it has no valid one.
MacroAction currentAction(const Widget& widget);
// The action editor's: "Edit Action", coalescing name "action".
Binding<MacroAction> actionBinding(ScreenEditorModel& model, const UUID& id);
// Another kind than the current action's writes, in place of the old one,
// what the button last had of that kind while selected (kept in `memory`),
// else the kind's starting action, "Change Action"; the same kind does nothing.
void chooseActionKind(ScreenEditorModel& model, const UUID& id, MacroAction::Kind kind,
                      ActionKindMemory& memory);

// The "Shown" picker's rows, in order.
enum class Shown { always, onlyWhile, hiddenWhile };
inline constexpr std::string_view kShownTitles[] = {"Always", "Only while", "Hidden while"};
Shown shown(const Widget& widget);
// Keeps the condition's text under the chosen key; a widget without one
// takes "{{first source}}", and stays always shown when there is no source.
// "Change Visibility".
void chooseShown(ScreenEditorModel& model, const UUID& id, Shown choice);
// The condition's text under its mode's key; "" removes the condition.
// "Change Visibility", coalescing name "condition".
Binding<std::string> conditionBinding(ScreenEditorModel& model, const UUID& id);

// The placement steppers, over the grid's column and row counts.
struct StepperRange {
    int minimum = 0;
    int maximum = 0;
    bool operator==(const StepperRange&) const = default;
};
struct PlacementRanges {
    StepperRange column, row, width, height;
    bool operator==(const PlacementRanges&) const = default;
};
PlacementRanges placementRanges(const GridCell& at, int columns, int rows);
// "Column 1", "Row 2", "Width 1 column", "Height 2 rows".
std::string columnLabel(int column);
std::string rowLabel(int row);
std::string widthLabel(int columnSpan);
std::string heightLabel(int rowSpan);
// The grid's column and row counts; 0 and 0 without a document.
std::pair<int, int> gridCounts(const ScreenEditorModel& model);

// "120 × 60 px".
std::string deviceSizeText(const ScreenRect& rect);
// Only a button under 60 px in either direction.
bool isSmallTarget(ScreenDocument::Kind kind, const ScreenRect& rect);

}  // namespace WidgetInspectorRules

}  // namespace tarn
