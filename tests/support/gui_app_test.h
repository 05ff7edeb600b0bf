#pragma once
// A suite that draws with Qt needs a QGuiApplication; it makes one for its
// own run unless the process already has one.
#include <gtest/gtest.h>

#include <QGuiApplication>

namespace tarn {

class GuiAppTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 0;
        if (!QCoreApplication::instance()) app = new QGuiApplication(argc, nullptr);
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
    }

private:
    static inline QGuiApplication* app = nullptr;
};

}  // namespace tarn
