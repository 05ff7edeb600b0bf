// What the emulated device ends up holding for keys whose app is not
// installed, and for a call whose texts come from outside the app.
#include "device/key_grid_pages.h"
#include "emulator_link_fixture.h"
#include "pages/call_page.h"
#include "pages/home_grid.h"
#include "pages/page_vocabulary.h"
#include "support/app_key.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using S = DeviceScreen;

// Gives the active profile one grid, then reads back the node tree the emulated device built for
// its current page. Tests thus judge what the device holds, not what was sent.
class ShownKeysTest : public EmulatorLinkTest {
protected:
    // Replaces all grids by this one. The current index goes back to 0, since an index left from a
    // longer list could point past the single grid.
    void useGrid(MacroGrid grid) {
        MacroProfile profile = services.profiles.activeProfile();
        profile.grids = {MacroProfile::normalizedGrid(std::move(grid))};
        profile.currentGrid = 0;
        services.profiles.applyEdit(profile, "Edit");
    }
    // Moves the virtual clock so that work scheduled by the previous step runs before the device
    // is read.
    void settle() { services.scheduler.advance(10ms); }

    // A missing node fails the test without stopping it, so the empty static node gives the caller
    // something valid to read.
    const NodeTree::Node& node(uint32_t id) {
        static const NodeTree::Node none;
        const NodeTree::Node* found = device->tree(PageSlot::current).find(id);
        EXPECT_NE(found, nullptr) << "node " << id;
        return found ? *found : none;
    }
    // An absent property gives nullopt, which never equals a real value in EXPECT_EQ. A missing
    // node ends up here as nullopt too, besides its own failure.
    std::optional<PropValue> prop(uint32_t id, std::string_view key) {
        const auto& props = node(id).props;
        auto it = props.find(std::string(key));
        if (it == props.end()) return std::nullopt;
        return it->second;
    }
};

TEST_F(ShownKeysTest, AnUninstalledAppsKeyShowsItsEmojiOnTheDevice) {
    MacroButton gone = appKey("org.example.Gone");
    gone.emoji = "\U0001F389";
    MacroButton glyph = appKey("org.example.Gone");
    glyph.icon = DeviceIcon(DeviceIcon::home);
    glyph.isToggle = true;
    // The order fixes every number below: key 0 has asset 16, key 1 has asset 17, and the image
    // node is homeKeyImages plus the key's index.
    useGrid({gone, appKey("org.example.Files"), glyph});
    link();
    // Set only after link(), so the refresh that follows is needed to draw the keys with Files
    // installed and Gone not.
    services.workspace->installed = {{"org.example.Files", "/usr/share/applications/files"}};
    manager().refreshScreen();
    settle();
    ASSERT_EQ(manager().navigator().fields().activeScreen, S::home());
    ASSERT_TRUE(device->sent(MessageType::rejected).empty());

    // The emoji's picture under the first key's asset, the installed app's
    // icon under the second's, and the image nodes pointing at them.
    const ImageAssets::Asset* emoji = device->assets().find(16);
    ASSERT_NE(emoji, nullptr);
    EXPECT_EQ(emoji->bytes, *FakeBitmapRenderer().emojiBitmap("\U0001F389"));
    const ImageAssets::Asset* icon = device->assets().find(17);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->bytes, *FakeBitmapRenderer().appIconBitmap("org.example.Files"));
    EXPECT_EQ(prop(NodeId::homeKeyImages + 0, PropKey::assetId), PropValue::int32(16));
    EXPECT_EQ(prop(NodeId::homeKeyImages + 1, PropKey::assetId), PropValue::int32(17));
    // The third key has neither picture nor a device image.
    EXPECT_EQ(node(NodeId::homeKeyImages + 2).kind, "label");
    // 18 would be the third key's asset by the same count, 16 + 2.
    EXPECT_EQ(device->assets().find(18), nullptr);

    // Its latch lights the glyph it shows.
    manager().fireMacroButton(2);
    settle();
    EXPECT_TRUE(device->sent(MessageType::rejected).empty());
    // Firing the toggle key latched it, so its label takes the active colour.
    EXPECT_EQ(prop(NodeId::homeKeyImages + 2, PropKey::textColor),
              PropValue::color(KeyTintPalette::neutral.activeLabel));
}

TEST_F(ShownKeysTest, ACallsOwnTextsReachTheDeviceFoldedAndInsideThePanel) {
    link();
    TeamsCallState& call = manager().teamsCall().state;
    call.inCall = true;
    call.title = "Caf\u00E9 \u00D7 Z\u00FCrich";
    // Sixty wide letters cannot fit the header, which forces the text to be cut and end in "...".
    call.presence = "Besch\u00E4ftigt " + std::string(60, 'W');
    manager().navigator().show(S::call());
    settle();
    ASSERT_EQ(manager().navigator().fields().activeScreen, S::call());
    ASSERT_TRUE(device->sent(MessageType::rejected).empty());

    const NodeTree::Node& title = node(NodeId::callTitle);
    // Accented letters lose their accents and the multiplication sign becomes an "x". The call's
    // running time follows after two spaces.
    EXPECT_EQ(title.text, "Cafe x Zurich  00:00");
    const std::string& presence = node(NodeId::callPresence).text;
    EXPECT_TRUE(presence.starts_with("Beschaftigt W") && presence.ends_with("...")) << presence;
    // Header geometry stays whole and on the panel.
    for (uint32_t id : {NodeId::callTitle, NodeId::callPresence}) {
        // A missing property counts as -1, so it fails the check as a negative coordinate would.
        for (const char* key : {"x", "y", "w", "h"})
            EXPECT_GE(std::get<int32_t>(prop(id, key).value_or(PropValue::int32(-1)).value), 0)
                << id << " " << key;
        const int right =
            std::get<int32_t>(prop(id, "x")->value) + std::get<int32_t>(prop(id, "w")->value);
        // x + w is the first column right of the node, so exactly 480 still fits the panel.
        EXPECT_LE(right, 480) << id;
    }
}

}  // namespace
}  // namespace tarn
