// The microphone is in use while something records from the default source
// of a PulseAudio server of the test's own.
#include "platform/linux/pulse_microphone_monitor.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QProcess>
#include <QThread>
#include <chrono>
#include <functional>

#include "platform/linux/pulse_connection.h"
#include "support/pulse_server.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

// The server's state changes a moment after the recorder starts or stops.
bool eventually(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QThread::msleep(25);
    }
    return true;
}

TEST(PulseMicrophoneMonitor, InUseWhileTheDefaultSourceRecords) {
    TempDir dir;
    PulseServer server(dir.path());
    if (!server.start()) GTEST_SKIP() << "no pulseaudio to run a private sound server";
    ::setenv("PULSE_SERVER", server.address().c_str(), 1);
    {
        PulseMicrophoneMonitor microphone(std::make_shared<PulseConnection>("tarn-test"));
        // The connection is made on its own thread.
        ASSERT_TRUE(eventually([&] {
            return server.pactl({"info"}).value_or("").find("first.monitor") != std::string::npos;
        }));
        EXPECT_FALSE(microphone.inUse());

        QProcess recorder;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString(dir.path().string()));
        recorder.setProcessEnvironment(env);
        recorder.setStandardOutputFile(QProcess::nullDevice());
        recorder.start("parec", {});
        ASSERT_TRUE(recorder.waitForStarted(5000));
        EXPECT_TRUE(eventually([&] { return microphone.inUse(); }));

        // Ends the recorder this test started, by its own process id.
        recorder.terminate();
        ASSERT_TRUE(recorder.waitForFinished(5000));
        EXPECT_TRUE(eventually([&] { return !microphone.inUse(); }));
    }
    ::unsetenv("PULSE_SERVER");
}

}  // namespace
}  // namespace tarn
