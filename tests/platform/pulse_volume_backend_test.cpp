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
#include "support/pulse_server.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;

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
        publishing = volume->onChange.connect([this] {
            published.push_back({volume->level, volume->outputName});
        });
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
    Connection publishing;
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
