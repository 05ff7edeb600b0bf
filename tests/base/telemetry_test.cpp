/*
 * Checks what is sent through telemetry, and when. Telemetry is used through static functions that
 * work on an installed setup of client, settings, build identity and a test-run flag;
 * ScopedTelemetry supplies a recording client so that the tests can read back what was sent. Calls
 * to log and metric reach that client only while it runs. A start hands over the options, with the
 * scrubbing functions as hooks, and setEnabled stores the switch and starts or closes the client
 * to match.
 */
#include "base/telemetry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/recording_telemetry_client.h"

namespace tarn {
namespace {

using Level = TelemetryLevel;

struct ScrubCase {
    std::string_view text;
    std::string_view scrubbed;
};

// The cut falls at the first ? or # after a URL has begun and takes the rest of the text with it,
// words included. A ? ahead of the URL does not count, as the rows starting with "why?" show.
// Where two URLs occur and only the second has a query, the first stays whole.
constexpr ScrubCase kScrubs[] = {
    {"GET https://api.example.test/q?symbol=AAPL&key=s3cret then more words",
     "GET https://api.example.test/q"},
    {"https://example.test/page#section two", "https://example.test/page"},
    {"https://example.test/a#frag?x=1", "https://example.test/a"},
    {"no url here? really#", "no url here? really#"},
    {"fetch https://example.test/plain/path done", "fetch https://example.test/plain/path done"},
    {"why? https://example.test/p?token=1", "why? https://example.test/p"},
    {"why? https://example.test/p", "why? https://example.test/p"},
    {"first https://a.test/x second https://b.test/y?z",
     "first https://a.test/x second https://b.test/y"},
    {"https://a.test/x?y", "https://a.test/x"},
    {"", ""},
};

TEST(Telemetry, ScrubURLDropsQueryFragmentAndWhatFollows) {
    for (const auto& c : kScrubs) EXPECT_EQ(Telemetry::scrubURL(c.text), c.scrubbed) << c.text;
}

TEST(Telemetry, BreadcrumbHookScrubsOnlyATextURL) {
    // The url entry is kept in shortened form, but the query and fragment entries have to go,
    // since they would give back what was cut from it.
    TelemetryBreadcrumb http{.level = Level::info,
                             .category = "http",
                             .message = "request",
                             .data = {{"url", "https://a.test/x?k=1"},
                                      {"http.query", "k=1"},
                                      {"http.fragment", "f"},
                                      {"http.method", "GET"}}};
    Telemetry::scrubBreadcrumb(http);
    EXPECT_EQ(http.data,
              (TelemetryAttributes{{"url", "https://a.test/x"}, {"http.method", "GET"}}));

    // The hook acts on everything or nothing: with a number as url, even http.query stays.
    TelemetryBreadcrumb numeric{.data = {{"url", 7}, {"http.query", "k=1"}}};
    TelemetryBreadcrumb before = numeric;
    Telemetry::scrubBreadcrumb(numeric);
    EXPECT_EQ(numeric, before) << "a url that is not a text leaves the breadcrumb alone";
}

// Unlike in a breadcrumb, the url entry is removed, not shortened; the description carries the
// shortened form. Both conditions are needed: the db span has a description but another operation,
// and the undescribed one is HTTP without a description.
TEST(Telemetry, SpanHookScrubsOnlyHttpSpansWithADescription) {
    TelemetrySpan http{.operation = "http.client",
                       .description = "GET https://a.test/x?k=1",
                       .data = {{"url", "https://a.test/x?k=1"},
                                {"http.query", "k=1"},
                                {"http.fragment", "f"},
                                {"http.status", 200}}};
    Telemetry::scrubSpan(http);
    EXPECT_EQ(http.description, "GET https://a.test/x");
    EXPECT_EQ(http.data, (TelemetryAttributes{{"http.status", 200}}));

    TelemetrySpan db{.operation = "db.query",
                     .description = "https://a.test/x?k=1",
                     .data = {{"url", "https://a.test/x?k=1"}, {"http.query", "k=1"}}};
    TelemetrySpan undescribed{.operation = "http.client", .data = {{"url", "https://a.test/?k"}}};
    for (TelemetrySpan span : {db, undescribed}) {
        TelemetrySpan before = span;
        Telemetry::scrubSpan(span);
        EXPECT_EQ(span, before) << span.operation;
    }
}

TEST(Telemetry, LogSendsALineWithTheCategoryAndASortedBreadcrumb) {
    ScopedTelemetry telemetry;
    Telemetry::log(Level::warning, "device", "Serial port closed", {{"z", 1}, {"a", 2}});
    // The caller's own "category" attribute gives way to the category argument.
    Telemetry::log(Level::error, "screens", "Odd", {{"category", "other"}, {"ratio", 0.25}});

    using Line = RecordingTelemetryClient::LogLine;
    // A log line carries the category among its attributes. A breadcrumb has a field for it, so
    // its text lists just the other attributes, in key order.
    EXPECT_THAT(
        telemetry.client().logs(),
        testing::ElementsAre(
            Line{
                Level::warning, "Serial port closed", {{"a", 2}, {"category", "device"}, {"z", 1}}},
            Line{Level::error, "Odd", {{"category", "screens"}, {"ratio", 0.25}}}));
    EXPECT_THAT(telemetry.client().breadcrumbs(),
                testing::ElementsAre(
                    TelemetryBreadcrumb{Level::warning, "device", "Serial port closed a=2 z=1", {}},
                    TelemetryBreadcrumb{Level::error, "screens", "Odd ratio=0.25", {}}));
}

TEST(Telemetry, MetricCountsOneWithTextAttributes) {
    ScopedTelemetry telemetry;
    Telemetry::metric("device.linked", {{"firmware", "0.6.1"}, {"compatible", "yes"}});
    // The integer 3 reaches the client as the text "3".
    Telemetry::metric("macro.fired", {{"n", int64_t{3}}});
    using Count = RecordingTelemetryClient::Count;
    EXPECT_THAT(telemetry.client().counts(),
                testing::ElementsAre(
                    Count{"device.linked", 1, {{"compatible", "yes"}, {"firmware", "0.6.1"}}},
                    Count{"macro.fired", 1, {{"n", "3"}}}));
}

TEST(Telemetry, NothingIsSentWhileTheClientIsNotRunning) {
    ScopedTelemetry telemetry(/*running=*/false);
    Telemetry::log(Level::error, "device", "Serial port open failed", {{"reason", "busy"}});
    Telemetry::metric("device.linked");
    // A client is installed but not running, so this gives null and there is nothing to send to.
    EXPECT_EQ(Telemetry::runningClient(), nullptr);
    EXPECT_TRUE(telemetry.client().logs().empty());
    EXPECT_TRUE(telemetry.client().breadcrumbs().empty());
    EXPECT_TRUE(telemetry.client().counts().empty());
}

TEST(Telemetry, StartConfiguresTheClientForTheEndpoint) {
    ScopedTelemetry telemetry(/*running=*/false, "https://key@reports.test/42");
    Telemetry::start();
    Telemetry::start();  // already running: no second start
    ASSERT_EQ(telemetry.client().starts(), 1);
    TelemetryOptions options = telemetry.client().options();
    EXPECT_EQ(options.endpoint, "https://key@reports.test/42");
    EXPECT_EQ(options.environment, "production");
    EXPECT_FALSE(options.sendDefaultPersonalInformation);
    EXPECT_EQ(options.tracesSampleRate, 0.2);
    EXPECT_TRUE(options.tracePropagationTargets.empty());
    EXPECT_EQ(options.profilesSampleRate, 0.1);
    EXPECT_TRUE(options.profileWhileTracing);
    EXPECT_FALSE(options.captureFailedHttpRequests);
    EXPECT_TRUE(options.structuredLogs);

    // The hooks are the scrubbers.
    TelemetryBreadcrumb crumb{.data = {{"url", "https://a.test/?q"}, {"http.query", "q"}}};
    ASSERT_TRUE(options.beforeBreadcrumb);
    options.beforeBreadcrumb(crumb);
    EXPECT_EQ(crumb.data, (TelemetryAttributes{{"url", "https://a.test/"}}));
    TelemetrySpan span{.operation = "http.client", .description = "https://a.test/?q"};
    ASSERT_TRUE(options.beforeSendSpan);
    options.beforeSendSpan(span);
    EXPECT_EQ(span.description, "https://a.test/");
}

TEST(Telemetry, StartDoesNothingInATestRunOrWithoutAnEndpointOrClient) {
    auto client = std::make_shared<RecordingTelemetryClient>();
    MemorySettings settings;
    const BuildIdentity withEndpoint{.telemetryEndpoint = "https://r.test/1"};
    struct Case {
        const char* name;
        Telemetry::Setup setup;
    };
    // Each row fails one condition for starting. In the last one the counting client is not
    // installed at all, so that row shows that the calls cope with a null client.
    Case cases[] = {
        {"test run", {client, &settings, withEndpoint, /*testRun=*/true}},
        {"no endpoint", {client, &settings, BuildIdentity{}, false}},
        {"this build (no endpoint by default)", {client, &settings, thisBuild(), false}},
        {"no client", {nullptr, &settings, withEndpoint, false}},
    };
    for (auto& c : cases) {
        Telemetry::install(c.setup);
        Telemetry::start();
        // Turning the switch on starts a client too, so it has to respect the same conditions as
        // start.
        Telemetry::setEnabled(true);
        EXPECT_EQ(client->starts(), 0) << c.name;
    }
    // The installed setup outlives this test and points to the local settings, so it is replaced
    // before they are destroyed.
    Telemetry::install({.client = nullptr, .settings = nullptr});
}

TEST(Telemetry, TheSwitchIsStoredAndStartsOrClosesTheClient) {
    ScopedTelemetry telemetry(/*running=*/false);
    EXPECT_TRUE(Telemetry::isEnabled()) << "on when absent";
    // A value of the wrong type counts like an absent one; it takes a stored false to turn
    // telemetry off.
    telemetry.settings().set(Telemetry::kEnabledKey, "yes");
    EXPECT_TRUE(Telemetry::isEnabled()) << "on when not a Boolean";

    // Written straight to the settings, which changes the switch without the start or close that
    // setEnabled would bring about.
    telemetry.settings().set(Telemetry::kEnabledKey, false);
    EXPECT_FALSE(Telemetry::isEnabled());
    Telemetry::start();
    EXPECT_EQ(telemetry.client().starts(), 0) << "off: start does nothing";

    Telemetry::setEnabled(true);
    EXPECT_EQ(telemetry.settings().boolean(Telemetry::kEnabledKey).value, true);
    EXPECT_EQ(telemetry.client().starts(), 1) << "turning it on starts at once";

    Telemetry::setEnabled(false);
    EXPECT_EQ(telemetry.settings().boolean(Telemetry::kEnabledKey).value, false);
    EXPECT_EQ(telemetry.client().closes(), 1);
    EXPECT_FALSE(telemetry.client().isRunning());
    Telemetry::setEnabled(false);
    EXPECT_EQ(telemetry.client().closes(), 1) << "closing a stopped client is not repeated";

    // Closing does not use up the client: it starts a second time and again has the endpoint in
    // its options.
    Telemetry::setEnabled(true);
    EXPECT_EQ(telemetry.client().starts(), 2);
    EXPECT_EQ(telemetry.client().options().endpoint, "https://reports.test/1");
}

TEST(Telemetry, ScopeHelpersAndErrorCodeText) {
    TelemetryScope scope;
    Telemetry::setFirmwareTag(scope, "0.6.1");
    EXPECT_EQ(scope.tags, (std::map<std::string, std::string>{{"device.firmware", "0.6.1"}}));
    // No version erases the tag instead of leaving an empty or outdated one.
    Telemetry::setFirmwareTag(scope, std::nullopt);
    EXPECT_TRUE(scope.tags.empty());
    Telemetry::setScopeLevel(scope, Level::error);
    EXPECT_EQ(scope.level, Level::error);
    // The text is the domain, a space and the code with its sign.
    EXPECT_EQ(Telemetry::errorCodeText({"NSURLErrorDomain", -1001}), "NSURLErrorDomain -1001");
}

}  // namespace
}  // namespace tarn
