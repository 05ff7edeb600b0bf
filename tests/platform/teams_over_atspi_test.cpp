// The Teams backend over a private accessibility bus that serves a Teams
// call window, read off the main thread as the app reads it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <thread>

#include "media/atspi_teams_accessibility.h"
#include "platform/linux/atspi_accessibility.h"
#include "support/fake_atspi.h"
#include "support/manual_scheduler.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

using Control = TeamsCall::Control;

// Points the desktop-entry lookup at a folder that holds only the Linux client.
class DesktopEntries {
public:
    // Writes the single entry, keeps the old values and then redirects both variables.
    // XDG_DATA_DIRS names a folder that is never created, so entries installed on the machine
    // cannot change the result.
    DesktopEntries() {
        std::filesystem::create_directories(dir_.path() / "home/applications");
        std::ofstream(dir_.path() / "home/applications/teams-for-linux.desktop")
            << "[Desktop Entry]\nType=Application\nName=Teams for Linux\nExec=teams-for-linux\n";
        for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS"})
            if (const char* value = ::getenv(name)) saved_[name] = value;
        ::setenv("XDG_DATA_HOME", (dir_.path() / "home").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (dir_.path() / "none").c_str(), 1);
    }
    // Puts the environment back for later tests in the same process. The body runs before dir_ is
    // destroyed, so the variables never name a deleted folder.
    ~DesktopEntries() {
        for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
            // A variable that was unset has no saved entry and is unset again, which is not the
            // same as setting it to an empty text.
            if (saved_.contains(name))
                ::setenv(name, saved_[name].c_str(), 1);
            else
                ::unsetenv(name);
        }
    }

private:
    TempDir dir_;
    std::map<std::string, std::string> saved_;
};

TEST(TeamsOverAtSpi, ReadsAndPressesTheCallControls) {
    // Stands first so that the redirected variables are in place before the reader thread starts
    // and are restored only after the backend and the bus are gone.
    DesktopEntries entries;
    // The tree covers the different sources of a label. Leave has a name of its own; the
    // microphone has an empty name and is read from the text after it; the timer's own name is no
    // time, so 00:42 has to come from its child.
    PrivateAtSpiBus bus({
        {"/app", {"application", "teams-for-linux", "", "", {}, {"/app/w"}, "", false}},
        {"/app/w",
         {"frame",
          "Standup | Microsoft Teams",
          "",
          "",
          {0, 0, 800, 600},
          {"/app/w/leave", "/app/w/mic", "/app/w/timer"},
          "/app",
          false}},
        {"/app/w/leave",
         {"push button", "Leave", "", "hangup-button", {1, 1, 40, 20}, {}, "/app/w", false}},
        {"/app/w/mic",
         {"toggle button",
          "",
          "Unmute (Ctrl+Shift+M)",
          "microphone-button",
          {1, 1, 40, 20},
          {},
          "/app/w",
          true}},
        {"/app/w/timer",
         {"section",
          "Call duration",
          "",
          "call-duration-custom",
          {},
          {"/app/w/timer/text"},
          "/app/w",
          false}},
        {"/app/w/timer/text", {"label", "00:42", "", "", {}, {}, "/app/w/timer", false}},
    });
    if (!bus.started()) GTEST_SKIP() << "no dbus-daemon to run a private bus";
    ManualScheduler clock;
    AtSpiTeamsAccessibility teams({
        .accessibility = std::make_unique<AtSpiAccessibility>(bus.sessionBus()),
        .microphone = nullptr,
        .clock = clock,
        .sleep = {},
    });
    TeamsCall::Labels labels;
    bool pressed = false;
    // Reading and pressing run in sequence on one thread. The results need no lock because the
    // main thread looks at them only after join.
    std::thread reader([&] {
        labels = teams.readControls();
        pressed = teams.press(Control::microphone);
    });
    reader.join();
    const TeamsCall::Labels expected{{Control::leave, "Leave"},
                                     {Control::microphone, "Unmute (Ctrl+Shift+M)"},
                                     {Control::duration, "00:42"},
                                     {Control::window, "Standup | Microsoft Teams"}};
    EXPECT_EQ(labels, expected);
    EXPECT_TRUE(pressed);
    // Exactly one press shows that reading the labels presses nothing.
    EXPECT_EQ(bus.fake().presses, 1);
}

}  // namespace
}  // namespace tarn
