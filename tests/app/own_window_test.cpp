// The app's own windows, named as the front-application source names them,
// never switch the macro profile.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <fstream>

#include "app/tarn_app.h"
#include "base/app_environment.h"
#include "platform/linux/x11_app_activation_source.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

TEST(TarnApp, ItsOwnWindowLeavesTheActiveProfileAlone) {
    ASSERT_EQ(::setenv("TARN_TEST_RUN", "", 1), 0);
    TempDir home;
    for (const char* folder : {"CONFIG", "DATA", "STATE"})
        ::setenv((std::string("XDG_") + folder + "_HOME").c_str(), (home.path() / folder).c_str(),
                 1);
    int argc = 1;
    char name[] = "app_tests";
    char* argv[] = {name, nullptr};
    QApplication qtApp(argc, argv);
    TarnApp app({.devicePath = (home.path() / "tarn").string()});

    ProfileStore& store = app.deviceManager().profiles();
    const UUID first = store.activeID();
    const UUID fallback = store.addProfile(false).id;
    store.setFallbackProfile(fallback);
    store.select(first);
    ProfileAutoSwitcher& switcher = app.deviceManager().autoSwitcher();

    // The program's windows carry its file name and the app's name as their
    // class; they are named by the desktop entry when it is installed.
    const std::string instance = std::filesystem::path(TARN_APP_PROGRAM).filename().string();
    const std::string windowClass = appDisplayName();
    const std::filesystem::path applications = home.path() / "applications";
    std::filesystem::create_directories(applications);
    for (bool installed : {false, true}) {
        if (installed)
            std::ofstream(applications / "tarn.desktop")
                << "[Desktop Entry]\nType=Application\nName=Tarn\nExec=Tarn\n";
        const RunningApp own =
            X11AppActivationSource::applicationForClass(instance, windowClass, {applications});
        switcher.evaluate(own.appID, own.name);
        EXPECT_EQ(store.activeID(), first) << own.appID.value_or("no id");
    }

    // Any other app still switches to the fallback.
    const RunningApp other =
        X11AppActivationSource::applicationForClass("xterm", "XTerm", {applications});
    switcher.evaluate(other.appID, other.name);
    EXPECT_EQ(store.activeID(), fallback);
}

}  // namespace
}  // namespace tarn
