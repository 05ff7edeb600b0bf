/*
 * Checks the built-in screen templates as text, as parsed screens and as commands that really run.
 * Most tests walk the catalog, parse a template's JSON with its id as the name, and look at the
 * resulting widgets, sources or findings. Nothing is shared between tests, but several pick
 * templates by position, so they depend on the order that the first test fixes. The shell test
 * runs the templates' commands on the host, so its outcome depends on the tools installed there.
 */
#include "screens/screen_template.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "screens/screen_parser.h"
#include "screens/template.h"

namespace tarn {
namespace {

using ::testing::ElementsAre;

// Each entry is joined into one string so that a mismatch shows id, name and symbol together.
// Inserting a template anywhere but in the expected place also shifts the indexes used further
// down.
TEST(ScreenTemplate, CatalogueInOrder) {
    std::vector<std::string> rows;
    for (const auto& t : ScreenTemplate::catalog())
        rows.push_back(t.id + "|" + t.name + "|" + t.symbol);
    EXPECT_THAT(rows, ElementsAre("system|System Stats|gauge.with.dots.needle.33percent",
                                  "cards|Stat Cards|rectangle.grid.2x2",
                                  "buttons|Button Grid|square.grid.3x2",
                                  "pushed|Pushed Values|arrow.down.to.line", "blank|Blank|doc"));
}

// The empty grid is Blank's text under another file name; only the
// templates that run commands, fetch or fire actions wait for approval.
TEST(ScreenTemplate, EmptyGridAndWhatEachTemplateRuns) {
    const ScreenTemplate& grid = ScreenTemplate::emptyGrid();
    EXPECT_EQ(grid.id + "|" + grid.name + "|" + grid.symbol, "screen|Empty Grid|square.grid.3x3");
    EXPECT_EQ(grid.json, ScreenTemplate::catalog().back().json);

    // The line count is the number of newline characters, which equals the lines shown because the
    // text ends with a newline. The flag says whether the parsed screen asks for any permission.
    struct RunsCase {
        const ScreenTemplate* screen;
        long lines;
        bool runsSomething;
    };
    const auto& catalog = ScreenTemplate::catalog();
    // Indexes follow the catalog order: 3 is the pushed template and 4 is Blank. The count has to
    // change along with any edit that adds or removes a line in a template.
    const RunsCase cases[] = {{&catalog[0], 26, true}, {&catalog[1], 22, true},
                              {&catalog[2], 15, true}, {&catalog[3], 16, false},
                              {&catalog[4], 6, false}, {&grid, 6, false}};
    for (const RunsCase& c : cases) {
        SCOPED_TRACE(c.screen->id);
        EXPECT_EQ(std::count(c.screen->json.begin(), c.screen->json.end(), '\n'), c.lines);
        const auto parsed =
            ScreenParser::parse(c.screen->json, c.screen->id, c.screen->id + ".json");
        ASSERT_TRUE(parsed.screen);
        EXPECT_EQ(!parsed.screen->permissions().empty(), c.runsSomething);
    }
}

// Stricter than merely parsing: a warning fails the test as well, and each finding is reported
// with its own text.
TEST(ScreenTemplate, EveryTemplateReadsWithoutAnyFinding) {
    for (const auto& t : ScreenTemplate::catalog()) {
        SCOPED_TRACE(t.id);
        const auto result = ScreenParser::parse(t.json, t.id, t.id + ".json");
        EXPECT_TRUE(result.screen);
        for (const auto& issue : result.issues) ADD_FAILURE() << issue.text();
        // The closing brace must stand alone at the start of the last line and be followed by a
        // newline.
        EXPECT_TRUE(t.json.ends_with("\n}\n"));
    }
}

// Spacing and key order count here, not just the parsed meaning. The row weights 96 + 64 + 48 add
// up to 208, the height left under a header after two gaps of 8, so they are also the pixel
// heights. The last two texts share a cell and stay apart because the second is aligned to the
// bottom.
TEST(ScreenTemplate, PushedTextByteForByte) {
    const std::string expected =
        "{\n"
        "  \"title\": \"Pushed\",\n"
        "  \"header\": \"Pushed\",\n"
        "  \"grid\": { \"cols\": 1, \"rows\": [96, 64, 48] },\n"
        "  \"sources\": {\n"
        "    \"status\": { \"push\": \"build.status\", \"expires\": 3600 },\n"
        "    \"note\":   { \"push\": \"build.note\" }\n"
        "  },\n"
        "  \"widgets\": [\n"
        "    { \"type\": \"card\", \"at\": [0, 0], \"caption\": \"STATUS\", \"value\": "
        "\"{{status}}\",\n"
        "      \"color\": [ { \"is\": \"passing\", \"color\": \"up\" }, { \"is\": \"failing\", "
        "\"color\": \"down\" } ] },\n"
        "    { \"type\": \"card\", \"at\": [0, 1], \"caption\": \"NOTE\", \"value\": \"{{note}}\", "
        "\"size\": 18, \"align\": \"left\" },\n"
        "    { \"type\": \"text\", \"at\": [0, 2], \"text\": \"tarn set build.status passing\", "
        "\"color\": \"text-dim\" },\n"
        "    { \"type\": \"text\", \"at\": [0, 2], \"valign\": \"bottom\", \"text\": \"tarn set "
        "build.note hello\", \"color\": \"text-dim\" }\n"
        "  ]\n"
        "}\n";
    EXPECT_EQ(ScreenTemplate::catalog()[3].json, expected);
}

// Requires one source per line, with the opening braces lined up one space after the longest key's
// colon. For "status" the colon is at column 12, so longest is 13 and the brace belongs at 14; the
// shorter "note" is padded to match.
TEST(ScreenTemplate, SourceBracesStandInOneColumn) {
    for (const auto& t : ScreenTemplate::catalog()) {
        SCOPED_TRACE(t.id);
        const auto start = t.json.find("  \"sources\": {\n");
        // A template without a sources block in this layout has nothing to line up.
        if (start == std::string::npos) continue;
        const auto end = t.json.find("\n  },", start);
        std::set<size_t> columns;
        size_t longest = 0;
        for (size_t at = t.json.find('\n', start) + 1; at < end; at = t.json.find('\n', at) + 1) {
            const std::string line = t.json.substr(at, t.json.find('\n', at) - at);
            columns.insert(line.find('{'));
            longest = std::max(longest, line.find(':') + 1);
        }
        EXPECT_THAT(columns, ElementsAre(longest + 1));
    }
}

// The keys that act on the desktop do so on a Linux one.
TEST(ScreenTemplate, ButtonsActAsTheDesktopExpects) {
    // Keyed by template id and button label, such as "system Lock", since the same label occurs in
    // more than one template.
    std::map<std::string, MacroAction> actions;
    for (const auto& t : ScreenTemplate::catalog()) {
        const auto screen = ScreenParser::parse(t.json, t.id, t.id + ".json").screen;
        ASSERT_TRUE(screen) << t.id;
        for (const auto& widget : screen->widgets)
            if (const auto* button = std::get_if<CustomScreen::ButtonWidget>(&widget))
                actions.emplace(t.id + " " + button->label, button->action);
    }
    const MacroAction lock =
        MacroAction::keystroke({.usage = 15, .modifiers = HIDModifiers::command()});
    EXPECT_EQ(actions.at("system Lock"), lock);
    EXPECT_EQ(actions.at("buttons Lock"), lock);
    EXPECT_EQ(actions.at("system Activity"),
              MacroAction::openApp({.appID = "gnome-system-monitor", .name = "System Monitor"}));
}

struct NameCase {
    const char* base;
    std::vector<std::string> existing;
    const char* expected;
};

// A new name collides only with the stem of a .json file, compared without regard to case, and
// numbering starts at 2. Only the last extension is removed, so "screen.json.json" has the stem
// "screen.json" and leaves "screen" free. The base keeps its own capitals, as "System-2" shows.
TEST(ScreenTemplate, UniqueNameSkipsStemsInAnyCase) {
    const NameCase cases[] = {
        {"cards", {}, "cards"},
        {"cards", {"Cards.json"}, "cards-2"},
        {"cards", {"cards.json", "cards-2.JSON"}, "cards-3"},
        {"System", {"system.json"}, "System-2"},
        {"screen", {"screen.json.json"}, "screen"},
        {"cards", {"cards.png"}, "cards"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(ScreenTemplate::uniqueName(c.base, c.existing), c.expected);
    }
}

// Runs a command through /bin/sh: its exit status and what it printed.
std::pair<int, std::string> run(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    // A status of -1 makes the caller's comparison with 0 fail when no process could be started.
    if (!pipe) return {-1, ""};
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    // pclose gives the wait status, not the bare exit code, so 0 means success but other values
    // need the wait macros to read. It also waits for the command to finish.
    return {pclose(pipe), output};
}

// What the commands print here reads on the screen as it should: a machine
// without a battery shows "AC", not "AC%".
TEST(ScreenTemplate, EveryShellCommandPrintsAValueOnThisSystem) {
    int commands = 0;
    for (const auto& t : ScreenTemplate::catalog()) {
        const auto screen = ScreenParser::parse(t.json, t.id, t.id + ".json").screen;
        ASSERT_TRUE(screen);
        Template::Values values;
        for (const auto& source : screen->sources) {
            const auto* shell = std::get_if<CustomScreen::DataSource::Shell>(&source.kind);
            if (!shell) continue;
            SCOPED_TRACE(t.id + " " + source.key + ": " + shell->command);
            const auto [status, output] = run(shell->command);
            EXPECT_EQ(status, 0);
            // This check has to accompany the next one: for empty output, find gives npos and
            // size() - 1 wraps round to the same value, so the newline check alone would pass.
            EXPECT_FALSE(output.empty() || output == "\n") << output;
            // The first newline must be the last character, so the output is exactly one line.
            EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
            // Stored without the newline, so that the texts below are rendered with the bare
            // value.
            values[source.key] = output.substr(0, output.find('\n'));
            ++commands;
        }
        for (const auto& widget : screen->widgets)
            if (const auto* text = std::get_if<CustomScreen::TextWidget>(&widget)) {
                const std::string shown = Template::render(text->text, values);
                EXPECT_EQ(shown.find("AC%"), std::string::npos) << t.id << ": " << shown;
            }
    }
    // Guards against the loop passing because it found no shell sources. The number changes
    // whenever a template gains or loses one.
    EXPECT_EQ(commands, 10);
}

}  // namespace
}  // namespace tarn
