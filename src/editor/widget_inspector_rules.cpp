/*
 * Connects the controls of the widget inspector to the widget being edited. Each binding is a pair
 * of functions holding the model by reference and the widget's id: the first looks the widget up
 * anew and reads from it, with a default when nothing usable is there, and the second sends an
 * edit with an undo name through updateWidget or setAction. The model must therefore outlive the
 * bindings. Several setters write nullopt for a default value, which the getter supplies again.
 * The remaining functions work out choices, ranges and labels.
 */
#include "editor/widget_inspector_rules.h"

#include <algorithm>
#include <cmath>

#include "editor/screen_editor_model.h"
#include "macros/action_kind_memory.h"
#include "macros/stored_enum.h"

namespace tarn::WidgetInspectorRules {
namespace {

const Widget* find(const ScreenEditorModel& model, const UUID& id) {
    return model.widget(id);
}

// Null when the widget is gone as well as when it lacks the key, so getters need one test for
// both. The pointer reaches into the model's widget, so use it before the model changes.
const JSONValue* field(const ScreenEditorModel& model, const UUID& id, std::string_view key) {
    const Widget* widget = find(model, id);
    return widget ? widget->fields.value(key) : nullptr;
}

}  // namespace

Binding<std::string> stringBinding(ScreenEditorModel& model, const UUID& id, std::string key,
                                   std::string undoName) {
    return {[&model, id, key] {
                const JSONValue* value = field(model, id, key);
                const std::string* text = value ? value->stringValue() : nullptr;
                return text ? *text : std::string();
            },
            [&model, id, key, undoName](std::string text) {
                // The inner function holds key and text by reference and moves text out, so
                // updateWidget has to run it before returning and no more than once.
                model.updateWidget(id, undoName, key,
                                   [&](Widget& widget) { widget.setString(key, std::move(text)); });
            }};
}

Binding<std::optional<int>> integerBinding(ScreenEditorModel& model, const UUID& id,
                                           std::string key, std::string undoName) {
    return {[&model, id, key]() -> std::optional<int> {
                const JSONValue* value = field(model, id, key);
                const auto number = value ? value->intValue() : std::nullopt;
                // Tested before the cast: 3000000000 does not fit an int and reads as no number
                // instead of a wrapped one.
                if (!number || *number < INT32_MIN || *number > INT32_MAX) return std::nullopt;
                return static_cast<int>(*number);
            },
            [&model, id, key, undoName](std::optional<int> number) {
                model.updateWidget(id, undoName, std::nullopt, [&](Widget& widget) {
                    widget.fields.setValue(
                        key, number ? std::optional(JSONValue(*number)) : std::nullopt);
                });
            }};
}

Binding<Alignment> alignmentBinding(ScreenEditorModel& model, const UUID& id, Alignment fallback) {
    return {[&model, id, fallback] {
                const Widget* widget = find(model, id);
                const auto alignment = widget ? widget->alignment() : std::nullopt;
                return alignment.value_or(fallback);
            },
            [&model, id, fallback](Alignment alignment) {
                model.updateWidget(id, "Change Alignment", std::nullopt, [&](Widget& widget) {
                    // Choosing the fallback writes nullopt instead of an alignment. Getter and
                    // setter share the captured fallback, so both agree on what a missing "align"
                    // means.
                    widget.fields.setValue("align", alignment == fallback
                                                        ? std::nullopt
                                                        : std::optional(toJSON(alignment)));
                });
            }};
}

Binding<double> maximumBinding(ScreenEditorModel& model, const UUID& id) {
    return {[&model, id] {
                const JSONValue* value = field(model, id, "max");
                const auto number = value ? value->numberValue() : std::nullopt;
                return number.value_or(kDefaultMaximum);
            },
            [&model, id](double maximum) {
                // Returns before updateWidget, so no edit is made; JSON has no form for infinity
                // or NaN.
                if (!std::isfinite(maximum)) return;
                model.updateWidget(id, "Change Maximum", std::nullopt, [&](Widget& widget) {
                    // Zero, a negative number and the default itself are all written as nullopt,
                    // so none of them is stored as a number.
                    const bool assumed = maximum == kDefaultMaximum || maximum <= 0;
                    widget.fields.setValue(
                        "max", assumed ? std::nullopt : std::optional(JSONValue(maximum)));
                });
            }};
}

Binding<int> pointsBinding(ScreenEditorModel& model, const UUID& id) {
    return {[&model, id] {
                const JSONValue* value = field(model, id, "points");
                const auto number = value ? value->intValue() : std::nullopt;
                // Clamped first, because the cast alone would change a value beyond the int range:
                // 3000000000 becomes 2147483647. integerBinding treats such a number as missing
                // instead.
                return number ? static_cast<int>(std::clamp<int64_t>(*number, INT32_MIN, INT32_MAX))
                              : kDefaultPoints;
            },
            [&model, id](int points) {
                model.updateWidget(id, "Change Points", std::nullopt, [&](Widget& widget) {
                    widget.fields.setValue("points", points == kDefaultPoints
                                                         ? std::nullopt
                                                         : std::optional(JSONValue(points)));
                });
            }};
}

std::string pointsText(int points) {
    return std::to_string(points) + " (" + std::to_string(2 * int64_t{points}) + " nodes)";
}

Binding<std::string> verticalBinding(ScreenEditorModel& model, const UUID& id) {
    return {[&model, id] {
                const JSONValue* value = field(model, id, "valign");
                const std::string* text = value ? value->stringValue() : nullptr;
                // The first of kVerticalValues is the default, both for a missing field here and
                // for the nullopt written below. Other text is returned as stored.
                return text ? *text : std::string(kVerticalValues[0]);
            },
            [&model, id](std::string value) {
                model.updateWidget(id, "Change Alignment", std::nullopt, [&](Widget& widget) {
                    widget.fields.setValue("valign", value == kVerticalValues[0]
                                                         ? std::nullopt
                                                         : std::optional(JSONValue(value)));
                });
            }};
}

Binding<std::optional<DeviceIcon>> iconBinding(ScreenEditorModel& model, const UUID& id) {
    return {[&model, id]() -> std::optional<DeviceIcon> {
                const JSONValue* value = field(model, id, "icon");
                const std::string* name = value ? value->stringValue() : nullptr;
                return name ? DeviceIcon::fromRawValue(*name) : std::nullopt;
            },
            [&model, id](std::optional<DeviceIcon> icon) {
                model.updateWidget(id, "Change Icon", std::nullopt, [&](Widget& widget) {
                    widget.setString(
                        "icon", icon ? std::optional(std::string(icon->rawValue())) : std::nullopt);
                });
            }};
}

MacroAction startingAction(MacroAction::Kind kind) {
    return MacroAction::starting(kind);
}

std::vector<MacroAction::Kind> actionKinds() {
    std::vector<MacroAction::Kind> kinds;
    // Walking the stored texts gives the kinds in that table's order. unassigned is left out, so
    // it is not offered as a choice.
    for (std::string_view raw : StoredTexts<MacroAction::Kind>::texts) {
        const auto kind = fromRawValue<MacroAction::Kind>(raw);
        if (kind && *kind != MacroAction::Kind::unassigned) kinds.push_back(*kind);
    }
    return kinds;
}

MacroAction currentAction(const Widget& widget) {
    auto action = widget.action();
    // A widget without an action is presented as showing the screen "home"; asking for it stores
    // nothing.
    return action ? std::move(*action) : MacroAction::showScreen("home");
}

Binding<MacroAction> actionBinding(ScreenEditorModel& model, const UUID& id) {
    return {
        [&model, id] {
            const Widget* widget = find(model, id);
            return widget ? currentAction(*widget) : MacroAction::showScreen("home");
        },
        [&model, id](MacroAction action) { model.setAction(id, action, "Edit Action", "action"); }};
}

void chooseActionKind(ScreenEditorModel& model, const UUID& id, MacroAction::Kind kind,
                      ActionKindMemory& memory) {
    const Widget* widget = find(model, id);
    if (!widget) return;
    // A copy, so it does not depend on the widget pointer once setAction changes the model.
    // Choosing the kind already set returns without an edit.
    const MacroAction current = currentAction(*widget);
    if (current.kind() == kind) return;
    model.setAction(id, memory.choose(current, kind), "Change Action", std::nullopt);
}

Shown shown(const Widget& widget) {
    const auto visibility = widget.visibility();
    if (!visibility) return Shown::always;
    return visibility->hides ? Shown::hiddenWhile : Shown::onlyWhile;
}

void chooseShown(ScreenEditorModel& model, const UUID& id, Shown choice) {
    const auto& document = model.document();
    const Widget* widget = find(model, id);
    if (!document || !widget) return;
    std::optional<std::string> condition;
    if (choice != Shown::always) {
        // Switching between the two conditional choices keeps the condition. Coming from always,
        // it starts with the first source, for example "{{cpu}}", or empty when the document has
        // none. For always it stays nullopt.
        if (const auto visibility = widget->visibility()) {
            condition = visibility->condition;
        } else {
            const auto names = document->sources.keys();
            condition = names.empty() ? std::string() : "{{" + names.front() + "}}";
        }
    }
    model.updateWidget(id, "Change Visibility", std::nullopt, [&](Widget& changed) {
        changed.setVisibility(choice == Shown::hiddenWhile, condition);
    });
}

Binding<std::string> conditionBinding(ScreenEditorModel& model, const UUID& id) {
    return {[&model, id] {
                const Widget* widget = find(model, id);
                const auto visibility = widget ? widget->visibility() : std::nullopt;
                return visibility ? visibility->condition : std::string();
            },
            [&model, id](std::string text) {
                model.updateWidget(id, "Change Visibility", "condition", [&](Widget& widget) {
                    // The mode is read from the widget inside the edit, so changing the text keeps
                    // hiddenWhile; a widget with no visibility yet gets onlyWhile's setting.
                    widget.setVisibility(shown(widget) == Shown::hiddenWhile, text);
                });
            }};
}

// Gives the bounds for start column, start row, width and height, each worked out with the cell's
// other values unchanged. With 12 columns, a cell at column 3 with span 4 may start at 0 to 8 and
// be 1 to 9 wide. The max calls keep an upper bound from falling below its lower one when the cell
// does not fit the grid.
PlacementRanges placementRanges(const GridCell& at, int columns, int rows) {
    return {
        {0, std::max(0, columns - at.columnSpan)},
        {0, std::max(0, rows - at.rowSpan)},
        {1, std::max(1, columns - at.column)},
        {1, std::max(1, rows - at.row)},
    };
}

std::string columnLabel(int column) {
    // Columns count from 0 in the cell and from 1 in the label; the 64-bit sum cannot overflow at
    // the largest int.
    return "Column " + std::to_string(int64_t{column} + 1);
}

std::string rowLabel(int row) {
    return "Row " + std::to_string(int64_t{row} + 1);
}

std::string widthLabel(int columnSpan) {
    return "Width " + std::to_string(columnSpan) + (columnSpan == 1 ? " column" : " columns");
}

std::string heightLabel(int rowSpan) {
    return "Height " + std::to_string(rowSpan) + (rowSpan == 1 ? " row" : " rows");
}

std::pair<int, int> gridCounts(const ScreenEditorModel& model) {
    const auto& document = model.document();
    if (!document) return {0, 0};
    auto count = [](const ScreenDocument::GridSpec::Tracks& tracks) {
        return static_cast<int>(std::clamp<int64_t>(tracks.trackCount(), 0, INT32_MAX));
    };
    return {count(document->grid.columns), count(document->grid.rows)};
}

std::string deviceSizeText(const ScreenRect& rect) {
    return std::to_string(rect.w) + " \u00D7 " + std::to_string(rect.h) + " px";
}

bool isSmallTarget(ScreenDocument::Kind kind, const ScreenRect& rect) {
    // Only buttons are judged, and one short side is enough; a side of exactly kSmallTargetPixels
    // does not count as small.
    return kind == ScreenDocument::Kind::button &&
           (rect.w < kSmallTargetPixels || rect.h < kSmallTargetPixels);
}

}  // namespace tarn::WidgetInspectorRules
