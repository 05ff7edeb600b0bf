/*
 * Runs the screen data engine on fakes in virtual time and checks which reads it starts, which
 * texts and failures it stores, and when it calls onChange. A test gives a screen to a client and
 * reconciles; the fakes capture the reads, the test answers them, and moving the clock starts the
 * next period. A read stays open until answered, so show must come before an answer, and the clock
 * must move on before there is a further read to answer. Each test builds its own Harness, so no
 * engine state passes between tests.
 */
#include "screens/screen_data_sources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "support/fake_builtin_reader.h"
#include "support/fake_http_client.h"
#include "support/fake_process_runner.h"
#include "support/manual_scheduler.h"
#include "support/recording_telemetry_client.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using Client = ScreenDataSources::Client;
using DataSource = CustomScreen::DataSource;
using Failure = ScreenDataFetcher::Failure;
using KeyTexts = ScreenDataSources::KeyTexts;
using Outcome = FakeBuiltinReader::Outcome;

DataSource builtin(std::string key, BuiltinSource which, double interval = 5) {
    return {std::move(key), which, interval, std::nullopt};
}

// The interval is 0 since nothing polls a push source. expires counts seconds from the moment of
// the push; with none, a value never goes stale.
DataSource push(std::string key, std::string name, std::optional<double> expires = std::nullopt) {
    return {std::move(key), DataSource::Push{std::move(name), expires}, 0, std::nullopt};
}

CustomScreen::Widget textWidget(std::string templateText) {
    CustomScreen::TextWidget widget;
    widget.text = std::move(templateText);
    return widget;
}

// Reading a key through a sparkline is what makes the engine keep a history for it; a text widget
// alone does not.
CustomScreen::Widget sparklineWidget(std::string value) {
    CustomScreen::SparklineWidget widget;
    widget.value = std::move(value);
    return widget;
}

CustomScreen screen(std::string id, std::vector<DataSource> sources,
                    std::vector<CustomScreen::Widget> widgets) {
    CustomScreen result;
    result.id = std::move(id);
    result.sources = std::move(sources);
    result.widgets = std::move(widgets);
    return result;
}

Outcome reading(std::string main, std::map<std::string, std::string> subValues = {}) {
    return BuiltinReading{std::move(main), std::move(subValues)};
}

Outcome failed(std::string message) {
    return fail(Failure{std::move(message)});
}

Duration seconds(double value) {
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(value));
}

// An engine over fakes in virtual time. A screen is approved unless rejected.
struct Harness {
    // Members are built from top to bottom and destroyed in reverse, so whatever the engine uses
    // must stay above it. pushed also reads this scheduler's clock while it is built.
    ManualScheduler scheduler;
    PushedValues pushed{std::nullopt, scheduler.wallNow()};
    FakeProcessRunner processes;
    FakeHttpClient http;
    FakeBuiltinReader builtins;
    // Compared as whole screens, not by id: rejecting one version leaves another version with the
    // same id approved.
    std::vector<CustomScreen> rejected;
    std::vector<std::string> changes;
    // Held by pointer so that a test can destroy the engine while the scheduler, the store and the
    // fakes live on. The callback keeps this, so a Harness must not move once built.
    std::unique_ptr<ScreenDataSources> engine = std::make_unique<ScreenDataSources>(
        scheduler, pushed, ScreenDataFetcher(processes, http, builtins, 10),
        [this](const CustomScreen& screen) {
            // Looks at the list when asked, so a screen added to rejected later loses its approval
            // at the next reconcile.
            return std::find(rejected.begin(), rejected.end(), screen) == rejected.end();
        });

    Connection counting =
        engine->onChange.connect([this](const std::string& id) { changes.push_back(id); });

