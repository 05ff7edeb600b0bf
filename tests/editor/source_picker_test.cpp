/*
 * Covers choosing a data source for a widget: describing a definition, reading the form's text
 * fields, adding a source to the screen and trying one out. In the picker tests openPicker() must
 * run first, because it loads the screen and builds the picker on that model. A pick of a new
 * source then changes the document's sources and hands a {{key}} to the callback, which collects
 * it in inserted. Trials go through SourceTries to fake processes and a fake HTTP client, and
 * their results land in a shared TryState.
 */
#include "editor/source_picker.h"

#include <gtest/gtest.h>

#include "base/json_value.h"
#include "editor/editor_model_fixture.h"
#include "screens/custom_screen.h"
#include "screens/screen_data_fetcher.h"
#include "support/fake_builtin_reader.h"
#include "support/fake_http_client.h"
#include "support/fake_process_runner.h"

namespace tarn {
namespace {

// Bad test JSON is reported and replaced by a default value, so the result is not dereferenced
// when parsing failed.
JSONValue json(std::string_view text) {
    auto value = JSONValue::parse(text);
    EXPECT_TRUE(value.ok()) << text;
    return value.ok() ? *value : JSONValue();
}

TEST(SourceDescription, ByTheFirstKindThatIsAString) {
    struct Case {
        const char* definition;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"shell": "uptime | cut -c1-8"})", "Runs uptime | cut -c1-8"},
        {R"({"url": "https://api.example.org:8443/v1/x?q=1#f"})", "Fetches api.example.org"},
        {R"({"url": "not a url"})", "Fetches not a url"},
        {R"({"url": "file:///tmp/x"})", "Fetches file:///tmp/x"},
        {R"({"shell": 3, "push": "cpu"})", "Pushed as cpu"},
        {R"({"builtin": "battery", "every": 5})", "Built-in battery"},
        {R"({"every": 5})", ""},
        {R"(["shell", "x"])", ""},
        {R"("Runs x")", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(sourceDescription(json(c.definition)), c.expected) << c.definition;
}

// Space around the number is ignored, but nothing may be left over: "12s" and "1,5" give no
// interval rather than 12 or 1. Values under one second, infinity and NaN are refused too.
TEST(SourcePickerRules, IntervalReadsTheWholeTrimmedNumberOfAtLeastOne) {
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    const Case cases[] = {
        {"30", 30}, {" 45 ", 45}, {"\t2.5", 2.5}, {"1e2", 100}, {"1", 1},
        {"0.5", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt}, {"12s", std::nullopt},
        {"1,5", std::nullopt}, {"-3", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(SourcePicker::interval(c.text), c.seconds) << c.text;
}

TEST(SourcePickerRules, SuggestedNames) {
    // The label before the last one names the source, so api.weather.example gives "weather". A
    // host with a single label, or text with no host, falls back to "web", and a trailing dot on
    // the host is not counted as a label.
    EXPECT_EQ(SourcePicker::webName("https://api.weather.example/status"), "weather");
    EXPECT_EQ(SourcePicker::webName("http://localhost:8080/x"), "web");
    EXPECT_EQ(SourcePicker::webName("http://example.com./x"), "example");
    EXPECT_EQ(SourcePicker::webName("nonsense"), "web");
    // The name is the last path part of the first word. For "/ x" that part is empty, so the
    // fallback "command" is used, as it is for an empty line.
    EXPECT_EQ(SourcePicker::commandName("/usr/local/bin/istats cpu temp"), "istats");
    EXPECT_EQ(SourcePicker::commandName("  echo 42"), "echo");
    EXPECT_EQ(SourcePicker::commandName("/ x"), "command");
    EXPECT_EQ(SourcePicker::commandName(""), "command");
    // The part after the last dot is used. ".." has nothing between or after its dots, so the text
    // is kept whole instead of giving an empty name.
    EXPECT_EQ(SourcePicker::pushedName("build.status"), "status");
    EXPECT_EQ(SourcePicker::pushedName("deploy"), "deploy");
    EXPECT_EQ(SourcePicker::pushedName(".."), "..");
    EXPECT_EQ(SourcePicker::pushCommandLine("build.status"), "tarn set build.status <value>");
    EXPECT_EQ(SourcePicker::pushCommandLine(""), "tarn set <name> <value>");
}

// An address passes with an http or https scheme in either case and a host. Space around it is
// trimmed, but a space inside the host fails.
TEST(SourcePickerRules, AddressCheck) {
    struct Case {
        const char* address;
        bool passes;
    };
    const Case cases[] = {
        {"https://example.com/status", true}, {"  HTTP://example.com\t", true},
        {"ftp://example.com/file", false},    {"http:///path", false},
        {"example.com/status", false},        {"http://exa mple.com", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(WebTab::resolvedURL(c.address).has_value(), c.passes) << c.address;
}

TEST(SourcePickerRules, HeaderLines) {
    using Map = std::map<std::string, std::string>;
    // The first colon after the name ends it, so "10:20" survives as a value. ": leading" has just
    // one piece left once its colon is dropped, and is skipped like the line without a colon.
    EXPECT_EQ(WebTab::headerFields("X-Range: 10:20\nAccept-Language: en\nno colon here\n: leading\n"),
              (Map{{"Accept-Language", "en"}, {"X-Range", "10:20"}}));
    // CRLF and the Unicode line separator U+2028 both end a line. The name A comes twice and the
    // later value wins; the tab and the space around b are trimmed.
    EXPECT_EQ(WebTab::headerFields("A: 1\r\n\r\nA: 2\u2028B:\tb "), (Map{{"A", "2"}, {"B", "b"}}));
    // Colons before the name make no piece; colons after it stay in the value.
    EXPECT_EQ(WebTab::headerFields("::Name: v\nC::d\nE:"), (Map{{"C", ":d"}, {"Name", "v"}}));
    EXPECT_TRUE(WebTab::headerFields("").empty());
}

// The picker's callback writes to inserted through this, and inserted is declared first so that it
// is destroyed after the picker.
struct SourcePickerTest : EditorModelFixture {
    std::vector<std::string> inserted;
    std::unique_ptr<SourcePicker> picker;

    void openPicker(std::string_view screen) {
        open(screen);
        picker = std::make_unique<SourcePicker>(*model, [this](const std::string& text) {
            inserted.push_back(text);
        });
    }
    // Serialized in document order, so a comparison catches a changed order of sources as well as
    // changed content.
    std::string sources() const { return JSONValue(document().sources).compactSerialized(); }
};

// Chosen for its keys: weather is used both bare and with a path, and my.data has a dot in the
// source name itself.
constexpr std::string_view kWeather = R"({"grid": {"cols": 2, "rows": 2},
    "sources": {"weather": {"url": "https://api.weather.example/now"}, "load": {"shell": "uptime"},
                "my.data": {"push": "data"}},
    "widgets": [{"type": "card", "at": [0, 0], "caption": "A", "value": "{{weather.temp}} {{my.data.x}}"},
                {"type": "card", "at": [1, 0], "caption": "B", "value": "{{load}} {{weather}}"}]})";

// The sources come first in file order, then the keys that widgets use and that are not yet
// listed, sorted: my.data.x precedes weather.temp although the widget names it second.
// weather.temp takes its description from the source weather, while the dotted my.data rows have
// an empty one.
TEST_F(SourcePickerTest, ThisScreenListsSourcesThenOtherKeys) {
    openPicker(kWeather);
    std::vector<std::string> rows;
    for (const auto& row : picker->existingRows()) rows.push_back(row.title + " = " + row.detail);
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "{{weather}} = Fetches api.weather.example",
                        "{{load}} = Runs uptime",
                        "{{my.data}} = ",
                        "{{my.data.x}} = ",
                        "{{weather.temp}} = Fetches api.weather.example",
                    }));
    const std::string before = sources();
    // An interval is set on purpose: picking a key that exists must insert its text and leave the
    // source's definition alone.
    picker->every = "30";
    picker->pickExisting("weather.temp");
    EXPECT_EQ(inserted, std::vector<std::string>{"{{weather.temp}}"});
    EXPECT_EQ(sources(), before);
}

TEST_F(SourcePickerTest, ThisScreenIsEmptyWithoutSourcesOrKeys) {
    openPicker(R"({"grid": {"cols": 1, "rows": 1}, "widgets": []})");
    EXPECT_TRUE(picker->existingRows().empty());
}

// The interval and decimals are read from the picker at the moment of each pick, so the fields are
// changed between picks and the final JSON shows which values each source got.
TEST_F(SourcePickerTest, DefinitionsCarryTheIntervalAndDecimalsInOrder) {
    openPicker(R"({"grid": {"cols": 1, "rows": 1}, "widgets": []})");
    picker->every = "30";
    picker->decimals = 1;
    picker->pickBuiltin(BuiltinSource::cpu, std::nullopt);
    // 0.5 is below the minimum and "abc" below is no number. Both leave "every" out of the
    // definition, and the pick still goes through.
    picker->every = "0.5";
    picker->decimals.reset();
    picker->pickBuiltin(BuiltinSource::battery, "charging");
    picker->every = "abc";
    picker->pickCommand("  /usr/bin/printf hi\t", std::nullopt);
    picker->every = " 45 ";
    picker->tab = SourcePicker::Tab::pushed;
    picker->pickPushed("build.status");
    picker->every = "";
    // The path "a.c.2" goes into the inserted key, {{weather.a.c.2}}, and not into the definition.
    // The address is stored trimmed.
    picker->pickWeb(" https://api.weather.example/now ",
                    WebTab::headerFields("X-Range: 10:20\nAccept-Language: en"), "a.c.2");
    // The address check rejects ftp, so this pick must leave no trace in either the sources or the
    // inserted keys.
    picker->pickWeb("ftp://example.com/x", {}, std::nullopt);

    EXPECT_EQ(sources(),
              R"({"cpu":{"builtin":"cpu","every":30,"decimals":1},)"
              R"("battery":{"builtin":"battery"},"printf":{"shell":"/usr/bin/printf hi"},)"
              R"("status":{"push":"build.status","every":45},)"
              R"("weather":{"url":"https://api.weather.example/now",)"
              R"("headers":{"Accept-Language":"en","X-Range":"10:20"}}})");
    EXPECT_EQ(inserted, (std::vector<std::string>{"{{cpu}}", "{{battery.charging}}", "{{printf}}",
                                                  "{{status}}", "{{weather.a.c.2}}"}));
    EXPECT_EQ(undo->undoActionName(), "Add Value");
}

// Both picks would insert the same "{{cpu}}", so the single entry at the end shows that the first
// one was dropped.
TEST_F(SourcePickerTest, WithoutADocumentNothingIsInserted) {
    openPicker(R"({"grid": {"cols": 1, "rows": 1}, "widgets": []})");
    ASSERT_TRUE(files::writeAtomically(file, "not json"));
    model->load();
    ASSERT_FALSE(model->document());
    picker->pickBuiltin(BuiltinSource::cpu, std::nullopt);
    picker->pickExisting("cpu");  // a listed key needs no document
    EXPECT_EQ(inserted, std::vector<std::string>{"{{cpu}}"});
}

// One tab goes through a command, a fetch and a command that ends after the tab is gone. The fakes
// finish only when told to, which lets the test look at the state in between.
TEST(SourceTriesTest, ResultsReachTheirTabWhileItLives) {
    ManualScheduler clock;
    FakeProcessRunner processes;
    FakeHttpClient http;
    FakeBuiltinReader builtins;
    ScreenDataFetcher fetcher(processes, http, builtins);
    SourceTries tries(fetcher, clock, 2.5);

    auto tab = std::make_shared<TryState>();
    int changes = 0;
    tab->changed = [&] { ++changes; };
    // A command that is blank after trimming starts no process.
    tries.run(tab, " \t ");
    EXPECT_TRUE(processes.runs.empty());
    tries.run(tab, "  echo 42 ");
    ASSERT_EQ(processes.runs.size(), 1u);
    EXPECT_EQ(processes.runs[0].request.arguments.back(), "echo 42");
    EXPECT_EQ(processes.runs[0].request.timeout, secondsDuration(2.5));
    EXPECT_TRUE(tab->isBusy);
    processes.finishLast(FakeProcessRunner::exited(0, "42\n"));
    // Advancing the manual clock lets queued work run before the tab is read; without it the
    // result might not have been delivered yet.
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(tab->isBusy);
    EXPECT_EQ(tab->sample, (Sample{Sample::Text{"42"}}));

    // A failed fetch replaces the sample only when it ends.
    tries.fetch(tab, "ftp://example.com", "");
    EXPECT_TRUE(http.calls.empty());
    // While the request is open the earlier "42" must stay visible; the 404 then replaces it with
    // a failure, and the body "gone" is not shown.
    tries.fetch(tab, "http://127.0.0.1:9/x", "A: 1");
    ASSERT_EQ(http.calls.size(), 1u);
    EXPECT_EQ(tab->sample, (Sample{Sample::Text{"42"}}));
    http.answerLast(404, "gone");
    EXPECT_EQ(tab->sample, (Sample{Sample::Failure{"HTTP 404"}}));

    // A try outlives its tab; the result is dropped.
    tries.run(tab, "sleep 1");
    // Counted after the run has started, because starting may itself report a change. From here
    // the count must stay still.
    const int before = changes;
    // Drops the test's reference to the tab. If the trial kept the tab alive, the late result
    // would call changed and raise the count.
    tab.reset();
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(processes.runs.back().pending.alive());  // not cancelled
    processes.finishLast(FakeProcessRunner::exited(0, "late\n"));
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(changes, before);
}

}  // namespace
}  // namespace tarn
