// The Now Playing page's volume row follows the system volume on the emulated device.
#include "emulator_link_fixture.h"
#include "pages/now_playing_page.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using S = DeviceScreen;

// Each test starts with the page already on the emulated device and its row at 40%.
class VolumeRowTest : public EmulatorLinkTest {
protected:
    void SetUp() override {
        link(withFirmware("0.2.0"));
        SystemVolume& volume = manager().systemVolume();
        // Connected before the refresh, so that a change found by the first reading already
        // reaches the manager.
        following = volume.onChange.connect([this] { manager().volumeChanged(); });
        volume.refresh();  // 40 %, "Speakers"
        manager().navigator().show(S::nowPlaying());
        settle();
    }
    // Moves the test's clock on by 1 ms, so that work due by then has run before a test looks at
    // the device.
    void settle() { services.scheduler.advance(1ms); }
    // The backend reports a change and the model takes it on the main thread.
    void backendChanged(VolumeBackend::Snapshot snapshot) {
        services.volumeBackend->current = std::move(snapshot);
        manager().systemVolume().refresh();
        settle();
    }
    // Searches the page as the device holds it, so a hit shows that the update arrived and was
    // applied. Null means that the page has no such node.
    const NodeTree::Node* node(uint32_t id) const { return device->tree(PageSlot::current).find(id); }
    size_t pagePatches() const { return device->received(MessageType::patch).size(); }

    Connection following;
};

TEST_F(VolumeRowTest, ALevelOrMuteChangeIsPatchedInPlace) {
    ASSERT_NE(node(NodeId::volumeText), nullptr);
    EXPECT_EQ(node(NodeId::volumeText)->text, "40%");
    // Counted once the page is up, so that building it does not matter. Level and mute then change
    // together and must cost one patch, not two.
    const size_t before = pagePatches();
    backendChanged({.volume = 0.55f, .muted = true, .name = "Speakers"});
    EXPECT_EQ(pagePatches(), before + 1);
    EXPECT_EQ(node(NodeId::volumeText)->text, "55%");
    EXPECT_EQ(manager().nowPlayingUpdates().fields().volumeRowIsSlider, true);
    EXPECT_TRUE(device->sent(MessageType::rejected).empty());

    // Nothing changed, nothing sent.
    backendChanged({.volume = 0.55f, .muted = true, .name = "Speakers"});
    EXPECT_EQ(pagePatches(), before + 1);
}

// Losing the level replaces the bar with a text node, so the fill node must be gone too. A later
// level of 0.2 must bring the bar back.
TEST_F(VolumeRowTest, AnOutputWithoutVolumeControlRebuildsThePage) {
    backendChanged({.volume = std::nullopt, .muted = false, .name = "HDMI"});
    EXPECT_EQ(manager().nowPlayingUpdates().fields().volumeRowIsSlider, false);
    ASSERT_NE(node(NodeId::volumeNoControl), nullptr);
    EXPECT_EQ(node(NodeId::volumeNoControl)->text,
              ScreenBuilder::noVolumeControlText("HDMI"));
    EXPECT_EQ(node(NodeId::volumeFill), nullptr);

    // And back to a bar.
    backendChanged({.volume = 0.2f, .muted = false, .name = "Speakers"});
    EXPECT_EQ(manager().nowPlayingUpdates().fields().volumeRowIsSlider, true);
    EXPECT_EQ(node(NodeId::volumeNoControl), nullptr);
    EXPECT_EQ(node(NodeId::volumeText)->text, "20%");
    EXPECT_TRUE(device->sent(MessageType::rejected).empty());
}

TEST_F(VolumeRowTest, OtherPagesAreLeftAlone) {
    manager().navigator().show(S::calculator());
    settle();
    const size_t before = kindsReceived().size();
    // The first change takes the level away and the second brings one back. On the volume page
    // each would alter the row, but here neither may send a message.
    backendChanged({.volume = std::nullopt, .muted = false, .name = "HDMI"});
    backendChanged({.volume = 0.9f, .muted = false, .name = "HDMI"});
    EXPECT_EQ(kindsReceived().size(), before);
}

}  // namespace
}  // namespace tarn