    // Hands the client the screen and lets the first fetches start.
    void show(Client client, const CustomScreen& shown) {
        engine->clients[client] = shown;
        engine->reconcile();
        scheduler.runPending();
    }
    // ago back-dates the push to give a value an age. set returns nullopt when it accepts the
    // value. A failed ASSERT leaves only this helper, and the calling test goes on.
    void push(const std::string& name, const std::string& value, Duration ago = {}) {
        ASSERT_EQ(pushed.set(name, value, scheduler.wallNow() - ago), std::nullopt);
    }
    // An unknown id and an id with no texts both give an empty map here; a test that must tell
    // them apart asks the engine itself. Comparing iterators from two calls relies on values()
    // returning the same map each time.
    KeyTexts values(const std::string& id) const {
        auto it = engine->values().find(id);
        return it == engine->values().end() ? KeyTexts{} : it->second;
    }
    KeyTexts failures(const std::string& id) const {
        auto it = engine->failures().find(id);
        return it == engine->failures().end() ? KeyTexts{} : it->second;
    }
    std::vector<double> history(const std::string& id, const std::string& key) const {
        auto it = engine->histories().find(id);
        if (it == engine->histories().end()) return {};
        auto found = it->second.find(key);
        return found == it->second.end() ? std::vector<double>{} : found->second;
    }
};

const CustomScreen cpuScreen =
    screen("stats", {builtin("cpu", BuiltinSource::cpu)}, {textWidget("{{cpu}}")});

// Each row edits a running screen 2 s into its 5 s period. A loop that survives reads again after
// 3 s more, at 5 s. A loop that restarts reads at once, at 2 s, and must not read at 5 s.
TEST(ScreenDataSources, KeepsLoopsForTheSameSourcesAndKeysAndRestartsOtherwise) {
    // Colour and title affect only the drawing. Interval, decimals, kind and the set of keys read
    // shape the loop itself. The last row adds a key that no source declares, and this still
    // counts as a different set.
    struct Row {
        const char* change;
        void (*edit)(CustomScreen&);
        bool restarts;
    } rows[] = {
        {"widget colour", [](CustomScreen& s) { std::get<0>(s.widgets[0]).color = 0xFF0000; },
         false},
        {"title", [](CustomScreen& s) { s.title = "Other"; }, false},
        {"interval", [](CustomScreen& s) { s.sources[0].interval = 10; }, true},
        {"decimals", [](CustomScreen& s) { s.sources[0].decimals = 1; }, true},
        {"builtin", [](CustomScreen& s) { s.sources[0].kind = BuiltinSource::memory; }, true},
        {"read keys", [](CustomScreen& s) { s.widgets.push_back(textWidget("{{cpu}} {{other}}")); },
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.change);
        Harness h;
        h.show(Client::device, cpuScreen);
        ASSERT_EQ(h.builtins.reads.size(), 1u);
        h.builtins.answer(BuiltinSource::cpu, reading("10"));
        h.scheduler.advance(2s);

        CustomScreen edited = cpuScreen;
        row.edit(edited);
        h.show(Client::device, edited);
        EXPECT_EQ(*h.engine->runningScreen("stats"), edited);
        if (row.restarts) {
            // Fetched again at once; the old loop's sleep is gone.
            EXPECT_EQ(h.builtins.reads.size(), 2u);
            h.builtins.answer(h.builtins.reads.back().source, reading("11"));
            // This reaches 5 s, when the old loop would have read. A third read here would mean
            // that its timer survived.
            h.scheduler.advance(3s);
            EXPECT_EQ(h.builtins.reads.size(), 2u);
        } else {
            // The period that began before the edit still ends on time.
            EXPECT_EQ(h.builtins.reads.size(), 1u);
            h.scheduler.advance(3s);
            EXPECT_EQ(h.builtins.reads.size(), 2u);
        }
    }
}

TEST(ScreenDataSources, BothClientsShareOneLoopAndTheEditorsVersionWins) {
    Harness h;
    h.show(Client::device, cpuScreen);
    CustomScreen recoloured = cpuScreen;
    std::get<0>(recoloured.widgets[0]).color = 0x00FF00;
    h.show(Client::editor, recoloured);
    EXPECT_EQ(*h.engine->runningScreen("stats"), recoloured);
    EXPECT_EQ(h.builtins.reads.size(), 1u);

    // One fetch per period, not one per client.
    h.builtins.answer(BuiltinSource::cpu, reading("10"));
    h.scheduler.advance(5s);
    EXPECT_EQ(h.builtins.reads.size(), 2u);

    // Stopping the editor keeps the loop: the device's version reads the same.
    h.engine->stop(Client::editor);
    EXPECT_EQ(*h.engine->runningScreen("stats"), cpuScreen);
    EXPECT_EQ(h.builtins.pendingCount(), 1u);

    CustomScreen slower = cpuScreen;
    slower.sources[0].interval = 60;
    h.show(Client::editor, slower);
    EXPECT_EQ(h.engine->runningScreen("stats")->sources[0].interval, 60);
    // Read one came at the start, two at 5 s, three from the restart with the new interval. Only
    // one is open, as the restart cancelled read two.
    EXPECT_EQ(h.builtins.reads.size(), 3u);
    EXPECT_EQ(h.builtins.pendingCount(), 1u);

    h.engine->stop(Client::device);
    h.engine->stop(Client::editor);
    EXPECT_EQ(h.engine->runningScreen("stats"), nullptr);
    EXPECT_EQ(h.builtins.pendingCount(), 0u);
    EXPECT_EQ(h.scheduler.pendingCount(), 0u);
}

