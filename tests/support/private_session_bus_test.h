#pragma once
// A suite whose tests share one application and one private session bus: the
// process keeps its first session bus connection, so the bus outlives each test.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "private_dbus.h"

namespace tarn {

class PrivateSessionBusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 0;
        app = new QCoreApplication(argc, nullptr);
        privateBus = new PrivateDBus;
        privateBus->becomeSessionBus();
    }
    static void TearDownTestSuite() {
        delete privateBus;
        delete app;
    }

    // Runs the event loop until the condition holds or the time is up.
    template <typename Condition>
    static bool waitFor(Condition condition, int milliseconds = 5000) {
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() < milliseconds) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        return condition();
    }

    static inline QCoreApplication* app = nullptr;
    static inline PrivateDBus* privateBus = nullptr;
};

}  // namespace tarn
