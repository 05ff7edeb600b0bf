/*
 * Checks single edits on the editor's model: how they join into undo steps, when they are dropped,
 * and how sources are matched, named and added. An edit brings a name for the undo menu and,
 * optionally, a key; edits in a row with the same target and key become one step, and coalescing()
 * shows the pair that is open for joining. Most tests go through the fixture's model, while the
 * last two call the naming and matching functions directly.
 */
#include <gtest/gtest.h>

#include "editor/editor_model_fixture.h"
#include "screens/template.h"

namespace tarn {
namespace {

using Selection = ScreenEditorModel::Selection;
using FieldEdits = EditorModelFixture;

// Neither card has a color, so undoing the first color edit has to remove the key again, not just
// restore a value.
constexpr std::string_view kTwoCards = R"({"title": "Demo", "grid": {"cols": 2, "rows": 1},
    "sources": {"cpu": {"builtin": "cpu", "every": 10}},
    "widgets": [{"type": "card", "at": [0, 0], "caption": "A", "value": "{{cpu}}"},
                {"type": "card", "at": [1, 0], "caption": "B", "value": "2"}]})";

// Bad JSON, or JSON that is not an object, fails the test and gives an empty object, so nothing is
// read through a null pointer.
JSONObject object(std::string_view json) {
    auto value = JSONValue::parse(json);
    EXPECT_TRUE(value && value->objectValue()) << json;
    return value && value->objectValue() ? *value->objectValue() : JSONObject();
}

TEST_F(FieldEdits, ColourChangesOfOneWidgetAreOneStep) {
    open(kTwoCards);
    const UUID a = idAt(0);
    const UUID b = idAt(1);
    model->setSelection(Selection::widget(a));
    for (const char* color : {"accent", "up", "#102030"}) model->setColor(a, color, "Change Color", "color");
    // The pair is the widget's id and the edit's key, joined by a bar. The id is the usual text
    // form of a UUID, 36 characters with its hyphens.
    EXPECT_EQ(model->coalescing(), a.uuidString() + "|color");
    EXPECT_EQ(a.uuidString().size(), 36u);
    EXPECT_EQ(*widgetAt(0).fields.value("color"), JSONValue("#102030"));
    model->setSelection(Selection::widget(b));
    model->setColor(b, "down", "Change Color", "color");
    model->setColor(b, "up", "Change Color", "color");

    EXPECT_EQ(undo->undoActionName(), "Change Color");
    // One undo takes back both colors of the second card and leaves the first card alone. The
    // second undo takes back all three colors of the first card, and then nothing is left: five
    // edits made two steps.
    undo->undo();
    EXPECT_EQ(widgetAt(1).fields.value("color"), nullptr);
    EXPECT_EQ(*widgetAt(0).fields.value("color"), JSONValue("#102030"));
    EXPECT_EQ(undo->undoActionName(), "Change Color");
    undo->undo();
    EXPECT_EQ(widgetAt(0).fields.value("color"), nullptr);
    EXPECT_FALSE(undo->canUndo());

    // Redo brings back "#102030" on the first card, so the empty color that follows has something
    // to remove.
    undo->redo();
    model->setColor(a, "", "Change Color", "color");
    EXPECT_EQ(widgetAt(0).fields.value("color"), nullptr);
}

// The widget's id is part of what is compared. If the key alone decided, these two edits would
// join and a single undo would clear both cards.
TEST_F(FieldEdits, TheSameKeyOnAnotherWidgetStartsANewStep) {
    open(kTwoCards);
    // Without a change of selection between them.
    model->setColor(idAt(0), "up", "Change Color", "color");
    model->setColor(idAt(1), "up", "Change Color", "color");
    undo->undo();
    EXPECT_EQ(*widgetAt(0).fields.value("color"), JSONValue("up"));
    EXPECT_EQ(widgetAt(1).fields.value("color"), nullptr);
}

TEST_F(FieldEdits, PageEditsCarryThePageKey) {
    open(kTwoCards);
    model->updatePage("Change Title", "title", [](ScreenDocument& d) { d.title = "One"; });
    model->updatePage("Change Title", "title", [](ScreenDocument& d) { d.title = "Two"; });
    // Edits of the page have no widget id, so "page" stands in its place.
    EXPECT_EQ(model->coalescing(), "page|title");
    // An edit without a key is a step of its own, and it clears the open pair, so nothing later
    // can join the title edits before it.
    model->updatePage("Change Background", std::nullopt,
                      [](ScreenDocument& d) { d.background = JSONValue("surface"); });
    EXPECT_EQ(model->coalescing(), std::nullopt);
    EXPECT_EQ(undo->undoActionName(), "Change Background");
    undo->undo();
    EXPECT_EQ(undo->undoActionName(), "Change Title");
    // Both title edits go back at once, straight to "Demo" and not to "One".
    undo->undo();
    EXPECT_EQ(document().title, "Demo");
}

