// The widget inspector's bindings and choices through a real editor model.
#include "editor/widget_inspector_rules.h"

#include <gtest/gtest.h>

#include "editor/editor_model_fixture.h"
#include "macros/action_kind_memory.h"

namespace tarn {
namespace {

namespace R = WidgetInspectorRules;
using Alignment = CustomScreen::Alignment;
using ActionKind = MacroAction::Kind;

// A text, a card, a bar, a sparkline and two buttons, with the sources cpu
// and disk in that order.
constexpr std::string_view kScreen = R"({"grid": {"cols": 3, "rows": 2},
  "sources": {"cpu": {"builtin": "cpu"}, "disk": {"builtin": "disk"}},
  "widgets": [
    {"type": "text", "at": [0, 0], "text": "Hi"},
    {"type": "card", "at": [1, 0], "value": "1", "caption": "Load"},
    {"type": "bar", "at": [2, 0], "value": "{{cpu}}"},
    {"type": "sparkline", "at": [0, 1], "value": "{{cpu}}"},
    {"type": "button", "at": [1, 1], "label": "Go", "action": {"kind": "openURL", "url": "https://a.example"}},
    {"type": "button", "at": [2, 1], "label": "Bad", "action": {"kind": "showScreen", "screen": "x"}}]})";

// These values are positions in kScreen's widgets array, so the two must keep the same order;
// badButton is 5, the sixth entry. The enum is unscoped so that a name passes straight to idAt and
// widgetAt as a size_t.
enum Index : size_t { text, card, bar, sparkline, button, badButton };

// SetUp opens kScreen afresh before each test, so no test sees another's edits. The helpers read
// what the document stores rather than what a binding reports, which lets a test tell a default
// that is merely shown from one that was written.
struct WidgetInspectorRulesTest : EditorModelFixture {
    void SetUp() override { open(kScreen); }
    const JSONValue* fieldOf(size_t index, std::string_view key) const {
        return widgetAt(index).fields.value(key);
    }
    // Serializing keeps JSON's quotes, so a stored string reads as "right" with them and a number
    // as 80 without. The marker for a missing key has no quotes and therefore cannot be mistaken
    // for a stored string.
    std::string stringOf(size_t index, std::string_view key) const {
        const JSONValue* value = fieldOf(index, key);
        return value ? value->compactSerialized() : "<absent>";
    }
};

TEST_F(WidgetInspectorRulesTest, AlignmentDefaultsDependOnTheKindAndTheDefaultIsNotWritten) {
    struct Step {
        size_t widget;
        Alignment fallback;
        std::optional<Alignment> choose;  // none: only read
        Alignment shown;
        std::string align;
    };
    // The rows run in order on one document, and each starts from what the row before left. The
    // text goes from no key, through a choice of left that still writes none, to "right", and then
    // back to left, which must delete the key again. The card repeats this with right as its
    // default, so the same Alignment::right is written for a text and removed for a card.
    const Step steps[] = {
        {text, Alignment::left, std::nullopt, Alignment::left, "<absent>"},
        {text, Alignment::left, Alignment::left, Alignment::left, "<absent>"},
        {text, Alignment::left, Alignment::right, Alignment::right, R"("right")"},
        {text, Alignment::left, Alignment::left, Alignment::left, "<absent>"},
        {card, Alignment::right, std::nullopt, Alignment::right, "<absent>"},
        {card, Alignment::right, Alignment::center, Alignment::center, R"("center")"},
        {card, Alignment::right, Alignment::right, Alignment::right, "<absent>"},
    };
    for (const Step& step : steps) {
        auto binding = R::alignmentBinding(*model, idAt(step.widget), step.fallback);
        if (step.choose) binding.set(*step.choose);
        EXPECT_EQ(binding.get(), step.shown) << step.widget;
        EXPECT_EQ(stringOf(step.widget, "align"), step.align) << step.widget;
    }
    EXPECT_EQ(undo->undoActionName(), "Change Alignment");
}

