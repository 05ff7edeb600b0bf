/*
 * Runs the file-backed telemetry client against a temporary folder and compares what it leaves on
 * disk. The clock is fixed at kNow, so whole lines can be compared, timestamps included. Reports
 * enter through the client itself or through the global Telemetry functions after install(), and
 * lines() reads the file back. The remaining tests cover reports outside the running state, the
 * breadcrumb limit, a path that cannot be written, and how the default path follows the
 * environment.
 */
#include "base/file_telemetry_client.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>

#include "base/files.h"
#include "base/json_value.h"
#include "base/log.h"
#include "base/telemetry.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;

// 2024-05-01T12:00:00.250Z
const WallTime kNow = WallTime(std::chrono::seconds(1714564800)) + 250ms;

class FileTelemetryClientTest : public testing::Test {
protected:
    // Nothing here creates the "state" folder, so the client has to make it before its first line
    // can be written.
    std::filesystem::path file() const { return dir_.path() / "state" / "telemetry.jsonl"; }
    std::shared_ptr<FileTelemetryClient> makeClient() {
        return std::make_shared<FileTelemetryClient>(file(), [] { return kNow; });
    }
    // Options are filled in by Telemetry::configureOptions. A start with an empty callback leaves
    // structured logs off, so a test that expects log lines has to start this way.
    static void startConfigured(TelemetryClient& client) {
        client.start(
            [](TelemetryOptions& o) { Telemetry::configureOptions(o, "https://r.test/1"); });
    }
    // Each line of the file, read as JSON (null for a line that is not JSON).
    std::vector<JSONValue> lines() const {
        std::vector<JSONValue> result;
        // A missing file gives an empty list, the same as a file without lines.
        auto bytes = files::readRegular(file(), size_t{1} << 30);
        if (!bytes) return result;
        std::istringstream in(*bytes);
        for (std::string line; std::getline(in, line);) {
            auto json = JSONValue::parse(line);
            // A null holds the place of a bad line, so the indexes still match the file and a
            // comparison fails instead of skipping it.
            result.push_back(json ? *json : JSONValue());
        }
        return result;
    }

private:
    TempDir dir_;
};

TEST_F(FileTelemetryClientTest, WritesOneJSONLinePerReport) {
    auto client = makeClient();
    startConfigured(*client);
    Telemetry::install({.client = client,
                        .settings = nullptr,
                        .build = {.telemetryEndpoint = "https://r.test/1"},
                        .testRun = false});
    // The tag is set after the start line was written, so that line has no tags while the three
    // later ones do.
    client->configureScope([](TelemetryScope& s) { Telemetry::setFirmwareTag(s, "0.6.1"); });
    // A log report shows up twice: as its own line, and as a breadcrumb of the later message, with
    // the attribute folded into the text as "http.status=503".
    Telemetry::log(TelemetryLevel::warning, "stocks", "Stock quote request failed",
                   {{"http.status", 503}});
    // A breadcrumb writes no line of its own. It waits for the next message, where its level is
    // info and its address has lost the query: "/q?k=s3cret" becomes "/q".
    client->addBreadcrumb(
        {.category = "http", .message = "GET", .data = {{"url", "https://a.test/q?k=s3cret"}}});
    Telemetry::metric("device.linked", {{"firmware", "0.6.1"}, {"compatible", "yes"}});
    client->captureMessage("Firmware update rolled back", [](TelemetryScope& s) {
        Telemetry::setScopeLevel(s, TelemetryLevel::error);
    });
    // The installed client is global state, so it is taken out again before the test ends. Doing
    // so adds no line to the file.
    Telemetry::install({.client = nullptr, .settings = nullptr});

    const std::string t = R"("time":"2024-05-01T12:00:00.250Z")";
    const std::string tags = R"("tags":{"device.firmware":"0.6.1"})";
    std::vector<std::string> texts = {
        "{" + t + R"(,"type":"start","environment":"production"})",
        "{" + t + R"(,"type":"log","level":"warning","message":"Stock quote request failed",)" +
            R"("attributes":{"category":"stocks","http.status":503},)" + tags + "}",
        "{" + t + R"(,"type":"counter","name":"device.linked","value":1,)" +
            R"("attributes":{"compatible":"yes","firmware":"0.6.1"},)" + tags + "}",
        "{" + t + R"(,"type":"message","level":"error","message":"Firmware update rolled back",)" +
            tags + R"(,"breadcrumbs":[{)" + t +
            R"(,"level":"warning","category":"stocks","message":"Stock quote request failed http.status=503","data":{}},{)" +
            t +
            R"(,"level":"info","category":"http","message":"GET","data":{"url":"https://a.test/q"}}]})",
    };
    std::vector<JSONValue> expected;
    for (const auto& text : texts) expected.push_back(*JSONValue::parse(text));
    // Parsed values are compared, so spacing and key order do not count, but the order of lines
    // and breadcrumbs does.
    EXPECT_EQ(lines(), expected);
}