TEST(ScreenDataSources, UnapprovedScreensRunNothing) {
    Harness h;
    CustomScreen pushing = screen("pushing", {builtin("cpu", BuiltinSource::cpu), push("p", "p")},
                                  {textWidget("{{cpu}} {{p}}")});
    h.rejected.push_back(pushing);
    h.show(Client::device, pushing);
    EXPECT_EQ(h.engine->runningScreen("pushing"), nullptr);
    EXPECT_TRUE(h.builtins.reads.empty());
    // p was never pushed, so a running screen would report that here. An empty map shows that push
    // sources wait for approval too.
    EXPECT_TRUE(h.engine->failures().empty());

    // An unapproved editor version does not displace the device's approved one.
    h.show(Client::device, cpuScreen);
    CustomScreen edited = cpuScreen;
    edited.sources[0].interval = 1;
    h.rejected.push_back(edited);
    h.show(Client::editor, edited);
    EXPECT_EQ(*h.engine->runningScreen("stats"), cpuScreen);

    // A revoked approval stops the screen at the next reconcile.
    h.rejected.push_back(cpuScreen);
    h.engine->reconcile();
    EXPECT_EQ(h.engine->runningScreen("stats"), nullptr);
    EXPECT_EQ(h.builtins.pendingCount(), 0u);
}

TEST(ScreenDataSources, FailureKeepsTheLastValueAndReportsOncePerRun) {
    ScopedTelemetry telemetry;
    Harness h;
    h.show(Client::device, cpuScreen);
    auto step = [&](const Outcome& outcome) {
        h.builtins.answer(BuiltinSource::cpu, outcome);
        h.scheduler.advance(5s);
    };
    step(reading("42"));
    step(failed("could not read the CPU load"));
    EXPECT_EQ(h.values("stats"), (KeyTexts{{"cpu", "42"}}));
    EXPECT_EQ(h.failures("stats"), (KeyTexts{{"cpu", "could not read the CPU load"}}));
    // The one call came from 42. A new failure beside an unchanged value does not call onChange.
    EXPECT_EQ(h.changes.size(), 1u);
    step(failed("could not read the CPU load"));
    ASSERT_EQ(telemetry.client().logs().size(), 1u);
    EXPECT_EQ(telemetry.client().logs()[0],
              (RecordingTelemetryClient::LogLine{
                  TelemetryLevel::warning,
                  "Screen data source failed",
                  {{"kind", std::string("builtin")}, {"category", std::string("screens")}}}));

    // A good reading ends the run of failures, so the failure after it is logged again and the
    // count becomes 2.
    step(reading("43"));
    EXPECT_TRUE(h.failures("stats").empty());
    EXPECT_EQ(h.values("stats"), (KeyTexts{{"cpu", "43"}}));
    step(failed("could not read the CPU load"));
    EXPECT_EQ(telemetry.client().logs().size(), 2u);
}

TEST(ScreenDataSources, TelemetryNamesTheKindOfAWebSource) {
    ScopedTelemetry telemetry;
    Harness h;
    DataSource web{"w", DataSource::Url{"https://example.test/w", std::nullopt, {}}, 30,
                   std::nullopt};
    h.show(Client::device, screen("web", {web}, {textWidget("{{w}}")}));
    ASSERT_EQ(h.http.calls.size(), 1u);
    h.http.answerLast(503, "busy");
    EXPECT_EQ(h.failures("web"), (KeyTexts{{"w", "HTTP 503"}}));
    ASSERT_EQ(telemetry.client().logs().size(), 1u);
    EXPECT_EQ(telemetry.client().logs()[0].attributes.at("kind").text(), "url");
}