TEST_F(WidgetInspectorRulesTest, ChoosingTheDefaultAlignmentOfAnUntouchedWidgetChangesNothing) {
    const auto before = snapshot();
    R::alignmentBinding(*model, idAt(text), Alignment::left).set(Alignment::left);
    expectUnchanged(before);
}

TEST_F(WidgetInspectorRulesTest, VerticalTopRemovesTheKey) {
    auto valign = R::verticalBinding(*model, idAt(text));
    EXPECT_EQ(valign.get(), "top");
    valign.set("middle");
    EXPECT_EQ(stringOf(text, "valign"), R"("middle")");
    EXPECT_EQ(undo->undoActionName(), "Change Alignment");
    valign.set("bottom");
    valign.set("top");
    EXPECT_EQ(stringOf(text, "valign"), "<absent>");
    EXPECT_EQ(undo->undoActionName(), "Change Alignment");
    // One undo takes back only the step from bottom to top. The same binding then reads bottom, so
    // it looks the value up in the model and keeps no copy of what was last set.
    undo->undo();
    EXPECT_EQ(valign.get(), "bottom");  // each choice is a step of its own
}

TEST_F(WidgetInspectorRulesTest, FullAtWritesOnlyAMaximumTheBarDoesNotAssume) {
    auto maximum = R::maximumBinding(*model, idAt(bar));
    EXPECT_EQ(maximum.get(), 100);
    struct Case {
        double typed;
        std::string max;
    };
    // A value equal to the assumed 100, or one that is not above zero, leaves no key, and the
    // binding then reads 100 again. Each such row follows one that wrote a number, so it also
    // proves removal: 80 is stored, then 100 deletes it; 12.5 is stored, then 0 deletes it.
    const Case cases[] = {{80, "80"},      {100, "<absent>"}, {12.5, "12.5"},
                          {0, "<absent>"}, {250, "250"},      {-5, "<absent>"}};
    for (const Case& c : cases) {
        maximum.set(c.typed);
        EXPECT_EQ(stringOf(bar, "max"), c.max) << c.typed;
        EXPECT_EQ(maximum.get(), c.max == "<absent>" ? 100 : c.typed) << c.typed;
    }
    EXPECT_EQ(undo->undoActionName(), "Change Maximum");
}

TEST_F(WidgetInspectorRulesTest, PointsAreTwelveUnlessWrittenAndTwelveRemovesThem) {
    auto points = R::pointsBinding(*model, idAt(sparkline));
    EXPECT_EQ(points.get(), 12);
    EXPECT_EQ(R::pointsText(points.get()), "12 (24 nodes)");
    points.set(4);
    EXPECT_EQ(stringOf(sparkline, "points"), "4");
    EXPECT_EQ(R::pointsText(points.get()), "4 (8 nodes)");
    EXPECT_EQ(undo->undoActionName(), "Change Points");
    points.set(12);
    EXPECT_EQ(stringOf(sparkline, "points"), "<absent>");
}

TEST_F(WidgetInspectorRulesTest, SizeIsAWholeNumberAndNoneRemovesIt) {
    auto size = R::integerBinding(*model, idAt(card), "size", "Change Size");
    EXPECT_EQ(size.get(), std::nullopt);
    size.set(24);
    EXPECT_EQ(stringOf(card, "size"), "24");
    EXPECT_EQ(size.get(), 24);
    EXPECT_EQ(undo->undoActionName(), "Change Size");
    size.set(std::nullopt);
    EXPECT_EQ(stringOf(card, "size"), "<absent>");
}

TEST_F(WidgetInspectorRulesTest, TypedTextsCoalescePerFieldAndAnEmptyTextRemovesTheKey) {
    auto caption = R::stringBinding(*model, idAt(card), "caption", "Change Caption");
    caption.set("L");
    caption.set("Lo");
    caption.set("Low");
    EXPECT_EQ(caption.get(), "Low");
    EXPECT_EQ(undo->undoActionName(), "Change Caption");
    undo->undo();
    EXPECT_EQ(caption.get(), "Load");  // the three keystrokes were one step

    // Writing value between two caption edits ends the run of keystrokes that would otherwise
    // merge. The undo below therefore takes back only the emptied caption, from absent to "Load",
    // and leaves value at "2".
    R::stringBinding(*model, idAt(card), "value", "Change Value").set("2");
    caption.set("");
    EXPECT_EQ(stringOf(card, "caption"), "<absent>");
    undo->undo();
    EXPECT_EQ(caption.get(), "Load");  // another field's key began a new step
    EXPECT_EQ(stringOf(card, "value"), R"("2")");
}

