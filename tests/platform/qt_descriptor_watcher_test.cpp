/*
 * Runs a descriptor watcher on a pipe inside a Qt event loop and checks that it calls back until
 * its handle is cancelled.
 */
#include "platform/linux/qt_descriptor_watcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>

namespace tarn {
namespace {

TEST(QtDescriptorWatcher, CallsBackWhileReadableUntilCancelled) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    QtDescriptorWatcher watcher;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string got;
    TaskHandle watch;
    // Takes one byte per call, so the second byte arrives only if the watcher calls again while
    // data remains.
    watch = watcher.watchReadable(fds[0], [&] {
        char c;
        if (::read(fds[0], &c, 1) == 1) got += c;
        if (got == "ab") {
            watch.cancel();
            // Written after cancelling: never read.
            [[maybe_unused]] auto n = ::write(fds[1], "c", 1);
            QTimer::singleShot(30, &app, [&] { app.quit(); });
        }
    });
    ASSERT_EQ(::write(fds[1], "ab", 2), 2);
    // Ends the loop with a failing code if the callback never quits it.
    QTimer::singleShot(5000, &app, [&] { app.exit(1); });
    ASSERT_EQ(app.exec(), 0);
    EXPECT_EQ(got, "ab");
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
}  // namespace tarn
