// The process entry: the Qt application, the app object, and a clean quit on
// SIGINT, SIGTERM and SIGHUP.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/start_refusal.h"
#include "app/tarn_app.h"
#include "base/app_environment.h"
#include "base/build_identity.h"
#include "base/launch_arguments.h"
#include "link/device_watcher.h"
#include "platform/linux/qt_text.h"

namespace {

int quitPipe[2] = {-1, -1};

void requestQuit(int) {
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(quitPipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
    // One copy drives the device and owns the user's files; starting another
    // shows that one's window. Decided before any file is read; the locks are
    // declared first so that they are let go last.
    std::vector<tarn::RunningCopyLock> runningCopy;
    if (!tarn::isRunningTests()) {
        auto claimed = tarn::TarnApp::claimOrShowRunningCopy();
        if (!claimed.run) {
            if (claimed.status != 0) tarn::tellStartRefused(argc, argv, claimed.message);
            return claimed.status;
        }
        if (!claimed.message.empty()) std::fprintf(stderr, "%s\n", claimed.message.c_str());
        runningCopy = std::move(claimed.locks);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(tarn::qs(tarn::appDisplayName()));
    // Desktops match windows to tarn.desktop (name, icon) by this id.
    QGuiApplication::setDesktopFileName(tarn::qs(tarn::thisBuild().desktopId));

    std::vector<std::string> arguments(argv + 1, argv + argc);
    tarn::LaunchArguments::install(tarn::LaunchArguments(arguments));
    tarn::TarnApp::Options options;
    options.devicePath = tarn::fixedDevicePath(arguments, std::getenv("TARN_DEVICE"));

    // Signals only write to a pipe; the event loop reads it and quits.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, quitPipe) == 0) {
        auto* notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, [] { QApplication::quit(); });
        struct sigaction action = {};
        action.sa_handler = requestQuit;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
    }

    tarn::TarnApp tarnApp(options);
    return QApplication::exec();
}
