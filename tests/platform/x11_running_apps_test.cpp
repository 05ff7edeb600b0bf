#include "platform/linux/x11_running_apps.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace tarn {
namespace {

// A client that maps windows and lists them as a window manager would.
class Desktop {
public:
    explicit Desktop(const std::string& display) {
        connection_ = xcb_connect(display.c_str(), nullptr);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~Desktop() { xcb_disconnect(connection_); }

    uint32_t map(std::string_view instanceAndClass) {
        uint32_t window = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS,
                            XCB_ATOM_STRING, 8, static_cast<uint32_t>(instanceAndClass.size()),
                            instanceAndClass.data());
        xcb_map_window(connection_, window);
        clients_.push_back(window);
        set(root_, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, clients_);
        return window;
    }
    void setAtoms(uint32_t window, const char* property, std::vector<const char*> names) {
        std::vector<uint32_t> atoms;
        for (const char* name : names) atoms.push_back(atom(name));
        set(window, property, XCB_ATOM_ATOM, atoms);
    }
    void setPID(uint32_t window, uint32_t pid) {
        set(window, "_NET_WM_PID", XCB_ATOM_CARDINAL, {pid});
    }
    void sync() {
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

private:
    uint32_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::string_view(name).size()),
                            name),
            nullptr);
        const uint32_t value = reply->atom;
        std::free(reply);
        return value;
    }
    void set(uint32_t window, const char* property, uint32_t type,
             const std::vector<uint32_t>& values) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom(property), type, 32,
                            static_cast<uint32_t>(values.size()), values.data());
    }

    xcb_connection_t* connection_;
    uint32_t root_;
    std::vector<uint32_t> clients_;
};

TEST(X11RunningApps, ListsTheDesktopsWindowsByTheirDesktopEntries) {
    Xvfb server;
    if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed";
    TempDir applications;
    std::ofstream(applications.path() / "org.example.Notes.desktop")
        << "[Desktop Entry]\nType=Application\nName=Example Notes\nStartupWMClass=NotesMain\n";
    Desktop desktop(server.display());
    desktop.map(std::string_view("notes\0NotesMain\0", 16));
    const uint32_t tray = desktop.map(std::string_view("tray\0Tray\0", 10));
    desktop.setAtoms(tray, "_NET_WM_STATE", {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR"});
    const uint32_t dock = desktop.map(std::string_view("panel\0Panel\0", 12));
    desktop.setAtoms(dock, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DOCK"});
    const uint32_t typed = desktop.map(std::string_view("xterm\0XTerm\0", 12));
    desktop.setAtoms(typed, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_NORMAL"});
    const uint32_t ours = desktop.map(std::string_view("tarn\0Tarn\0", 10));
    desktop.setPID(ours, static_cast<uint32_t>(::getpid()));
    desktop.sync();

    X11RunningApps apps(server.display(), {applications.path()}, "org.example.Tarn", ::getpid());
    const std::vector<RunningApplication> expected = {
        {"org.example.Notes", "Example Notes", true},
        {"Tray", "Tray", false},
        {"Panel", "Panel", false},
        {"XTerm", "XTerm", true},
        {"org.example.Tarn", "Tarn", true},
    };
    EXPECT_EQ(apps.runningApplications(), expected);
}

TEST(X11RunningApps, WithoutADisplayListsNothing) {
    for (std::optional<std::string> display : {std::optional<std::string>(), std::optional<std::string>(":999")})
        EXPECT_TRUE(X11RunningApps(display, {}, std::nullopt, ::getpid()).runningApplications().empty());
}

}  // namespace
}  // namespace tarn
