// The call page on the emulated device: the reaction icons it receives and
// the tray drawn with them, and the held page following the call.
#include <QGuiApplication>

#include "emulator/panel/panel_painter.h"
#include "emulator_link_fixture.h"
#include "pages/page_vocabulary.h"
#include "support/panel_pixels.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using S = DeviceScreen;

// Plays a Teams call against an emulated device and checks what that device ends up holding:
// assets, node trees and painted pixels. A step edits the fake call's state, tells the manager
// with teamsCallChanged(), then lets 10 ms of virtual time pass before the device is read. The
// device's log of received frames grows through a test, so counts taken from it are running
// totals.
class CallPageOnEmulatorTest : public EmulatorLinkTest {
protected:
    FakeTeamsCall& teams() { return static_cast<FakeTeamsCall&>(manager().teamsCall()); }
    void settle() { services.scheduler.advance(10ms); }

    void startCall() {
        TeamsCallState& call = teams().state;
        call.inCall = true;
        call.micMuted = true;
        call.cameraOn = false;
        call.since = services.scheduler.wallNow();
        call.title = "Standup";
        manager().teamsCallChanged();
        settle();
    }
    // Counts from the start of the test, not since the last call: 5 after the first link, 10 after
    // the second hello.
    size_t reactionIconBegins() const {
        size_t count = 0;
        for (const Frame& f : device->received(MessageType::assetBegin)) {
            const uint32_t id = std::get<AssetBeginPayload>(f.p).id;
            count += id >= 96 && id <= 100;
        }
        return count;
    }
    // A node's box on the panel.
    QRect boxOf(uint32_t id) const {
        const NodeTree& tree = device->tree(PageSlot::current);
        auto number = [](const NodeTree::Node& n, std::string_view key) {
            auto it = n.props.find(std::string(key));
            return it == n.props.end() ? 0 : std::get<int32_t>(it->second.value);
        };
        const NodeTree::Node* node = tree.find(id);
        if (!node) return {};
        QRect box(0, 0, number(*node, PropKey::w), number(*node, PropKey::h));
        // Positions are relative to the parent, so the offsets of the node and its ancestors add
        // up, the root's left out: x 10 inside a parent at x 100 gives 110. A missing property
        // counts as 0, an unknown id gives an empty box.
        for (uint32_t at = id; at != NodeTree::kRoot; at = tree.find(at)->parent)
            box.translate(number(*tree.find(at), PropKey::x), number(*tree.find(at), PropKey::y));
        return box;
    }

    // QGuiApplication keeps references to argc and argv, so they must outlive it. Members are
    // built in order and destroyed in reverse, hence app stays last.
    int argc = 1;
    char name[16] = "device_tests";
    char* argv[2] = {name, nullptr};
    QGuiApplication app{argc, argv};
};

TEST_F(CallPageOnEmulatorTest, TheReactionIconsArriveOncePerLinkAndShowInTheTray) {
    link();  // firmware 0.6.1: the device pages, holds grids and takes reactions
    settle();
    ASSERT_TRUE(manager().calls().fields().callReactions);
    startCall();
    ASSERT_EQ(manager().navigator().fields().activeScreen, S::call());
    EXPECT_TRUE(device->sent(MessageType::rejected).empty());

    // Each icon complete with its alpha plane, its CRC-32 accepted.
    EXPECT_EQ(reactionIconBegins(), 5u);
    for (uint32_t id = 96; id <= 100; ++id) {
        const ImageAssets::Asset* asset = device->assets().find(id);
        ASSERT_NE(asset, nullptr) << id;
        EXPECT_TRUE(asset->alpha);
        EXPECT_EQ(asset->name, "rgb565a8le:28x28");
        // Two colour bytes and one alpha byte per pixel: 784 × 3 = 2352.
        EXPECT_EQ(asset->bytes.size(), 28u * 28u * 3u);
    }

    // The open tray shows the icons over its buttons.
    manager().setReactionsOpen(true);
    settle();
    const NodeTree::Node* tray = device->tree(PageSlot::current).find(NodeId::callTray);
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->props.at(std::string(PropKey::hidden)), PropValue::boolean(false));
    const QImage image =
        paintPanel(PanelContent{device->tree(PageSlot::current), device->tree(PageSlot::chrome),
                                device->assets(), device->pageIndicator(), 480, 320});
    const QRect button = boxOf(NodeId::callTrayButtons);
    const QRect icon = boxOf(NodeId::callTrayButtons + 10);
    ASSERT_EQ(icon.size(), QSize(28, 28));
    ASSERT_TRUE(button.contains(icon));
    // The button's own colour, taken 8 px in from its left edge, clear of the icon. More than 392
    // of the icon's 784 pixels must differ from it, and none in the strip beside the icon.
    const uint32_t fill = pixelAt(image, button.left() + 8, button.center().y());
    EXPECT_GT(differingPixels(image, icon, fill), 28 * 28 / 2);
    EXPECT_EQ(differingPixels(image, QRect(button.left() + 4, icon.top(), 10, 28), fill), 0);

    // Drawn again in the same link: no icons.
    manager().refreshScreen();
    settle();
    EXPECT_EQ(reactionIconBegins(), 5u);

    // A new hello: once more.
    services.scheduler.advance(1s);
    fromDevice(hello("0.6.1"));
    settle();
    // Set by hand, so the count does not depend on the page shown after the hello. Of the two
    // redraws that follow, just one may add icons: 5 + 5 = 10.
    manager().navigator().fields().activeScreen = S::call();
    manager().refreshScreen();
    manager().refreshScreen();
    settle();
    EXPECT_EQ(reactionIconBegins(), 10u);
    EXPECT_TRUE(device->sent(MessageType::rejected).empty());
}

TEST_F(CallPageOnEmulatorTest, UnmutingOnAnotherPageSendsOnlyTheHeldCallPage) {
    link();
    settle();
    startCall();
    manager().navigator().show(S::home());
    settle();
    ASSERT_EQ(manager().fields().session.paging.next, S::call());
    manager().clearDiagnostics();
    // Frames from this index on were caused by the unmuting.
    const size_t before = device->received().size();

    teams().state.micMuted = false;
    manager().teamsCallChanged();
    settle();
    EXPECT_THAT(systemLines(), ::testing::Contains("Teams mic live"));
    size_t held = 0;
    for (size_t i = before; i < device->received().size(); ++i) {
        const Frame& f = device->received()[i].frame;
        // A plain patch names no slot; a change to the held page has to come as a page patch for
        // the next slot.
        EXPECT_NE(f.messageType(), MessageType::patch) << describeFrame(f);
        if (const auto* patch = std::get_if<PagePatchPayload>(&f.p)) {
            EXPECT_EQ(patch->slot, PageSlot::next);
            ++held;
        }
    }
    // Without this the loop would also pass if nothing had been sent.
    EXPECT_GT(held, 0u);
    // The held page shows the live microphone.
    const NodeTree::Node* mic = device->tree(PageSlot::next).find(NodeId::callMicState);
    ASSERT_NE(mic, nullptr);
    EXPECT_EQ(mic->text, "LIVE");
    EXPECT_TRUE(device->sent(MessageType::rejected).empty());
}

}  // namespace
}  // namespace tarn