TEST_F(WidgetInspectorRulesTest, ShownMovesTheConditionBetweenItsKeys) {
    const UUID id = idAt(card);
    EXPECT_EQ(R::shown(widgetAt(card)), R::Shown::always);
    // The card has no condition yet, so one is built from the first source in the document, cpu,
    // as {{cpu}}.
    R::chooseShown(*model, id, R::Shown::hiddenWhile);
    EXPECT_EQ(stringOf(card, "hidden"), R"("{{cpu}}")");
    EXPECT_EQ(R::shown(widgetAt(card)), R::Shown::hiddenWhile);
    EXPECT_EQ(undo->undoActionName(), "Change Visibility");

    R::chooseShown(*model, id, R::Shown::onlyWhile);
    EXPECT_EQ(stringOf(card, "hidden"), "<absent>");
    EXPECT_EQ(stringOf(card, "visible"), R"("{{cpu}}")");
    // The condition is taken out of hidden and added under visible, which puts the new key behind
    // the card's others. After this choice only one of the two keys is left.
    EXPECT_EQ(widgetAt(card).fields.keys().back(), "visible");

    R::chooseShown(*model, id, R::Shown::always);
    EXPECT_EQ(stringOf(card, "visible"), "<absent>");
    EXPECT_EQ(stringOf(card, "hidden"), "<absent>");
}

TEST_F(WidgetInspectorRulesTest, EditingTheConditionKeepsItsModeAndEmptyingItRemovesIt) {
    const UUID id = idAt(card);
    R::chooseShown(*model, id, R::Shown::hiddenWhile);
    auto condition = R::conditionBinding(*model, id);
    // conditionBinding is not told which key to use; the text lands in hidden because that is the
    // key the card has now.
    condition.set("{{disk}}");
    condition.set("{{disk}} x");
    EXPECT_EQ(stringOf(card, "hidden"), R"("{{disk}} x")");
    EXPECT_EQ(undo->undoActionName(), "Change Visibility");
    // Starting the condition and typing into it share the name Change Visibility, yet they stay
    // separate steps: one undo goes back to {{cpu}}, not to a card without a condition.
    undo->undo();
    EXPECT_EQ(condition.get(), "{{cpu}}");  // typing was one step
    condition.set("");
    EXPECT_EQ(R::shown(widgetAt(card)), R::Shown::always);
}

TEST_F(WidgetInspectorRulesTest, WithoutSourcesAConditionCannotBeStarted) {
    open(
        R"({"grid": {"cols": 1, "rows": 1}, "widgets": [{"type": "card", "at": [0, 0], "value": "1"}]})");
    const auto before = snapshot();
    // A new condition takes its text from the first source, and this screen has none, so the
    // choice is ignored and the card stays always shown.
    R::chooseShown(*model, idAt(0), R::Shown::onlyWhile);
    EXPECT_EQ(R::shown(widgetAt(0)), R::Shown::always);
    expectUnchanged(before);
}

