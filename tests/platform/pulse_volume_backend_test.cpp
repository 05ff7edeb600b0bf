// The system volume against a PulseAudio server of the test's own, with two
// null sinks, driven and checked with pactl.
#include "platform/linux/pulse_volume_backend.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "media/system_volume.h"
#include "platform/linux/pulse_connection.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;

// One pulseaudio process on a private runtime folder and native socket.
class PulseServer {
public:
    explicit PulseServer(const std::filesystem::path& dir) : dir_(dir) {}
    ~PulseServer() { stop(); }

    std::string address() const { return "unix:" + (dir_ / "native").string(); }

    // True once the server answers.
    bool start() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString dir = QString::fromStdString(dir_.string());
        env.insert("HOME", dir);
        env.insert("XDG_RUNTIME_DIR", dir);
        env.insert("XDG_CONFIG_HOME", dir + "/config");
        env.insert("PULSE_RUNTIME_PATH", dir + "/runtime");
        env.insert("PULSE_STATE_PATH", dir + "/state");
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // As root (in CI) it only warns; no pid file, priority or realtime
        // changes, and it never exits on its own.
        process_.start("pulseaudio",
                       {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                        "--high-priority=no", "--realtime=no", "--log-level=error",
                        "-L",
                        "module-native-protocol-unix auth-anonymous=1 socket=" + dir + "/native",
                        "-L", "module-null-sink sink_name=first sink_properties=device.description=First",
                        "-L", "module-null-sink sink_name=second sink_properties=device.description=Second"});
        if (!process_.waitForStarted(5000)) return false;
        for (int i = 0; i < 200; ++i) {
            if (pactl({"info"}).has_value()) return true;
            if (process_.state() != QProcess::Running) return false;
            QThread::msleep(50);
        }
        return false;
    }

    // Ends this server (by its own process id) and waits for it.
    void stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // pactl's output, none when it failed.
    std::optional<std::string> pactl(const QStringList& arguments) const {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PULSE_SERVER", QString::fromStdString(address()));
        env.insert("HOME", QString::fromStdString(dir_.string()));
        tool.setProcessEnvironment(env);
        tool.start("pactl", arguments);
        if (!tool.waitForFinished(5000) || tool.exitStatus() != QProcess::NormalExit ||
            tool.exitCode() != 0)
            return std::nullopt;
        return tool.readAllStandardOutput().toStdString();
    }

    // The sink's raw channel volumes.
    std::vector<int> channels(const QString& sink) const {
        std::vector<int> out;
        const QString text = QString::fromStdString(pactl({"get-sink-volume", sink}).value_or(""));
        auto it = QRegularExpression(R"((\d+) /)").globalMatch(text);
        while (it.hasNext()) out.push_back(it.next().captured(1).toInt());
        return out;
    }
    bool muted(const QString& sink) const {
        return pactl({"get-sink-mute", sink}).value_or("").find("yes") != std::string::npos;
    }

private:
    std::filesystem::path dir_;
    QProcess process_;
};

