#pragma once
// A widget application for one test, drawn offscreen unless the environment
// names a display platform.
#include <stdlib.h>

#include <QApplication>
#include <filesystem>

namespace tarn {

inline QApplication* startOffscreenApp() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}

// An app run as tests make it: the test-run marker set, and the user's
// folders (config, data, state) under `home`.
inline void useTestRunFolders(const std::filesystem::path& home) {
    ::setenv("TARN_TEST_RUN", "", 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
}

}  // namespace tarn