TEST_F(WidgetInspectorRulesTest, StartingActionsOfEachKind) {
    struct Case {
        ActionKind kind;
        std::string value;  // as the button stores it
    };
    // The order of the rows matters too: the kinds are collected from them and compared with
    // actionKinds at the end, so a new kind needs a row at the place where that list has it. The
    // values are compared as text, so the order of keys within an object counts as well.
    const Case cases[] = {
        {ActionKind::keystroke, R"({"kind":"keystroke","key":"a"})"},
        {ActionKind::media, R"({"kind":"media","usage":205})"},
        {ActionKind::openApp, R"({"kind":"openApp","bundleID":"","name":""})"},
        {ActionKind::openURL, R"({"kind":"openURL","url":"https://"})"},
        {ActionKind::runShortcut, R"({"kind":"runShortcut","shortcut":""})"},
        {ActionKind::typeText, R"({"kind":"typeText","text":""})"},
        {ActionKind::screenshot, R"({"kind":"screenshot","destination":"file","mode":"selection"})"},
        {ActionKind::showScreen, R"({"kind":"showScreen","screen":""})"},
        {ActionKind::teams, R"({"kind":"teams","control":"mute"})"},
    };
    std::vector<ActionKind> kinds;
    for (const Case& c : cases) {
        kinds.push_back(c.kind);
        EXPECT_EQ(R::startingAction(c.kind).kind(), c.kind);
        EXPECT_EQ(ScreenDocument::actionValue(R::startingAction(c.kind)).compactSerialized(),
                  c.value)
            << title(c.kind);
    }
    EXPECT_EQ(R::actionKinds(), kinds);
}

TEST_F(WidgetInspectorRulesTest, AnInvalidActionShowsTheHomeScreenAndWritesNothingUntilEdited) {
    const UUID id = idAt(badButton);
    // A file with such an action does not open; an edit as text leaves it so.
    model->updateWidget(id, "Break", std::nullopt, [](ScreenDocument::Widget& widget) {
        widget.fields.setValue("action", JSONValue(JSONObject{{"kind", "nonsense"}}));
    });
    auto action = R::actionBinding(*model, id);
    EXPECT_EQ(action.get(), MacroAction::showScreen("home"));
    const auto before = snapshot();
    ActionKindMemory memory;
    // The binding already shows a showScreen action as its fallback, so choosing that kind counts
    // as no change. The stored nonsense stays until set is called with a real edit.
    R::chooseActionKind(*model, id, ActionKind::showScreen, memory);
    expectUnchanged(before);

    action.set(MacroAction::showScreen("home2"));
    EXPECT_EQ(stringOf(badButton, "action"), R"({"kind":"showScreen","screen":"home2"})");
    EXPECT_EQ(undo->undoActionName(), "Edit Action");
}

TEST_F(WidgetInspectorRulesTest, ChoosingAnotherKindReplacesTheActionInPlaceOnce) {
    const UUID id = idAt(button);
    const std::string first = stringOf(button, "action");
    ActionKindMemory memory;
    R::chooseActionKind(*model, id, ActionKind::typeText, memory);
    EXPECT_EQ(stringOf(button, "action"), R"({"kind":"typeText","text":""})");
    EXPECT_EQ(widgetAt(button).fields.keys(), (std::vector<std::string>{"label", "action"}));
    EXPECT_EQ(undo->undoActionName(), "Change Action");
    // The action binding is not given the memory, so hello can only be remembered when the next
    // chooseActionKind leaves typeText.
    R::actionBinding(*model, id).set(MacroAction::typeText("hello"));
    R::chooseActionKind(*model, id, ActionKind::teams, memory);
    EXPECT_EQ(stringOf(button, "action"), R"({"kind":"teams","control":"mute"})");

    const auto before = snapshot();
    R::chooseActionKind(*model, id, ActionKind::teams, memory);
    expectUnchanged(before);

    // Passing back over a kind gives back what the button had of it.
    R::chooseActionKind(*model, id, ActionKind::typeText, memory);
    EXPECT_EQ(stringOf(button, "action"), R"({"kind":"typeText","text":"hello"})");
    R::chooseActionKind(*model, id, ActionKind::openURL, memory);
    EXPECT_EQ(stringOf(button, "action"), first);
}

TEST_F(WidgetInspectorRulesTest, IconIsADeviceIconByItsRawName) {
    const UUID id = idAt(button);
    auto icon = R::iconBinding(*model, id);
    EXPECT_EQ(icon.get(), std::nullopt);
    const DeviceIcon some = DeviceIcon::allCases()[3];
    icon.set(some);
    EXPECT_EQ(stringOf(button, "icon"), JSONValue::quoted(some.rawValue()));
    EXPECT_EQ(icon.get(), some);
    EXPECT_EQ(undo->undoActionName(), "Change Icon");
    icon.set(std::nullopt);
    EXPECT_EQ(stringOf(button, "icon"), "<absent>");

    R::stringBinding(*model, id, "icon", "x").set("no such icon");
    EXPECT_EQ(icon.get(), std::nullopt);
}

TEST_F(WidgetInspectorRulesTest, AGoneWidgetReadsEmptyAndTakesNoEdit) {
    const UUID id = idAt(card);
    // The id is taken first and the snapshot after the deletion, so only the edits that follow are
    // compared. The bindings and choices look their widget up by id and, finding none, change
    // nothing.
    model->deleteWidget(id);
    const auto before = snapshot();
    R::stringBinding(*model, id, "caption", "Change Caption").set("x");
    R::maximumBinding(*model, id).set(50);
    R::chooseShown(*model, id, R::Shown::onlyWhile);
    ActionKindMemory memory;
    R::chooseActionKind(*model, id, ActionKind::teams, memory);
    expectUnchanged(before);
    EXPECT_EQ(R::stringBinding(*model, id, "caption", "Change Caption").get(), "");
}

TEST(WidgetInspectorPlacement, RangesFollowTheGridAndTheSpans) {
    struct Case {
        GridCell at;
        int columns, rows;
        R::PlacementRanges ranges;
    };
    // The ranges are column, row, width and height, in that order. The start may move as far as
    // the span allows, and the span may grow as far as the start allows. In a 3 by 2 grid, a
    // widget 2 wide at column 0 can start at 0 to 3 - 2 = 1 and be 1 to 3 wide; at column 2 only
    // width 1 is left. An empty grid still gives 0 for the start and 1 for the span.
    const Case cases[] = {
        {{0, 0, 2, 1}, 3, 2, {{0, 1}, {0, 1}, {1, 3}, {1, 2}}},
        {{2, 0, 1, 1}, 3, 2, {{0, 2}, {0, 1}, {1, 1}, {1, 2}}},
        {{0, 1, 3, 1}, 3, 2, {{0, 0}, {0, 1}, {1, 3}, {1, 1}}},
        {{0, 0, 1, 1}, 0, 0, {{0, 0}, {0, 0}, {1, 1}, {1, 1}}},  // no document
    };
    for (const Case& c : cases)
        EXPECT_EQ(R::placementRanges(c.at, c.columns, c.rows), c.ranges)
            << c.at.column << "," << c.at.row;
}

TEST(WidgetInspectorPlacement, LabelsAndDeviceLine) {
    EXPECT_EQ(R::columnLabel(0), "Column 1");
    EXPECT_EQ(R::rowLabel(2), "Row 3");
    EXPECT_EQ(R::widthLabel(1), "Width 1 column");
    EXPECT_EQ(R::widthLabel(2), "Width 2 columns");
    EXPECT_EQ(R::heightLabel(1), "Height 1 row");
    EXPECT_EQ(R::heightLabel(3), "Height 3 rows");
    EXPECT_EQ(R::deviceSizeText({8, 36, 1464, 59}), "1464 \u00D7 59 px");

    using WK = ScreenDocument::Kind;
    struct Case {
        WK kind;
        int w, h;
        bool small;
    };
    // Only a button can be a small target here, and one side below 60 is enough: 100x59 and 59x100
    // are small, 60x60 is not. The other kinds are not small even at 40x40.
    const Case cases[] = {{WK::button, 100, 59, true},   {WK::button, 59, 100, true},
                          {WK::button, 60, 60, false},   {WK::card, 40, 40, false},
                          {WK::text, 40, 40, false},     {WK::bar, 40, 40, false},
                          {WK::sparkline, 40, 40, false}};
    for (const Case& c : cases)
        EXPECT_EQ(R::isSmallTarget(c.kind, {0, 0, c.w, c.h}), c.small) << c.w << "x" << c.h;
}

}  // namespace
}  // namespace tarn
