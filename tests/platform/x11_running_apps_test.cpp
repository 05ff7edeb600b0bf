#include "platform/linux/x11_running_apps.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"
#include "support/x11_desktop.h"
#include "support/xvfb.h"

namespace tarn {
namespace {

TEST(X11RunningApps, ListsTheDesktopsWindowsByTheirDesktopEntries) {
    Xvfb server;
    if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed";
    TempDir applications;
    std::ofstream(applications.path() / "org.example.Notes.desktop")
        << "[Desktop Entry]\nType=Application\nName=Example Notes\nStartupWMClass=NotesMain\n";
    X11Desktop desktop(server.display());
    // The lengths count both null terminators, here 5 + 1 + 9 + 1 = 16.
    desktop.map(std::string_view("notes\0NotesMain\0", 16));
    const uint32_t tray = desktop.map(std::string_view("tray\0Tray\0", 10));
    // The state that matters stands second, so the whole list has to be searched and not just its
    // first atom.
    desktop.setAtoms(tray, "_NET_WM_STATE", {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR"});
    const uint32_t dock = desktop.map(std::string_view("panel\0Panel\0", 12));
    desktop.setAtoms(dock, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DOCK"});
    const uint32_t typed = desktop.map(std::string_view("xterm\0XTerm\0", 12));
    // A window typed as normal must count the same as the first one, which has no type.
    desktop.setAtoms(typed, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_NORMAL"});
    const uint32_t ours = desktop.map(std::string_view("tarn\0Tarn\0", 10));
    // The window with our own process id takes the id handed to the constructor, not its class;
    // the name still reads Tarn.
    desktop.setPID(ours, static_cast<uint32_t>(::getpid()));
    // The windows and their properties have to be on the server before the list is read.
    desktop.sync();

    X11RunningApps apps(server.display(), {applications.path()}, "org.example.Tarn", ::getpid());
    // The flag is false for the window that skips the taskbar and for the dock, yet both stay in
    // the list.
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