// The caption is already "A", and the random ids belong to no widget. Neither case may add an undo
// step or show a refusal, as there is nothing to tell the user.
TEST_F(FieldEdits, EditsThatChangeNothingOrNameNoWidgetDoNothing) {
    open(kTwoCards);
    const auto before = snapshot();
    model->updateWidget(idAt(0), "Change Caption", "caption",
                        [](ScreenDocument::Widget& w) { w.setString("caption", "A"); });
    model->updateWidget(UUID::random(), "Change Caption", "caption",
                        [](ScreenDocument::Widget& w) { w.setString("caption", "X"); });
    model->setColor(UUID::random(), "up", "Change Color", "color");
    expectUnchanged(before);
    EXPECT_EQ(model->refusal(), std::nullopt);
    // Time passing must not turn the ignored edits into unsaved changes either.
    clock.advance(std::chrono::seconds(1));
    EXPECT_FALSE(model->hasUnsavedChanges());
}

TEST_F(FieldEdits, SetActionWritesTheButtonsActionValue) {
    open(R"({"grid": {"cols": 1, "rows": 1}, "widgets": [{"type": "button", "at": [0, 0], "label": "Go",
        "action": {"kind": "showScreen", "screen": "home"}, "size": 18}]})");
    model->setAction(idAt(0), MacroAction::showScreen("media"), "Edit Action", "action");
    EXPECT_EQ(undo->undoActionName(), "Edit Action");
    // The action is replaced where it stood, between "label" and "size", so the order of the
    // fields stays as it was.
    EXPECT_EQ(widgetAt(0).fields.keys(), (std::vector<std::string>{"label", "action", "size"}));
    EXPECT_EQ(*widgetAt(0).fields.value("action"),
              ScreenDocument::actionValue(MacroAction::showScreen("media")));
}