TEST(ScreenDataSources, AppliesEachKeyAndCallsOnChangeAtMostOncePerFetch) {
    Harness h;
    h.show(Client::device, screen("power", {builtin("bat", BuiltinSource::battery)},
                                  {textWidget("{{bat}} {{bat.charging}} {{bat.x}}")}));
    auto step = [&](const Outcome& outcome) {
        h.builtins.answer(BuiltinSource::battery, outcome);
        h.scheduler.advance(5s);
    };
    // One reading gives two texts and, for x, a failure under that key alone. The others still
    // apply, and onChange is called once for all of it.
    step(reading("87", {{"charging", "yes"}}));
    EXPECT_EQ(h.values("power"), (KeyTexts{{"bat", "87"}, {"bat.charging", "yes"}}));
    EXPECT_EQ(h.failures("power"), (KeyTexts{{"bat.x", R"(battery has no "x")"}}));
    EXPECT_EQ(h.changes.size(), 1u);

    step(reading("87", {{"charging", "yes"}}));
    EXPECT_EQ(h.changes.size(), 1u);

    // An empty text removes the key.
    step(reading("", {{"charging", "no"}, {"x", "1"}}));
    EXPECT_EQ(h.values("power"), (KeyTexts{{"bat.charging", "no"}, {"bat.x", "1"}}));
    EXPECT_TRUE(h.failures("power").empty());
    // bat went, bat.charging changed and bat.x came, clearing its failure: three changes, but one
    // further call.
    EXPECT_EQ(h.changes.size(), 2u);
}

TEST(ScreenDataSources, HistoriesGrowOnEveryNumericReadingAndKeepTheLast24) {
    Harness h;
    h.show(Client::device, screen("chart", {builtin("cpu", BuiltinSource::cpu)},
                                  {sparklineWidget("{{cpu}}"), textWidget("{{cpu}}")}));
    auto step = [&](const std::string& value) {
        h.builtins.answer(BuiltinSource::cpu, reading(value));
        h.scheduler.advance(5s);
    };
    for (int i = 1; i <= 30; ++i) step(std::to_string(i));
    std::vector<double> expected;
    // Thirty readings with room for 24 leave 30 - 24 + 1 = 7 as the oldest.
    for (int i = 7; i <= 30; ++i) expected.push_back(i);
    EXPECT_EQ(h.history("chart", "cpu"), expected);

    // An unchanged reading still counts and still calls back.
    h.changes.clear();
    step("30");
    // The second 30 pushed out the 7. The shown text is the same, but the history moved, so
    // onChange is called, unlike for a repeated reading that no sparkline reads.
    EXPECT_EQ(h.history("chart", "cpu").front(), 8);
    EXPECT_EQ(h.changes.size(), 1u);
    step("21.5 °C");
    EXPECT_EQ(h.history("chart", "cpu").back(), 21.5);
    // Text without a number is still shown but adds nothing to the history; 21.5 °C above counted
    // by its leading number.
    step("n/a");
    EXPECT_EQ(h.values("chart").at("cpu"), "n/a");
    EXPECT_EQ(h.history("chart", "cpu").size(), 24u);
    EXPECT_EQ(h.history("chart", "cpu").back(), 21.5);
}

TEST(ScreenDataSources, RenderValuesAddsHistoriesUnderTheirKey) {
    Harness h;
    h.show(Client::device,
           screen("chart", {builtin("cpu", BuiltinSource::cpu)}, {sparklineWidget("{{cpu}}")}));
    for (const char* value : {"40", "41.5", "42"}) {
        h.builtins.answer(BuiltinSource::cpu, reading(value));
        h.scheduler.advance(5s);
    }
    // The key starts with a NUL, which source names cannot hold, so it cannot clash with one. The
    // length is given because a plain literal would end at that NUL: 1 + 7 + 1 + 3 = 12
    // characters.
    EXPECT_EQ(h.engine->renderValues("chart"),
              (KeyTexts{{"cpu", "42"}, {std::string("\0history.cpu", 12), "40 41.5 42"}}));
    EXPECT_EQ(h.engine->renderValues("unknown"), KeyTexts{});
}