TEST_F(FileTelemetryClientTest, IgnoresReportsWhileNotRunningAndLogsWhenTurnedOff) {
    auto client = makeClient();
    client->log(TelemetryLevel::error, "m", {});
    client->count("c", 1, {});
    client->captureMessage("m", nullptr);
    EXPECT_FALSE(std::filesystem::exists(file()));

    client->start([](TelemetryOptions&) {});  // structured logs stay off
    client->log(TelemetryLevel::error, "m", {});
    client->close();
    client->count("c", 1, {});
    // Only the start line is there: the log was dropped because logs are off, the count because
    // the client was closed.
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(*lines()[0].objectValue()->value("type"), JSONValue("start"));
    EXPECT_FALSE(client->isRunning());
}

TEST_F(FileTelemetryClientTest, KeepsOnlyTheLatestBreadcrumbs) {
    auto client = makeClient();
    startConfigured(*client);
    // Messages are numbered from 0 and five more are added than fit, so "0" to "4" fall out and
    // "5" becomes the oldest one kept.
    for (size_t i = 0; i < FileTelemetryClient::kMaxBreadcrumbs + 5; ++i)
        client->addBreadcrumb({.category = "c", .message = std::to_string(i)});
    client->captureMessage("m", nullptr);
    // The value needs a name of its own, because crumbs points into it.
    JSONValue json = lines().back();
    const JSONArray* crumbs = json.objectValue()->value("breadcrumbs")->arrayValue();
    ASSERT_EQ(crumbs->size(), FileTelemetryClient::kMaxBreadcrumbs);
    EXPECT_EQ(*crumbs->front().objectValue()->value("message"), JSONValue("5"));
}

TEST_F(FileTelemetryClientTest, AnUnwritableFileDropsReportsAndSaysSoOnce) {
    TempDir dir;
    // Opening a folder for writing fails for root too, which permission bits would not ensure.
    std::filesystem::create_directory(dir.path() / "telemetry.jsonl");  // a folder in its place
    int errors = 0;
    LogSink previous = setLogSink([&](LogLevel level, std::string_view category, std::string_view) {
        if (level == LogLevel::error && category == "telemetry") ++errors;
    });
    FileTelemetryClient client(dir.path() / "telemetry.jsonl", [] { return kNow; });
    startConfigured(client);
    // With the start line, these make three failed writes, yet just one error may be logged.
    client.count("c", 1, {});
    client.count("c", 1, {});
    // The sink holds a reference to the local counter, so the previous one goes back before the
    // counter ends.
    setLogSink(previous);
    EXPECT_TRUE(client.isRunning());
    EXPECT_EQ(errors, 1);
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied into a string, since setenv may invalidate the pointer that
        // getenv returned.
        if (const char* old = std::getenv(name)) saved_ = old;
        ::setenv(name, value, 1);
    }
    ~ScopedEnv() {
        // A variable that was not set before is removed, not left behind as an empty one.
        if (saved_) {
            ::setenv(name_, saved_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(FileTelemetryClientPath, FollowsXdgStateHome) {
    ScopedEnv home("HOME", "/home/someone");
    {
        ScopedEnv state("XDG_STATE_HOME", "/tmp/state-home");
        EXPECT_EQ(FileTelemetryClient::defaultFile(), "/tmp/state-home/Tarn/telemetry.jsonl");
    }
    // A relative XDG_STATE_HOME is ignored, and the path falls back to .local/state under HOME.
    ScopedEnv relative("XDG_STATE_HOME", "relative");
    EXPECT_EQ(FileTelemetryClient::defaultFile(),
              "/home/someone/.local/state/Tarn/telemetry.jsonl");
}

}  // namespace
}  // namespace tarn
