// The app on an X desktop of our own with a window manager and the emulated
// device: closing the window without a tray leaves the device driven, a
// second start shows the first copy's window and exits, and a tray that comes
// up later gets the icon.
#include <gtest/gtest.h>
#include <signal.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "emulator/pty_emulator.h"
#include "link/message_type.h"
#include "pages/page_vocabulary.h"
#include "program_runner.h"
#include "support/process_checks.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;

// Windows of the test's X server as the window manager and the tray see them.
class DisplayWindows {
public:
    explicit DisplayWindows(const std::string& display)
        : connection_(xcb_connect(display.c_str(), nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        pidAtom_ = atom("_NET_WM_PID");
    }
    ~DisplayWindows() { xcb_disconnect(connection_); }
    DisplayWindows(const DisplayWindows&) = delete;
    DisplayWindows& operator=(const DisplayWindows&) = delete;

    // Whether a window manager has taken the screen (it owns WM_S0).
    bool managed() {
        auto* reply = xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, atom("WM_S0")), nullptr);
        const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
        std::free(reply);
        return owned;
    }

    // Asks the window manager to close `window`, as its close button or key
    // would: it then sends the window WM_DELETE_WINDOW.
    void askToClose(xcb_window_t window) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("_NET_CLOSE_WINDOW");
        event.data.data32[0] = XCB_CURRENT_TIME;
        event.data.data32[1] = 2;  // from a pager or the user
        xcb_send_event(connection_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
    }

    // Whether a window of `pid` sits, at any depth, inside a window of `host`.
    bool embeds(pid_t host, pid_t pid) { return below(root_, host, pid, false); }

private:
    bool below(xcb_window_t window, pid_t host, pid_t pid, bool insideHost) {
        const std::optional<uint32_t> owner = ownerOf(window);
        if (insideHost && owner == static_cast<uint32_t>(pid)) return true;
        insideHost = insideHost || owner == static_cast<uint32_t>(host);
        auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
        if (!tree) return false;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        bool found = false;
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i)
            found = below(children[i], host, pid, insideHost);
        std::free(tree);
        return found;
    }
    std::optional<uint32_t> ownerOf(xcb_window_t window) {
        auto* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1),
            nullptr);
        std::optional<uint32_t> pid;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
            pid = *static_cast<uint32_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return pid;
    }
    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return value;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
};

class DesktopSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (xvfb.display().empty()) GTEST_SKIP() << "Xvfb is not installed";
        for (const char* program : {"/usr/bin/openbox", "/usr/bin/trayer", "/usr/bin/xdotool"})
            if (!std::filesystem::exists(program)) GTEST_SKIP() << program << " is not installed";
        env.set("DISPLAY", xvfb.display());
        env.set("QT_QPA_PLATFORM", "xcb");
        // No session bus: no StatusNotifierItem host either.
        env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home.path() / "no-bus").string());
        windowManager = start({"/usr/bin/openbox", "--sm-disable"}, "openbox.txt");
        // A window mapped before the manager runs is never managed: Alt+F4 would reach nobody.
        DisplayWindows windows(xvfb.display());
        ASSERT_TRUE(waitFor([&] { return windows.managed(); }, 30s))
            << fileText(home.path() / "openbox.txt");
        auto started = PtyEmulator::start((home.path() / "device").string());
        ASSERT_TRUE(started.ok()) << started.error();
        emulator = std::move(*started);
        app = start({TARN_APP_PROGRAM, "--device=" + emulator->linkPath()}, "app.txt");
        ASSERT_TRUE(waitFor([&] { return pageDrawn() && mainWindowShown(); }, 60s))
            << fileText(home.path() / "app.txt");
    }
    void TearDown() override {
        if (app > 0) {
            ::kill(app, SIGTERM);
            EXPECT_EQ(exitStatus(app), 0);
        }
        for (pid_t helper : {tray, windowManager})
            if (helper > 0) {
                ::kill(helper, SIGTERM);
                exitStatus(helper);
            }
    }

    pid_t start(std::vector<std::string> arguments, const char* log) {
        const auto path = home.path() / log;
        const pid_t pid = spawn(std::move(arguments), env, path.c_str(), path.c_str());
        EXPECT_GT(pid, 0) << log;
        return pid;
    }
    // xdotool's exit status; its output goes to xdotool.txt.
    int xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "/usr/bin/xdotool");
        const auto out = home.path() / "xdotool.txt";
        return exitStatus(spawn(std::move(arguments), env, out.c_str(), out.c_str()));
    }
    std::string xdotoolText() { return fileText(home.path() / "xdotool.txt"); }
    bool mainWindowShown() {
        return xdotool({"search", "--all", "--onlyvisible", "--pid", std::to_string(app), "--name",
                        "^Tarn$"}) == 0;
    }
    bool pageDrawn() {
        return emulator->call([](EmulatedDevice& device) {
            return device.tree(PageSlot::current).contains(NodeId::pageRoot);
        });
    }
    size_t pings() {
        return emulator->call(
            [](EmulatedDevice& device) { return device.received(MessageType::ping).size(); });
    }
    bool running(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == 0; }

    Xvfb xvfb;
    TempDir home;
    Environment env{home.path()};
    std::unique_ptr<PtyEmulator> emulator;
    pid_t windowManager = -1;
    pid_t tray = -1;
    pid_t app = -1;
};

TEST_F(DesktopSessionTest, WithoutATrayClosingKeepsTheDeviceDrivenAndASecondStartShowsTheWindow) {
    // Closed as a person would, through the window manager. Not by typing
    // Alt+F4: openbox now and then misses a key typed while it takes its key
    // bindings again after a keyboard map change, and the window stays.
    ASSERT_EQ(xdotool({"search", "--all", "--onlyvisible", "--pid", std::to_string(app), "--name",
                       "^Tarn$"}),
              0);
    DisplayWindows windows(xvfb.display());
    windows.askToClose(static_cast<xcb_window_t>(std::stoul(xdotoolText())));
    ASSERT_TRUE(waitFor([&] { return !mainWindowShown(); }, 10s));
    const size_t before = pings();
    ASSERT_TRUE(waitFor([&] { return pings() >= before + 3; }, 10s)) << "the pings stopped";
    EXPECT_TRUE(running(app));
    EXPECT_TRUE(pageDrawn());

    const pid_t second = start({TARN_APP_PROGRAM, "--device=" + emulator->linkPath()}, "second.txt");
    EXPECT_EQ(exitStatus(second), 0) << fileText(home.path() / "second.txt");
    EXPECT_TRUE(waitFor([&] { return mainWindowShown(); }, 10s));
    EXPECT_TRUE(running(app));
}

TEST_F(DesktopSessionTest, ATrayThatComesUpLaterGetsTheIcon) {
    DisplayWindows windows(xvfb.display());
    tray = start({"/usr/bin/trayer", "--edge", "top", "--align", "right", "--widthtype", "request"},
                 "trayer.txt");
    EXPECT_TRUE(waitFor([&] { return windows.embeds(tray, app); }, 20s))
        << fileText(home.path() / "trayer.txt") << fileText(home.path() / "app.txt");
}

}  // namespace
}  // namespace tarn
