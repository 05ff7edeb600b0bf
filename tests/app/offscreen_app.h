#pragma once
// A widget application for one test, drawn offscreen unless the environment
// names a display platform.
#include <stdlib.h>

#include <QApplication>

namespace tarn {

inline QApplication* startOffscreenApp() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}

}  // namespace tarn
