// The link over a pseudo-terminal under faults of the device, found through
// the real watcher of its path: acknowledgements withheld, a restart on the
// open line, a device that stops reading, another protocol version, a replug
// faster than the watcher looks. After each the panel is drawn again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "emulator_link.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;

class LinkFaultsOnEmulatorTest : public ::testing::Test {
protected:
    void start(EmulatorOptions options = {}) {
        link.watchPath = true;
        ASSERT_EQ(link.start(dir.path(), std::move(options)), "");
    }
    DeviceManager& manager() { return *link.manager; }
    template <typename F>
    auto onDevice(F fn) {
        return link.emulator->call(fn);
    }
    size_t receivedCount() {
        return onDevice([](EmulatedDevice& d) { return d.received().size(); });
    }
    // Whether the device got a new page (node 100 created) after `mark`
    // frames and has acknowledged everything.
    bool drawnSince(size_t mark) {
        const bool drawn = onDevice([mark](EmulatedDevice& d) {
            const auto& records = d.received();
            for (size_t i = mark; i < records.size(); ++i) {
                const auto* patch = records[i].frame.get<PagePatchPayload>();
                if (!patch || patch->slot != PageSlot::current) continue;
                for (const PatchOp& op : patch->ops) {
                    const auto* create = std::get_if<PatchOp::Create>(&op.op);
                    if (create && create->id == 100) return true;
                }
            }
            return false;
        });
        const DeviceLink::Queue& queue = manager().link().queue();
        return drawn && queue.frames.empty() && queue.outstandingAcks.empty();
    }
    bool waitForDrawingSince(size_t mark) {
        return link.pumpUntil([&] { return drawnSince(mark); });
    }
    // The app's end of the line was closed; the watcher's next look finds it.
    void lookAgain() {
        ASSERT_TRUE(
            link.emulator->waitUntil([](const EmulatedDevice& d) { return !d.lineOpen(); }));
        link.services.scheduler.advance(FixedPathDeviceWatcher::kDefaultInterval);
    }
    bool disconnected() { return manager().state() == ConnectionState{}; }

    TempDir dir;
    EmulatorLink link;
};

TEST_F(LinkFaultsOnEmulatorTest, WithheldAcknowledgementsReconnectAfterFiveSeconds) {
    start();
    ASSERT_TRUE(waitForDrawingSince(0));
    onDevice([](EmulatedDevice& d) {
        d.withholdAcks([](const Frame& f) { return f.messageType() != MessageType::ping; });
        return 0;
    });
    ManualScheduler& clock = link.services.scheduler;
    const MonoTime written = clock.now();
    manager().refreshScreen();
    ASSERT_TRUE(
        link.pumpUntil([&] { return manager().link().queue().outstandingAcks.size() == 3; }));
    onDevice([](EmulatedDevice& d) {
        d.clearAckRules();
        return 0;
    });

    // Straight to the deadline: a look of the watcher after it would reopen
    // the line before the device saw it closed.
    const size_t mark = receivedCount();
    clock.advance(written + 5s - 1ms - clock.now());
    EXPECT_TRUE(manager().state().isConnected());
    clock.advance(1ms);
    EXPECT_TRUE(disconnected());
    lookAgain();
    EXPECT_TRUE(waitForDrawingSince(mark));
}

TEST_F(LinkFaultsOnEmulatorTest, ADeviceRestartedOnTheOpenLineIsDrawnAgain) {
    start();
    ASSERT_TRUE(waitForDrawingSince(0));
    onDevice([](EmulatedDevice& d) {
        d.withholdAcks([](const Frame& f) { return f.messageType() != MessageType::ping; });
        return 0;
    });
    manager().refreshScreen();
    ASSERT_TRUE(
        link.pumpUntil([&] { return manager().link().queue().outstandingAcks.size() == 3; }));
    link.services.scheduler.advance(1s);  // past the window of a repeated hello

    const size_t mark = receivedCount();
    onDevice([](EmulatedDevice& d) {
        d.clearAckRules();
        d.reboot();
        d.sendHello();
        return 0;
    });
    EXPECT_TRUE(waitForDrawingSince(mark));
    EXPECT_GT(onDevice([](EmulatedDevice& d) { return d.tree(PageSlot::current).size(); }), 1u);
    EXPECT_TRUE(manager().state().isConnected());
}

TEST_F(LinkFaultsOnEmulatorTest, ADeviceThatStopsReadingBlocksTheAppForOneWriteLimitOnly) {
    link.writeLimit = 200ms;
    start();
    ASSERT_TRUE(waitForDrawingSince(0));
    link.emulator->setReading(false);

    // Immediate sends, as key reports go, until the line is full.
    const Frame chunk{1, AssetChunkPayload{2, 0, std::vector<uint8_t>(4000, 0x55)}};
    Duration longest{};
    int slow = 0;
    int sent = 0;
    bool failed = false;
    for (; sent < 200 && !failed; ++sent) {
        const auto before = std::chrono::steady_clock::now();
        failed = !manager().send(chunk);
        const Duration took = std::chrono::steady_clock::now() - before;
        longest = std::max(longest, took);
        if (took >= link.writeLimit) ++slow;
    }
    ASSERT_TRUE(failed) << "the line never filled up";
    EXPECT_EQ(slow, 1);
    EXPECT_LT(longest, link.writeLimit + 150ms);
    // Nothing is written to that line again: the next send fails at once.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(manager().send(chunk));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 50ms);

    ASSERT_TRUE(link.pumpUntil([&] { return disconnected(); }));
    ASSERT_TRUE(link.emulator->waitUntil([](const EmulatedDevice& d) { return !d.lineOpen(); }));
    link.emulator->setReading(true);
    const size_t mark = receivedCount();
    lookAgain();
    EXPECT_TRUE(waitForDrawingSince(mark));
}

TEST_F(LinkFaultsOnEmulatorTest, ADeviceOfProtocolTwoGetsOnlyTheRefusalForFiveSeconds) {
    EmulatorOptions options;
    options.protocolVersion = 2;
    start(std::move(options));
    ASSERT_TRUE(link.emulator->waitUntil(
        [](const EmulatedDevice& d) { return !d.received(MessageType::helloAck).empty(); }));
    onDevice([](EmulatedDevice& d) {
        d.sendPayload(RejectedPayload{3, 0, "bad"});
        return 0;
    });
    for (int i = 0; i < 5; ++i) {
        link.services.scheduler.advance(1s);
        link.pumpUntil([] { return false; }, 20ms);
    }
    EXPECT_TRUE(manager().state().isConnected());
    const auto kinds = onDevice([](EmulatedDevice& d) {
        std::vector<MessageType> out;
        for (const auto& record : d.received()) out.push_back(record.frame.messageType());
        return out;
    });
    EXPECT_THAT(kinds, ::testing::ElementsAre(MessageType::helloAck));
}

TEST_F(LinkFaultsOnEmulatorTest, AReplugWithinAHundredMillisecondsIsDrawnAgain) {
    start();
    ASSERT_TRUE(waitForDrawingSince(0));
    const size_t mark = receivedCount();
    // No look of the watcher between the two: it cannot see the path missing.
    link.emulator->unplug();
    ASSERT_TRUE(link.emulator->plug());
    ASSERT_TRUE(link.pumpUntil([&] { return disconnected(); }));
    link.services.scheduler.advance(FixedPathDeviceWatcher::kDefaultInterval);
    EXPECT_TRUE(waitForDrawingSince(mark));
}

}  // namespace
}  // namespace tarn
