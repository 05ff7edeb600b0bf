#include "support/pane_fixture.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <QApplication>
#include <QLocale>
#include <memory>
#include <optional>

#include "base/undo_manager.h"
#include "support/window_geometry_checks.h"
#include "support/xvfb.h"
#include "views/contrast_style.h"

namespace tarn {

QApplication& paneApplication() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
    // Offscreen, a laptop's 1280 x 800 screen rather than 800 x 600.
    useOffscreenScreen();
    ::setenv("LANG", "en_US.UTF-8", 1);
    ::setenv("TZ", PaneFixture::timeZone, 1);
    ::tzset();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    static int argc = 1;
    static char name[] = "pane_tests";
    static char* argv[] = {name, nullptr};
    // One for the whole process, since Qt does not take a second application
    // well; it goes after the last test, while Qt can still tidy up.
    struct Application : ::testing::Environment {
        std::unique_ptr<QApplication> app;
        void TearDown() override { app.reset(); }
    };
    auto* environment = new Application;
    environment->app = std::make_unique<QApplication>(argc, argv);
    // Drawn as the app draws.
    useContrastStyle();
    ::testing::AddGlobalTestEnvironment(environment);
    return *environment->app;
}

namespace {

struct XvfbEnvironment : ::testing::Environment {
    std::unique_ptr<Xvfb> server;
    void TearDown() override { server.reset(); }
};

}  // namespace

// Kept until the application is gone: environments end in reverse order.
bool startXvfbApplication(const std::function<void()>& beforeApplication) {
    static std::optional<bool> started;
    if (started) return *started;
    started = false;
    if (QCoreApplication::instance()) return false;
    auto* environment = new XvfbEnvironment;
    environment->server = std::make_unique<Xvfb>("1024x768x24");
    ::testing::AddGlobalTestEnvironment(environment);
    if (environment->server->display().empty()) return false;
    ::setenv("DISPLAY", environment->server->display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // No session bus belongs to this display; looking for one through it
    // leaves libdbus's allocations behind.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    if (beforeApplication) beforeApplication();
    paneApplication();
    started = true;
    return true;
}

PaneFixture::PaneFixture() : undo_(std::make_shared<UndoManager>()) {
    paneApplication();
    manager_ = std::make_unique<DeviceManager>(services.make(), false);
    services.profiles.setUndoManager(undo_);
}

PaneFixture::~PaneFixture() = default;

void PaneFixture::announce(ConnectionState state) {
    manager_->fields().state = std::move(state);
    manager_->fields().onChange();
}

void PaneFixture::setConnecting(std::string path) {
    announce({ConnectionState::Connecting{std::move(path)}});
}

void PaneFixture::setConnected(std::string path, HelloPayload hello) {
    announce({ConnectionState::Connected{std::move(path), std::move(hello)}});
}

void PaneFixture::setDisconnected() {
    announce({ConnectionState::Disconnected{}});
}

}  // namespace tarn
