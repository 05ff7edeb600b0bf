// The home page, its key images and the held pages and grids, sent through
// the device manager's queue over a pseudo-terminal to the emulated device.
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "base/unicode.h"
#include "device/serial_frame_port.h"
#include "device_test_fixture.h"
#include "emulator/pty_emulator.h"
#include "link/frame_parser.h"
#include "pages/screen_builder.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using S = DeviceScreen;

MacroButton emojiKey(const std::string& label, const std::string& emoji) {
    MacroButton key;
    key.label = label;
    key.emoji = emoji;
    key.action = MacroAction::typeText("x");
    return key;
}

class HomeOnEmulatorTest : public DeviceManagerTest {
protected:
    // Three grids of twelve keys, "g.k" with emoji, the middle one current.
    void useGrids() {
        MacroProfile profile = services.profiles.activeProfile();
        profile.grids.clear();
        const char32_t base[] = {0x1F600, 0x1F680, 0x1F330};
        for (int g = 0; g < 3; ++g) {
            MacroGrid grid;
            for (int k = 0; k < 12; ++k) {
                std::string emoji = unicode::toUtf8(static_cast<char32_t>(base[g] + k));
                grid.push_back(emojiKey(std::to_string(g) + "." + std::to_string(k), emoji));
            }
            profile.grids.push_back(grid);
        }
        profile.currentGrid = 1;
        services.profiles.applyEdit(profile, "Edit");
    }

    // Opens the line, waits for the hello and takes the abilities it names.
    void link(const std::string& firmware) {
        EmulatorOptions options;
        options.firmware = firmware;
        auto started = PtyEmulator::start((dir.path() / "device").string(), options);
        ASSERT_TRUE(started.ok()) << started.error();
        emulator = std::move(*started);
        auto port = std::make_unique<SerialFramePort>(emulator->linkPath());
        port->onData = [this](std::vector<uint8_t> chunk) {
            std::lock_guard guard(mutex);
            for (auto& event : parser.feed(chunk))
                if (auto* frame = std::get_if<Frame>(&event)) inbox.push_back(*frame);
            arrived.notify_all();
        };
        port->open();
        manager().fields().serialPort = std::move(port);
        auto hello = next(MessageType::hello);
        ASSERT_TRUE(hello);
        const auto& payload = std::get<HelloPayload>(hello->p);
        auto& fields = manager().fields();
        fields.state.value = ConnectionState::Connected{emulator->linkPath(), payload};
        const auto abilities = DevicePaging::abilitiesOf(payload);
        fields.session.paging.isOn = abilities.paging;
        fields.session.chrome.isOn = abilities.chrome;
        fields.session.paging.holdsGrids = abilities.grids;
    }

    // Waits for the device's next frames; false when none came in time.
    bool receive(std::vector<Frame>& frames) {
        std::unique_lock lock(mutex);
        if (!arrived.wait_for(lock, 5s, [this] { return !inbox.empty(); })) return false;
        frames.swap(inbox);
        inbox.clear();
        return true;
    }

    std::optional<Frame> next(MessageType type) {
        std::vector<Frame> frames;
        while (receive(frames))
            for (const Frame& frame : frames)
                if (frame.messageType() == type) return frame;
        return std::nullopt;
    }

    // Hands the device's acknowledgements to the queue until nothing waits.
    void drain() {
        const DeviceLink::Queue& queue = manager().link().queue();
        while (!queue.frames.empty() || !queue.outstandingAcks.empty()) {
            std::vector<Frame> frames;
            ASSERT_TRUE(receive(frames)) << "the device stopped answering";
            for (const Frame& frame : frames)
                if (auto* ack = std::get_if<AckPayload>(&frame.p))
                    manager().link().handleAck(ack->seq);
        }
    }

    // What refreshing the home page sends: its key images, then the page.
    void sendHomePage() {
        const int grid = static_cast<int>(services.profiles.activeProfile().currentGrid);
        manager().sendKeyImages(grid);
        const auto order = screenOrder(false, {});
        auto groups =
            manager().homeGridPatches(grid, "9:41 AM",
                                      PageIndicator{static_cast<int>(order.size()), 0,
                                                    manager().fields().session.chrome.isOn});
        auto frames = manager().makePatchFrames({groups.begin(), groups.end()});
        manager().enqueue(ScreenBuilder::pageReplacementFrames(std::move(frames),
                                                               manager().takeSequence(), false));
    }

    std::string keyText(PageSlot slot, uint32_t key) {
        return emulator->call([&](EmulatedDevice& d) {
            auto* node = d.tree(slot).find(300 + key);
            return node ? node->text : std::string("(none)");
        });
    }

    // The port's reader thread must stop before the inbox it feeds goes.
    void TearDown() override {
        if (manager_ && manager_->fields().serialPort) manager_->fields().serialPort->close();
    }

    TempDir dir;
    std::unique_ptr<PtyEmulator> emulator;
    std::mutex mutex;
    std::condition_variable arrived;
    FrameParser parser;
    std::vector<Frame> inbox;
};

