// The `tarn` tool against the running app and the emulated device on a
// pseudo-terminal: toasts on the panel, their refusals and a snapshot.
#include <gtest/gtest.h>
#include <signal.h>

#include <optional>

#include "base/files.h"
#include "emulator/pty_emulator.h"
#include "pages/page_vocabulary.h"
#include "program_runner.h"
#include "support/flood_process.h"
#include "support/process_checks.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kToast = 9000;

struct ToolRun {
    int status = -1;
    std::string output;
    std::string errors;
};

class NotifyOnEmulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = PtyEmulator::start((home.path() / "device").string());
        ASSERT_TRUE(started.ok()) << started.error();
        emulator = std::move(*started);
        app = spawn({TARN_APP_PROGRAM, "--device=" + emulator->linkPath()}, env,
                    (home.path() / "app-errors.txt").c_str());
        ASSERT_GT(app, 0);
        ASSERT_TRUE(waitFor([&] { return tool({"ping"}).status == 0 && pageDrawn(); }, 60s));
    }
    void TearDown() override {
        if (app > 0) {
            ::kill(app, SIGTERM);
            EXPECT_EQ(exitStatus(app), 0);
        }
    }

    ToolRun tool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), TARN_TOOL_PROGRAM);
        const auto out = home.path() / "out.txt";
        const auto err = home.path() / "err.txt";
        ToolRun run;
        run.status = exitStatus(spawn(arguments, env, err.c_str(), out.c_str()));
        run.output = fileText(out);
        run.errors = fileText(err);
        return run;
    }
    bool pageDrawn() {
        return emulator->call([](EmulatedDevice& device) {
            return device.tree(PageSlot::current).contains(NodeId::pageRoot);
        });
    }
    // The toast's line while the toast is the page root's last child.
    std::optional<std::string> toastOnTop() {
        return emulator->call([](EmulatedDevice& device) -> std::optional<std::string> {
            const NodeTree& page = device.tree(PageSlot::current);
            const auto* root = page.find(NodeId::pageRoot);
            if (!root || root->children.empty() || root->children.back() != kToast) return {};
            const auto* line = page.find(kToast + 2);
            return line ? line->text : "";
        });
    }
    bool toastGone() {
        return emulator->call([](EmulatedDevice& device) {
            return !device.tree(PageSlot::current).contains(kToast);
        });
    }

    TempDir home;
    Environment env{home.path()};
    std::unique_ptr<PtyEmulator> emulator;
    pid_t app = -1;
};

