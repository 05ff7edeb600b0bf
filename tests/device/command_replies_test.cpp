// The command line's commands other than notify and snapshot, answered by a
// device manager on fakes: pushed values, page choice, screen file reports
// and the page list.
#include <sys/stat.h>

#include <fstream>

#include "cli/client_work_queue.h"
#include "device/screen_reports.h"
#include "device_test_fixture.h"
#include "screens/screen_trust.h"

namespace tarn {
namespace {

using NotifyChannel::Reply;
using NotifyChannel::Request;
using Lines = std::vector<std::string>;

constexpr std::string_view kWeather =
    R"({"title": "Weather", "sources": {"t": {"shell": "echo 21", "every": 60}},
        "widgets": [{"type": "text", "x": 10, "y": 40, "text": "{{t}} C"}]})";
constexpr std::string_view kBuild =
    R"({"title": "Build", "sources": {"s": {"push": "build"}},
        "widgets": [{"type": "text", "x": 10, "y": 40, "text": "{{s}}"}]})";

class CommandRepliesTest : public DeviceManagerTest {
protected:
    // The reply, once the file reads off the main thread have run.
    Reply ask(Request request) {
        std::optional<Reply> reply;
        manager().handleNotifyRequest(request, [&](Reply r) {
            EXPECT_FALSE(reply) << "answered twice";
            reply = std::move(r);
        });
        services.executor.runAll();
        services.scheduler.runPending();
        return reply.value_or(Reply{.ok = false, .message = "(no reply)"});
    }
    void addScreen(const std::string& file, std::string_view json) {
        std::filesystem::create_directories(services.customScreens.folder());
        std::ofstream(services.customScreens.folder() / file) << json;
        services.customScreens.reload();
    }
    std::string write(const std::string& name, std::string_view bytes) {
        const auto path = services.dataDir.path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
};

TEST_F(CommandRepliesTest, AnswersEachWord) {
    connect();
    addScreen("weather.json", kWeather);  // not approved: it runs a command
    addScreen("build.json", kBuild);
    const std::string choices = "home, stocks, calculator, nowPlaying, screensaver, build";
    struct Case {
        Request request;
        Reply reply;
    };
    const Case cases[] = {
        {{"ping", "", 0}, {.ok = true, .lines = Lines{"Tarn is running"}}},
        {{"Ping", "", 0}, {.ok = false, .message = "this version of Tarn does not know \"Ping\""}},
        {{"screen list", "", 0},
         {.ok = false, .message = "this version of Tarn does not know \"screen list\""}},
        {{"set", "on", 0},
         {.ok = false, .message = "a name is up to 64 letters, digits, _ . and -"}},
        {{"set", "  ", 0, "temp"}, {.ok = false, .message = "the value is empty"}},
        {{"set", "21", 0, "temp"},
         {.ok = true,
          .lines = Lines{"note: no screen has a \"push\": \"temp\" source yet; the value is kept "
                         "for when one does"}}},
        {{"set", "green", 0, "build"}, {.ok = true}},
        {{"screen.show", "Stocks", 0}, {.ok = true}},
        {{"screen.show", "BUILD.JSON", 0}, {.ok = true}},
        {{"screen.show", "weather", 0},
         {.ok = false,
          .message = "weather.json is waiting for approval in Custom Screens, and is not shown "
                     "until it has it"}},
        {{"screen.show", "Moon.json", 0},
         {.ok = false, .message = "no page named \"Moon.json\"; there are: " + choices}},
        {{"debug.ax", "Notes", 0}, {.ok = false, .message = "no running app is called Notes"}},
        {{"screen.list", "", 0},
         {.ok = true,
          .lines = Lines{"home", "stocks", "calculator", "nowPlaying", "screensaver",
                         "build\tBuild", "weather\tWeather\twaiting for approval"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ask(c.request), c.reply) << c.request.command << " " << c.request.text;
    EXPECT_EQ(manager().navigator().fields().activeScreen, DeviceScreen::custom("build"));
    EXPECT_EQ(manager().pushedValues().entries().at("build").text, "green");

    // Approved, the screen loses its mark and can be shown.
    services.customScreens.trust().approve(services.customScreens.screens()[1]);
    EXPECT_EQ(ask({"screen.list", "", 0}).lines->back(), "weather\tWeather");
    EXPECT_EQ(ask({"screen.show", "Weather.Json", 0}), Reply{.ok = true});
    EXPECT_EQ(manager().navigator().fields().activeScreen, DeviceScreen::custom("weather"));
}

TEST_F(CommandRepliesTest, ListsFivePagesWithoutScreensAndRefusesShowingWithoutTheDevice) {
    EXPECT_EQ(ask({"screen.list", "", 0}),
              (Reply{.ok = true,
                     .lines = Lines{"home", "stocks", "calculator", "nowPlaying", "screensaver"}}));
    EXPECT_EQ(ask({"screen.show", "stocks", 0}),
              (Reply{.ok = false, .message = "Tarn is not connected to the device"}));
    connect();
    manager().screensaverControl().fields().screensaver.startsWhenScreenLocks = true;
    manager().screensaverControl().fields().screensaver.isScreenLocked = true;
    EXPECT_EQ(ask({"screen.show", "stocks", 0}),
              (Reply{.ok = false,
                     .message = "the computer is locked; Tarn keeps its screensaver up until it "
                                "unlocks"}));
    EXPECT_EQ(manager().navigator().fields().activeScreen, DeviceScreen::home());
}

TEST_F(CommandRepliesTest, ReportsAScreenFile) {
    // A grid, a sprite sheet missing and one present, a command and a
    // button that runs something.
    const std::string path = write("Dash board.json", R"({
        "title": "Dash",
        "sources": {"load": {"shell": "uptime", "every": 30}},
        "grid": {"cols": 2, "rows": 1},
        "widgets": [
            {"type": "text", "at": [0, 0], "text": "{{load}}"},
            {"type": "sprite", "x": 0, "y": 40, "sheet": "zeta.png", "count": 1},
            {"type": "sprite", "x": 0, "y": 80, "sheet": "\u00e9clair.png", "count": 1},
            {"type": "sprite", "x": 0, "y": 120, "sheet": "Alpha.png", "count": 1},
            {"type": "sprite", "x": 0, "y": 160, "sheet": "zeta.png", "count": 1},
            {"type": "box", "at": [1, 0], "colour": "red"}
        ]})");
    write("Alpha.png", "");
    const std::string F = "Dash board.json: ";
    const std::string oneFrame = "warning: widgets[%]: has one frame, so it never animates";
    auto frameWarning = [&](char index) {
        std::string line = F + oneFrame;
        line[line.find('%')] = index;
        return line;
    };
    // Warnings only: ok, findings first, the missing sheets by code point
    // (zeta before \u00e9clair), then the summary, the grid and the permission.
    EXPECT_EQ(ask({"screen.check", path, 0}),
              (Reply{.ok = true,
                     .lines = Lines{
                         frameWarning('1'), frameWarning('2'), frameWarning('3'), frameWarning('4'),
                         F + "warning: widgets[5].colour: is not a setting here and is ignored "
                             "(known: bg, border, borderWidth, frames, h, hidden, radius, type, "
                             "visible, w, x, y)",
                         F + "warning: sprite sheet zeta.png is not beside the file",
                         F + "warning: sprite sheet \u00e9clair.png is not beside the file",
                         F + "ok: \u201cDash\u201d, 6 widgets, 6 of 108 nodes",
                         "  grid 2\u00d71: columns 228, 228 \u00b7 rows 250 \u00b7 gap 8",
                         "  Runs every 30 s: uptime"}}));
    // Warnings left out.
    EXPECT_EQ(ask({"screen.cells", path, 0}),
              (Reply{.ok = true,
                     .lines = Lines{"grid 2\u00d71: columns 228, 228 \u00b7 rows 250 \u00b7 gap 8",
                                    "widgets[0] text at [0,0] \u2192 x 8 y 36 w 228 h 16",
                                    "widgets[1] sprite \u2192 x 0 y 40 w 120 h 112",
                                    "widgets[2] sprite \u2192 x 0 y 80 w 120 h 112",
                                    "widgets[3] sprite \u2192 x 0 y 120 w 120 h 112",
                                    "widgets[4] sprite \u2192 x 0 y 160 w 120 h 112",
                                    "widgets[5] box at [1,0] \u2192 x 244 y 36 w 228 h 250"}}));
}

TEST_F(CommandRepliesTest, AFileWithAnErrorIsNotOk) {
    const std::string path = write("bad.json", R"({"widgets": [
        {"type": "box", "x": 0, "y": 40, "w": 10, "h": 10, "colour": "red"},
        {"type": "box", "x": 0, "y": 40}]})");
    const std::string colour =
        "bad.json: warning: widgets[0].colour: is not a setting here and is ignored (known: bg, "
        "border, borderWidth, frames, h, hidden, radius, type, visible, w, x, y)";
    const std::string noW = "bad.json: error: widgets[1].w: is missing";
    const std::string noH = "bad.json: error: widgets[1].h: is missing";
    // The findings alone, no summary.
    EXPECT_EQ(ask({"screen.check", path, 0}),
              (Reply{.ok = false, .lines = Lines{colour, noW, noH}}));
    // What was placed, then the errors.
    EXPECT_EQ(
        ask({"screen.cells", path, 0}),
        (Reply{.ok = false, .lines = Lines{"widgets[0] box \u2192 x 0 y 40 w 10 h 10", noW, noH}}));
}

TEST_F(CommandRepliesTest, ReadsOnlyRegularFilesOfAtMostOneMebibyte) {
    const std::string fifo = (services.dataDir.path() / "pipe.json").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = write("huge.json", std::string(2 << 20, ' '));
    const std::string folder = services.dataDir.path().string();
    for (const std::string& text :
         {fifo, huge, folder, std::string("relative.json"), std::string(""), folder + "/none.json"})
        for (const char* command : {"screen.check", "screen.cells"}) {
            // Refused before any work is queued, or by the queued read, never waiting.
            EXPECT_EQ(ask({command, text, 0}),
                      (Reply{.ok = false, .message = "could not read " + text}))
                << command << " " << text;
        }
    // A file of exactly the limit is read (and found not to be a screen).
    const std::string full = write("full.json", std::string(ScreenReports::kMaxFileBytes, ' '));
    EXPECT_NE(ask({"screen.check", full, 0}).message, "could not read " + full);
}

// A file check that has not started 2 s after it came, waiting behind
// others or for a worker, is answered busy at once, and its work then does
// nothing; so is the one that would run last when too many wait. One whose
// worker came in time is answered by it.
TEST_F(CommandRepliesTest, AFileCheckWaitingLongOrBehindTooManyIsToldTarnIsBusy) {
    using namespace std::chrono_literals;
    const std::string path = write("build.json", kBuild);
    std::vector<Reply> replies;
    auto collect = [&](Reply reply) { replies.push_back(std::move(reply)); };
    auto check = [&] { manager().handleNotifyRequest({"screen.check", path, 0}, collect); };
    check();
    services.scheduler.advance(2s);
    EXPECT_EQ(replies, std::vector<Reply>{Reply::busy()});
    EXPECT_EQ(services.executor.runAll(), 1u);
    services.scheduler.runPending();
    EXPECT_EQ(replies.size(), 1u);

    // Four at the workers, four waiting, and one too many.
    const size_t asked = ClientWorkQueue::kMostRunning + ClientWorkQueue::kMostWaiting + 1;
    for (size_t i = 0; i < asked; ++i) check();
    EXPECT_EQ(replies, std::vector<Reply>(2, Reply::busy()));
    services.scheduler.advance(1s);
    EXPECT_EQ(services.executor.runAll(), ClientWorkQueue::kMostRunning);
    services.scheduler.runPending();
    EXPECT_EQ(services.executor.runAll(), ClientWorkQueue::kMostWaiting);
    services.scheduler.advance(5s);
    ASSERT_EQ(replies.size(), asked + 1);
    for (size_t i = 2; i < replies.size(); ++i) EXPECT_TRUE(replies[i].ok) << i;
}

// Processes that ask for checks again at once fill the places; a newcomer's
// check is not refused, and is the next to run.
TEST_F(CommandRepliesTest, ANewcomersFileCheckRunsBeforeThoseOfProcessesAskingAgain) {
    const std::string heavy = write("heavy.json", kBuild);
    const std::string small = write("small.json", kWeather);
    std::vector<std::pair<int, Reply>> replies;
    auto check = [&](int process, const std::string& path) {
        manager().handleNotifyRequest(
            {"screen.check", path, 0},
            [&replies, process](Reply reply) { replies.emplace_back(process, std::move(reply)); },
            NotifyServer::Client{.process = process});
    };
    // Two processes, each served before.
    for (int process : {101, 102}) {
        check(process, heavy);
        services.executor.runAll();
        services.scheduler.runPending();
    }
    replies.clear();
    const size_t places = ClientWorkQueue::kMostRunning + ClientWorkQueue::kMostWaiting;
    for (size_t i = 0; i < places; ++i) check(101 + static_cast<int>(i % 2), heavy);
    check(999, small);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_NE(replies[0].first, 999);
    EXPECT_EQ(replies[0].second, Reply::busy());

    // A worker comes free: the newcomer's check runs next.
    ASSERT_TRUE(services.executor.runNext());
    services.scheduler.runPending();
    for (size_t i = 1; i < ClientWorkQueue::kMostRunning; ++i)
        ASSERT_TRUE(services.executor.runNext());
    ASSERT_TRUE(services.executor.runNext());
    services.scheduler.runPending();
    ASSERT_EQ(replies.size(), 1u + ClientWorkQueue::kMostRunning + 1);
    EXPECT_EQ(replies.back().first, 999);
    EXPECT_TRUE(replies.back().second.ok);
}

// A snapshot waits on the device, not on the main thread: it gives its
// place at the channel's handler up.
TEST_F(CommandRepliesTest, ASnapshotWaitsAtTheAppOffTheHandlersPlaces) {
    connect();
    bool waits = false;
    manager().handleNotifyRequest(
        {"snapshot", "", 0}, [](Reply) {},
        NotifyServer::Client{.process = 5, .waits = [&] { waits = true; }});
    EXPECT_TRUE(waits);
}

}  // namespace
}  // namespace tarn