TEST_F(HomeOnEmulatorTest, PutsTheKeysTheirImagesAndTheHeldGridsOnTheDevice) {
    useGrids();
    link("0.6.0");
    ASSERT_TRUE(manager().fields().session.paging.holdsGrids);

    sendHomePage();
    manager().sendHeldGrid(PageSlot::up);
    manager().sendHeldGrid(PageSlot::down);
    manager().sendHeldPage(PageSlot::previous);
    manager().sendHeldPage(PageSlot::next);
    drain();

    const auto rejected =
        emulator->call([](EmulatedDevice& d) { return d.sent(MessageType::rejected); });
    EXPECT_TRUE(rejected.empty());

    // The twelve keys at their places, labels as given.
    emulator->call([](EmulatedDevice& d) {
        const NodeTree& page = d.tree(PageSlot::current);
        for (uint32_t k = 0; k < 12; ++k) {
            const auto* box = page.find(200 + k);
            ASSERT_NE(box, nullptr) << k;
            EXPECT_EQ(box->parent, 100u);
            EXPECT_EQ(box->props.at("x"), PropValue::int32(8 + 118 * static_cast<int>(k % 4)));
            EXPECT_EQ(box->props.at("y"), PropValue::int32(36 + 85 * static_cast<int>(k / 4)));
            EXPECT_EQ(box->props.at("w"), PropValue::int32(110));
            EXPECT_EQ(box->props.at("h"), PropValue::int32(77));
            EXPECT_EQ(page.find(300 + k)->text, "1." + std::to_string(k));
            // Grid 1 is image group 1 while the device holds grids.
            EXPECT_EQ(page.find(400 + k)->props.at("assetId"),
                      PropValue::int32(64 + static_cast<int>(k)));
        }
        EXPECT_FALSE(page.contains(140));  // the device shows the grid indicator itself
    });
    EXPECT_EQ(keyText(PageSlot::up, 0), "0.0");
    EXPECT_EQ(keyText(PageSlot::down, 11), "2.11");
    EXPECT_EQ(manager().fields().session.paging.up, 0);
    EXPECT_EQ(manager().fields().session.paging.down, 2);
    // Home is the first page; stocks has no page of its own yet.
    EXPECT_EQ(manager().fields().session.paging.next, S::stocks());
    EXPECT_FALSE(
        emulator->call([](EmulatedDevice& d) { return d.tree(PageSlot::previous).contains(100); }));

    // Every key image arrived once, under its asset, checked against its CRC-32.
    const auto begins = emulator->call([](EmulatedDevice& d) {
        std::vector<uint32_t> ids;
        for (const auto& f : d.received(MessageType::assetBegin))
            ids.push_back(std::get<AssetBeginPayload>(f.p).id);
        return ids;
    });
    std::vector<uint32_t> expected;
    for (uint32_t k = 0; k < 12; ++k) expected.push_back(64 + k);  // the current grid first
    for (uint32_t k = 0; k < 12; ++k) expected.push_back(16 + k);  // grid 0 above
    for (uint32_t k = 0; k < 12; ++k) expected.push_back(76 + k);  // grid 2 below
    EXPECT_EQ(begins, expected);
    for (uint32_t id : expected) {
        const auto& renderedEmoji = manager().pageImages().fields().renderedEmoji;
        const auto bytes = emulator->call([id](EmulatedDevice& d) {
            const auto* asset = d.assets().find(id);
            return asset ? asset->bytes : std::vector<uint8_t>{};
        });
        ASSERT_EQ(bytes.size(), 2352u) << id;
        bool known = false;
        for (const auto& [identity, image] : renderedEmoji) known |= image == bytes;
        EXPECT_TRUE(known) << id;
    }
}

TEST_F(HomeOnEmulatorTest, PutsTheNeighbourPagesInTheirSlots) {
    useGrids();
    link("0.5.0");
    ASSERT_TRUE(manager().fields().session.paging.isOn);
    ASSERT_FALSE(manager().fields().session.paging.holdsGrids);

    // On the stocks page home is the page before it.
    manager().navigator().fields().activeScreen = S::stocks();
    manager().sendHeldPage(PageSlot::previous);
    manager().sendHeldPage(PageSlot::next);
    manager().sendHeldGrid(PageSlot::up);  // grids are not held: nothing
    drain();

    EXPECT_EQ(manager().fields().session.paging.previous, S::home());
    EXPECT_EQ(manager().fields().session.paging.next, S::calculator());
    EXPECT_EQ(keyText(PageSlot::previous, 5), "1.5");
    EXPECT_EQ(keyText(PageSlot::up, 5), "(none)");
    const auto guards =
        emulator->call([](EmulatedDevice& d) { return d.received(MessageType::pageGuard); });
    ASSERT_EQ(guards.size(), 2u);
    EXPECT_EQ(std::get<PageGuardPayload>(guards[0].p).slot, PageSlot::previous);
    EXPECT_TRUE(
        emulator->call([](EmulatedDevice& d) { return d.sent(MessageType::rejected); }).empty());
    // Grid 1's images in group 0 without held grids.
    EXPECT_TRUE(emulator->call([](EmulatedDevice& d) { return d.assets().find(16) != nullptr; }));
}

}  // namespace
}  // namespace tarn