TEST_F(NotifyOnEmulatorTest, ToastsComeAndGoOnThePanel) {
    // Shown on top, then gone after its seconds.
    auto run = tool({"notify", "Build", "finished", "--seconds", "1.5"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(waitFor([&] { return toastOnTop() == "Build finished"; }));
    EXPECT_TRUE(waitFor([&] { return toastGone(); }, 5s));

    // A second notify replaces the first.
    EXPECT_EQ(tool({"notify", "First", "--seconds", "60"}).status, 0);
    EXPECT_TRUE(waitFor([&] { return toastOnTop() == "First"; }));
    EXPECT_EQ(tool({"notify", "Second", "--seconds", "60"}).status, 0);
    EXPECT_TRUE(waitFor([&] { return toastOnTop() == "Second"; }));
    EXPECT_EQ(emulator->call([](EmulatedDevice& device) {
        const auto& children = device.tree(PageSlot::current).find(NodeId::pageRoot)->children;
        return std::count(children.begin(), children.end(), kToast);
    }),
              1);

    // A new page brings it back on top.
    EXPECT_EQ(tool({"screen", "show", "stocks"}).status, 0);
    EXPECT_TRUE(waitFor([&] {
        return emulator->call([](EmulatedDevice& device) {
            const auto* title = device.tree(PageSlot::current).find(603);
            return title && title->text == "Markets";
        }) && toastOnTop() == "Second";
    }));

    // A tap on it ends it.
    emulator->call([](EmulatedDevice& device) {
        device.tap(100, 50);
        return 0;
    });
    EXPECT_TRUE(waitFor([&] { return toastGone(); }));
}

TEST_F(NotifyOnEmulatorTest, RefusesBadSecondsAndAMissingDeviceAndTakesASnapshot) {
    const std::string seconds = "--seconds needs a number from 1 to 600";
    for (const char* value : {"0.5", "601"}) {
        auto run = tool({"notify", "hi", "--seconds", value});
        EXPECT_EQ(run.status, 1) << value;
        EXPECT_EQ(run.errors, seconds + "\n") << value;
    }
    // Not a number: the tool itself refuses, with its usage.
    auto run = tool({"notify", "hi", "--seconds", "soon"});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.errors.starts_with("tarn: " + seconds + "\n")) << run.errors;
    EXPECT_TRUE(toastGone());

    const auto shot = home.path() / "panel.png";
    run = tool({"snapshot", shot.string()});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.output, shot.string() + "\n");
    EXPECT_TRUE(fileText(shot).starts_with("\x89PNG\r\n"));

    emulator->unplug();
    run = tool({"notify", "hi"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "Tarn is not connected to the device\n");
}

// 16,000 shell sources, every one read by a text (about 640 KB): dropped into
// the Screens folder, never approved.
std::string crowdedScreenFile() {
    constexpr int kSources = 16000;
    constexpr int kTexts = 100;
    std::string sources;
    std::vector<std::string> texts(kTexts);
    for (int i = 0; i < kSources; ++i) {
        const std::string key = "s" + std::to_string(i);
        sources += (i == 0 ? "" : ", ") +
                   ("\"" + key + "\": {\"shell\": \"echo " + std::to_string(i) + "\"}");
        texts[i % kTexts] += "{{" + key + "}}";
    }
    std::string widgets;
    for (int i = 0; i < kTexts; ++i) {
        widgets += (i == 0 ? "" : ", ") +
                   (R"({"type": "text", "x": 0, "y": )" + std::to_string(40 + 2 * i) +
                    R"(, "text": ")" + texts[i] + "\"}");
    }
    return R"({"title": "Crowded", "sources": {)" + sources + R"(}, "widgets": [)" + widgets + "]}";
}

TEST_F(NotifyOnEmulatorTest, ACrowdedScreenFileLeavesTheDeviceAndTheToolAnswering) {
    const auto folder = home.path() / "DATA" / "Tarn" / "Screens";
    ASSERT_TRUE(files::writeAtomically(folder / "crowded.json", crowdedScreenFile()));
    ASSERT_TRUE(
        files::writeAtomically(folder / "marker.json", R"({"title": "Marker", "widgets": []})"));
    // The app has read the folder with both files in it.
    ASSERT_TRUE(waitFor(
        [&] {
            auto run = tool({"screen", "list"});
            return run.status == 0 && run.output.find("marker\t") != std::string::npos;
        },
        120s));

    // Each asks once; the tool gives up after its own 30 s.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(tool({"ping"}).status, 0);
    EXPECT_EQ(tool({"screen", "show", "stocks"}).status, 0);

    // A device plugged in again is greeted and given its page.
    emulator->unplug();
    ASSERT_TRUE(emulator->plug().ok());
    EXPECT_TRUE(waitFor([&] { return pageDrawn(); }, 60s));
    EXPECT_EQ(tool({"ping"}).status, 0);
}

// Another process that keeps many requests open and sends each again the
// moment it is answered denies the tool nothing: neither a flood of pings
// nor snapshots that a device silent on them keeps waiting at the app.
TEST_F(NotifyOnEmulatorTest, FloodsOfRequestsDenyTheToolNothing) {
    emulator->call([](EmulatedDevice& device) { device.setSnapshotFault(SnapshotFault::silent); });
    const auto socket = home.path() / "run" / "Tarn" / "tarn.sock";
    struct Case {
        size_t connections;
        const char* command;
    };
    for (const Case& c : {Case{20, "snapshot"}, Case{600, "ping"}}) {
        FloodProcess flood(TARN_FLOOD_PROGRAM, socket, c.connections, c.command);
        ASSERT_TRUE(flood.ready()) << c.command;
        const std::vector<std::vector<std::string>> asked{{"set", "flood", "on"}, {"ping"}};
        for (int i = 0; i < 10; ++i) {
            for (const auto& arguments : asked) {
                auto run = tool(arguments);
                EXPECT_EQ(run.status, 0)
                    << c.command << " " << i << " " << arguments[0] << ": " << run.errors;
            }
        }
    }
}

}  // namespace
}  // namespace tarn