TEST(ScreenDataSources, PushSourceShowsTheStoredValueOrSaysWhyNot) {
    // Ages and limits are in seconds. The message cuts the age to whole seconds, 4000.7 to 4000,
    // but gives the limit as set, 0.5. Without a limit, an age of 1e6 is still good.
    struct Row {
        std::optional<double> pushedAgo;  // none: nothing pushed
        std::optional<double> expires;
        KeyTexts values;
        KeyTexts failures;
    } rows[] = {
        {std::nullopt,
         60,
         {},
         {{"build", "nothing pushed yet; use `tarn set build.status <value>`"}}},
        {30, 60, {{"build", "passing"}}, {}},
        {1e6, std::nullopt, {{"build", "passing"}}, {}},
        {4000.7, 3600, {}, {{"build", "last pushed 4000 s ago, which is past its 3600 s"}}},
        {1, 0.5, {}, {{"build", "last pushed 1 s ago, which is past its 0.5 s"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pushedAgo.value_or(-1));
        Harness h;
        // Pushed before the screen starts, so the value comes from the store. Of the text only
        // passing is shown: the blank first line, the outer spaces and the later line are dropped.
        if (row.pushedAgo) h.push("build.status", "\n  passing \nmore", seconds(*row.pushedAgo));
        h.show(Client::device, screen("ci", {push("build", "build.status", row.expires)},
                                      {textWidget("{{build}}")}));
        EXPECT_EQ(h.values("ci"), row.values);
        EXPECT_EQ(h.failures("ci"), row.failures);
    }
}

TEST(ScreenDataSources, NewPushReachesEveryRunningScreenThatReadsIt) {
    Harness h;
    h.show(Client::device, screen("a", {push("s", "status")}, {textWidget("{{s}}")}));
    h.show(Client::editor, screen("b", {push("t", "status")}, {textWidget("[{{t}}]")}));
    EXPECT_TRUE(h.values("a").empty());
    h.push("status", "green");
    EXPECT_EQ(h.values("a"), (KeyTexts{{"s", "green"}}));
    EXPECT_EQ(h.values("b"), (KeyTexts{{"t", "green"}}));
    EXPECT_TRUE(h.engine->failures().at("a").empty());
    EXPECT_EQ(h.changes, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(h.builtins.reads.empty());  // push sources never poll
}

TEST(ScreenDataSources, PushedValueExpiresAndAFreshPushRestartsItsTime) {
    Harness h;
    h.push("temp", "21", 30s);
    h.show(Client::device, screen("t", {push("temp", "temp", 60)}, {textWidget("{{temp}}")}));
    EXPECT_EQ(h.values("t"), (KeyTexts{{"temp", "21"}}));
    h.changes.clear();
    // Already 30 s old at the start, the value has 30 s left. It is still shown at 60.04 s and
    // gone at 60.06 s, so the timer fires slightly after the limit.
    h.scheduler.advance(30040ms);
    EXPECT_EQ(h.values("t"), (KeyTexts{{"temp", "21"}}));
    h.scheduler.advance(20ms);
    EXPECT_TRUE(h.values("t").empty());
    EXPECT_EQ(h.failures("t"),
              (KeyTexts{{"temp", "last pushed 60 s ago, which is past its 60 s"}}));
    EXPECT_EQ(h.changes, (std::vector<std::string>{"t"}));

    h.push("temp", "22");
    h.scheduler.advance(50s);
    h.push("temp", "23");
    // At this point 23 is 59 s old, while 22 would be 109 s old. The value survives only if the
    // second push replaced the first one's timer.
    h.scheduler.advance(59s);
    EXPECT_EQ(h.values("t"), (KeyTexts{{"temp", "23"}}));
    h.scheduler.advance(1100ms);
    EXPECT_TRUE(h.values("t").empty());

    // A stopped screen's expiry goes with it.
    h.push("temp", "24");
    h.engine->stop(Client::device);
    EXPECT_EQ(h.scheduler.pendingCount(), 0u);
}

TEST(ScreenDataSources, IntervalsAndExpiriesOfMonthsOrMoreWaitThatLong) {
    constexpr auto day = std::chrono::hours(24);
    // In nanoseconds 1e10 s is 1e19, above the signed 64-bit maximum of about 9.22e18, and
    // infinity fits no integer. A wait that wrapped round could read again early.
    for (double interval : {1e10, std::numeric_limits<double>::infinity()}) {
        Harness h;
        h.show(Client::device, screen("s", {builtin("cpu", BuiltinSource::cpu, interval)},
                                      {textWidget("{{cpu}}")}));
        ASSERT_EQ(h.builtins.reads.size(), 1u);
        h.builtins.answer(BuiltinSource::cpu, reading("10"));
        h.scheduler.advance(3650 * day);
        EXPECT_EQ(h.builtins.reads.size(), 1u) << interval;
    }

    Harness h;
    h.push("temp", "21");
    h.push("far", "1");
    // 30 days are 2.592e9 ms, more than a signed 32-bit count holds. temp must last until a second
    // before that and be gone a second after, while far stays.
    h.show(Client::device,
           screen("t", {push("temp", "temp", 30 * 86400), push("far", "far", 1e300)},
                  {textWidget("{{temp}} {{far}}")}));
    h.scheduler.advance(30 * day - 1s);
    EXPECT_EQ(h.values("t"), (KeyTexts{{"far", "1"}, {"temp", "21"}}));
    h.scheduler.advance(2s);
    EXPECT_EQ(h.values("t"), (KeyTexts{{"far", "1"}}));
}

TEST(ScreenDataSources, StoppedScreenKeepsItsValuesAndDropsUnreadKeysWhenItStartsAgain) {
    Harness h;
    CustomScreen both =
        screen("s", {builtin("cpu", BuiltinSource::cpu), builtin("mem", BuiltinSource::memory)},
               {textWidget("{{cpu}} {{mem}}")});
    h.show(Client::device, both);
    h.builtins.answer(BuiltinSource::cpu, reading("12"));
    h.builtins.answer(BuiltinSource::memory, failed("could not read memory use"));
    h.engine->stop(Client::device);
    EXPECT_EQ(h.engine->runningScreen("s"), nullptr);
    EXPECT_EQ(h.scheduler.pendingCount(), 0u);
    EXPECT_EQ(h.values("s"), (KeyTexts{{"cpu", "12"}}));

    // Back on the device, reading only cpu: mem is declared but never runs.
    CustomScreen cpuOnly = both;
    cpuOnly.widgets = {textWidget("{{cpu}}")};
    h.show(Client::device, cpuOnly);
    EXPECT_EQ(h.engine->renderValues("s"), (KeyTexts{{"cpu", "12"}}));
    EXPECT_TRUE(h.failures("s").empty());
    EXPECT_EQ(h.builtins.pendingCount(), 1u);
    EXPECT_EQ(h.builtins.reads.back().source, BuiltinSource::cpu);
}

TEST(ScreenDataSources, PruneForgetsScreensThatLeftTheStore) {
    Harness h;
    // The sparkline gives a history and cpu.x, which cpu lacks, a failure, so all three maps hold
    // something before the prune.
    CustomScreen chart = screen("chart", {builtin("cpu", BuiltinSource::cpu)},
                                {sparklineWidget("{{cpu}}"), textWidget("{{cpu.x}}")});
    h.show(Client::device, chart);
    h.show(Client::editor, chart);
    h.builtins.answer(BuiltinSource::cpu, reading("5"));
    ASSERT_FALSE(h.failures("chart").empty());
    h.engine->prune({"chart"});
    EXPECT_EQ(h.engine->clients.size(), 2u);
    EXPECT_EQ(h.history("chart", "cpu").size(), 1u);

    // chart is not listed, so it leaves both clients and stops without a separate reconcile.
    h.engine->prune({"other"});
    EXPECT_TRUE(h.engine->clients.empty());
    EXPECT_EQ(h.engine->runningScreen("chart"), nullptr);
    EXPECT_TRUE(h.engine->values().empty());
    EXPECT_TRUE(h.engine->histories().empty());
    EXPECT_TRUE(h.engine->failures().empty());
    EXPECT_EQ(h.scheduler.pendingCount(), 0u);
}

TEST(ScreenDataSources, CallbacksAfterTheEngineIsGoneDoNothing) {
    Harness h;
    h.show(Client::device, screen("t", {builtin("cpu", BuiltinSource::cpu), push("p", "p", 60)},
                                  {textWidget("{{cpu}} {{p}}")}));
    h.engine.reset();
    EXPECT_EQ(h.builtins.pendingCount(), 0u);
    // Nothing is asserted from here on: the push and the passing of p's 60 s would run any
    // callback that still pointed at the destroyed engine.
    h.push("p", "after");
    h.scheduler.advance(100s);
}

}  // namespace
}  // namespace tarn