// Counts the backend's change calls, which come from its own thread.
class ChangeCounter {
public:
    void bump() {
        std::lock_guard guard(mutex_);
        ++count_;
        changed_.notify_all();
    }
    int count() {
        std::lock_guard guard(mutex_);
        return count_;
    }
    // False when no change came after the seen count in time.
    bool waitPast(int seen) {
        std::unique_lock guard(mutex_);
        return changed_.wait_for(guard, 10s, [&] { return count_ > seen; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

class PulseVolumeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server.start()) GTEST_SKIP() << "no pulseaudio to run a private sound server";
        ::setenv("PULSE_SERVER", server.address().c_str(), 1);
        auto owned = std::make_unique<PulseVolumeBackend>(
            std::make_shared<PulseConnection>("tarn-test"));
        backend = owned.get();
        volume = std::make_unique<SystemVolume>(std::move(owned));
        volume->onChange = [this] { published.push_back({volume->level, volume->outputName}); };
        backend->start([this] { changes.bump(); });
        // The first connection is made on the loop thread.
        waitUntil([&] { return volume->outputName == "First"; });
    }
    void TearDown() override {
        volume.reset();
        ::unsetenv("PULSE_SERVER");
    }

    // Refreshes after each change the backend reports (as the app does on
    // its main thread) until the model satisfies done.
    void waitUntil(const std::function<bool()>& done) {
        for (;;) {
            const int seen = changes.count();
            volume->refresh();
            if (done()) return;
            ASSERT_TRUE(changes.waitPast(seen)) << "no change reported; level "
                                                << volume->level.value_or(-1) << ", name \""
                                                << volume->outputName << "\"";
        }
    }

    struct Published {
        std::optional<int> level;
        std::string name;
    };

    TempDir dir;
    PulseServer server{dir.path()};
    ChangeCounter changes;
    PulseVolumeBackend* backend = nullptr;
    std::unique_ptr<SystemVolume> volume;
    std::vector<Published> published;
};

TEST_F(PulseVolumeTest, AVolumeSetElsewhereIsReported) {
    ASSERT_TRUE(server.pactl({"set-sink-volume", "first", "43%"}));
    waitUntil([&] { return volume->level == 43; });
    ASSERT_FALSE(published.empty());
    EXPECT_EQ(published.back().level, 43);
    EXPECT_EQ(published.back().name, "First");

    ASSERT_TRUE(server.pactl({"set-sink-mute", "first", "1"}));
    waitUntil([&] { return volume->isMuted; });
}

TEST_F(PulseVolumeTest, LevelAndMuteAreSetOnTheDefaultSink) {
    // Uneven channels: the loudest is the level, and setting keeps the balance.
    ASSERT_TRUE(server.pactl({"set-sink-volume", "first", "30%", "60%"}));
    waitUntil([&] { return volume->level == 60; });
    volume->setLevel(30);
    EXPECT_EQ(volume->level, 30);
    const auto channels = server.channels("first");
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_EQ(channels[1], 19661);  // 0.3 of full volume
    EXPECT_NEAR(channels[0], channels[1] / 2, 1);
    EXPECT_EQ(server.channels("second"), (std::vector<int>{65536, 65536}));

    backend->setMute(true);
    EXPECT_TRUE(server.muted("first"));
    EXPECT_FALSE(server.muted("second"));
    volume->refresh();
    EXPECT_TRUE(volume->isMuted);
    // Raising the level unmutes.
    volume->setLevel(50);
    EXPECT_FALSE(server.muted("first"));
    EXPECT_EQ(server.channels("first")[1], 32768);
}

TEST_F(PulseVolumeTest, ANewDefaultSinkIsFollowed) {
    ASSERT_TRUE(server.pactl({"set-sink-volume", "second", "20%"}));
    ASSERT_TRUE(server.pactl({"set-default-sink", "second"}));
    waitUntil([&] { return volume->outputName == "Second"; });
    EXPECT_EQ(volume->level, 20);

    published.clear();
    ASSERT_TRUE(server.pactl({"set-sink-volume", "first", "77%"}));
    ASSERT_TRUE(server.pactl({"set-sink-volume", "second", "12%"}));
    waitUntil([&] { return volume->level == 12; });
    for (const auto& p : published) {
        EXPECT_EQ(p.name, "Second");
        EXPECT_NE(p.level, 77);
    }
    const auto first = server.channels("first");
    volume->setLevel(64);
    EXPECT_EQ(server.channels("second")[0], 41943);
    EXPECT_EQ(server.channels("first"), first);
}

TEST_F(PulseVolumeTest, ALostServerReadsAsNoOutputUntilOneReturns) {
    server.stop();
    waitUntil([&] { return volume->outputName.empty(); });
    EXPECT_EQ(volume->level, std::nullopt);
    EXPECT_FALSE(volume->isMuted);
    // Nothing to set and nothing waits.
    backend->setVolume(0.1f);
    backend->setMute(true);

    ASSERT_TRUE(server.start());
    waitUntil([&] { return volume->outputName == "First"; });
    EXPECT_EQ(volume->level, 100);
}

}  // namespace
}  // namespace tarn