// Two sources are the same when they fetch the same thing: what they read, the field and the
// headers must agree, and a part that only one side has makes them differ. How often they fetch
// and how many decimals they show do not count, and neither does the order of the headers. A match
// returns the existing name and changes nothing, not even the existing "every".
TEST_F(FieldEdits, AddSourceReusesWhatFetchesTheSameThing) {
    struct Case {
        const char* name;
        const char* existing;    // the screen's "sources"
        const char* definition;  // added
        const char* result;      // the name returned
        bool added;
    };
    const Case cases[] = {
        {"builtin with another every", R"({"cpu": {"builtin": "cpu", "every": 10}})",
         R"({"builtin": "cpu"})", "cpu", false},
        {"decimals not compared", R"({"t": {"shell": "date", "decimals": 2}})",
         R"({"shell": "date", "every": 5})", "t", false},
        {"another builtin", R"({"cpu": {"builtin": "cpu"}})", R"({"builtin": "memory"})", "load",
         true},
        {"different headers", R"({"w": {"url": "http://h/x", "headers": {"A": "1"}}})",
         R"({"url": "http://h/x", "headers": {"A": "2"}})", "load", true},
        {"headers on one side", R"({"w": {"url": "http://h/x", "headers": {"A": "1"}}})",
         R"({"url": "http://h/x"})", "load", true},
        {"headers equal in another order", R"({"w": {"url": "http://h/x", "headers": {"A": "1", "B": "2"}}})",
         R"({"url": "http://h/x", "headers": {"B": "2", "A": "1"}})", "w", false},
        {"field on one side", R"({"w": {"url": "http://h/x"}})",
         R"({"url": "http://h/x", "field": "a.b"})", "load", true},
        {"the first match wins", R"({"a": {"push": "p"}, "b": {"push": "p"}})", R"({"push": "p"})",
         "a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens a screen of its own, so canUndo() below tells about this case alone.
        open(std::string(R"({"grid": {"cols": 1, "rows": 1}, "widgets": [], "sources": )") + c.existing + "}");
        const JSONObject before = document().sources;
        EXPECT_EQ(model->addSource(object(c.definition), "Load"), c.result);
        if (c.added) {
            JSONObject expected = before;
            // The definition is stored as given, under the name made from the suggestion "Load".
            expected.setValue(c.result, JSONValue(object(c.definition)));
            EXPECT_EQ(document().sources, expected);
            // Comparing the objects does not show their order, so this checks that the new source
            // went to the end.
            EXPECT_EQ(document().sources.keys().back(), c.result);
            EXPECT_EQ(undo->undoActionName(), "Add Value");
        } else {
            EXPECT_EQ(document().sources, before);
            EXPECT_FALSE(undo->canUndo());
        }
    }
}

TEST_F(FieldEdits, OneShellCommandIsAddedOnce) {
    open(R"({"grid": {"cols": 1, "rows": 1}, "widgets": []})");
    const JSONObject command = object(R"({"shell": "uptime | cut -c1-8", "every": 60})");
    EXPECT_EQ(model->addSource(command, "Uptime"), "uptime");
    // The suggested name is used only for a new source. A match keeps its first name, so widgets
    // that already show {{uptime}} go on working.
    EXPECT_EQ(model->addSource(command, "Something else"), "uptime");
    EXPECT_EQ(document().sources.keys(), std::vector<std::string>{"uptime"});
}

// Letters become lower case without their accents, "ß" becomes "ss", and each run of other
// characters becomes one underscore. Digits and underscores at the start are dropped, so "2nd
// value" gives "nd_value", and if nothing is left the name is "value". A taken name gets the first
// free number from 2 up: with "cpu" and "cpu3" taken the result is "cpu2".
TEST(SourceNames, AreCleanedKeysNotTaken) {
    struct Case {
        std::string suggested;
        std::set<std::string, std::less<>> taken;
        std::string name;
    };
    const Case cases[] = {
        {"CPU Load", {}, "cpu_load"},
        {"2nd value", {}, "nd_value"},
        {"__", {}, "value"},
        {"", {}, "value"},
        {"42", {}, "value"},
        {"Value", {"value", "value2"}, "value3"},
        {"__", {"value"}, "value2"},
        {"cpu", {"cpu", "cpu3"}, "cpu2"},
        {"Disk space free on the main volume", {}, "disk_space_free_on_the_m"},
        {"a.b-c d", {}, "a_b_c_d"},
        {"Temp\u00e9rature \u00c9T\u00c9", {}, "temperature_ete"},
        {"Gro\u00dfe", {}, "grosse"},
        {"Cafe\u0301", {}, "cafe"},
        {"\u6e29\u5ea6 cpu", {}, "cpu"},
        {"x\U0001F600y", {}, "x_y"},
        {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
         "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
         {}, std::string(24, 'e')},
    };
    for (const Case& c : cases) {
        // Names are cut to 24 characters after the letters are replaced: 26 times "é" gives 24
        // times "e", and the long disk name ends in the middle of "main".
        const std::string name = ScreenEditorModel::uniqueSourceName(c.suggested, c.taken);
        EXPECT_EQ(name, c.name) << c.suggested;
        // Widgets refer to a source as {{name}}, so whatever was suggested, the result must be a
        // key that templates accept.
        EXPECT_TRUE(Template::isValidKey(name)) << name;
    }
}

TEST(SourceIdentity, ListsKindKeysInAFixedOrder) {
    // "url" comes first in the input but second in the result. The fixed order lets two identities
    // be compared entry by entry, however their files were written; "every" is left out, as it
    // does not change what is fetched.
    EXPECT_EQ(ScreenEditorModel::sourceIdentity(object(R"({"url": "u", "every": 5, "builtin": "cpu"})")),
              (std::vector<std::string>{"builtin=\"cpu\"", "url=\"u\""}));
    EXPECT_TRUE(ScreenEditorModel::sourceIdentity(object(R"({"every": 5})")).empty());
    // A value that is no object stands for an object without entries.
    const JSONObject date = object(R"({"shell": "date"})");
    // The number 3 therefore has an empty identity, which differs from that of the shell command
    // and matches only another empty one.
    EXPECT_FALSE(ScreenEditorModel::sourcesMatch(JSONValue(3), ScreenEditorModel::sourceIdentity(date), date));
    EXPECT_TRUE(ScreenEditorModel::sourcesMatch(JSONValue(3), {}, JSONObject()));
}

}  // namespace
}  // namespace tarn
