/*
 * Checks how the device manager turns a macro profile into patches for the home page's key grid,
 * and how those patches are cut into numbered frames. Tests put grids and keys into the profile
 * store, ask the manager for homeGridPatches, flatten the three lists it returns and look for an
 * operation by its node id. The store is shared with the manager, so an edit has to come before
 * the request that should show it. Paging and call state are set directly on the manager, which
 * isolates their effect on the same profile.
 */
#include "device/key_grid_pages.h"

#include "device_test_fixture.h"
#include "pages/page_vocabulary.h"
#include "pages/screen_builder.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;

class KeyGridPagesTest : public DeviceManagerTest {
protected:
    // A profile of `grids` grids; key k of grid g is labelled "g.k".
    void useGrids(size_t grids, size_t current = 0) {
        // Works on a copy: the store changes only at applyEdit, and fields not set here keep their
        // values.
        MacroProfile profile = services.profiles.activeProfile();
        profile.grids.clear();
        for (size_t g = 0; g < grids; ++g) {
            MacroGrid grid;
            for (size_t k = 0; k < 12; ++k) {
                MacroButton key;
                key.label = std::to_string(g) + "." + std::to_string(k);
                // homeKey reports a key with an unassigned action as not assigned, so each key
                // gets a real action.
                key.action = MacroAction::typeText("x");
                grid.push_back(key);
            }
            profile.grids.push_back(grid);
        }
        profile.currentGrid = current;
        services.profiles.applyEdit(profile, "Edit");
    }
    // Replaces one key of a stored grid. The indexes are not checked, so useGrids must have made
    // that grid first.
    void setKey(size_t grid, size_t k, const MacroButton& key) {
        MacroProfile profile = services.profiles.activeProfile();
        profile.grids[grid][k] = key;
        services.profiles.applyEdit(profile, "Edit");
    }
    // Keeps the order of the lists, so a search over the result meets the first list's operations
    // first.
    std::vector<PatchOp> flat(const std::array<std::vector<PatchOp>, 3>& lists) {
        std::vector<PatchOp> out;
        for (const auto& l : lists) out.insert(out.end(), l.begin(), l.end());
        return out;
    }
    // Node 300 carries the first key's label. An empty result means no text was set there, and no
    // label made by useGrids is empty.
    std::string labelOfKey0(int grid) {
        auto ops = flat(manager().homeGridPatches(grid, "9:41 AM", PageIndicator{1, 0, true}));
        for (const auto& op : ops)
            if (auto* text = std::get_if<PatchOp::SetText>(&op.op); text && text->id == 300)
                return text->text;
        return "";
    }
};

// Gives n removals of different nodes: smallOps(3) removes 1000, 1001 and 1002.
std::vector<PatchOp> smallOps(size_t n) {
    std::vector<PatchOp> ops;
    for (size_t i = 0; i < n; ++i) ops.push_back(PatchOp::remove(static_cast<uint32_t>(1000 + i)));
    return ops;
}

// A group of 64 operations stays whole, one of 65 is cut into 50 and 15, and an empty group makes
// no frame.
TEST_F(KeyGridPagesTest, NumbersOneFramePerGroupAndCutsLargeGroups) {
    // 64 operations of 100 bytes each stay one frame, over 6000 bytes or not.
    std::vector<PatchOp> big;
    for (uint32_t i = 0; i < 64; ++i) big.push_back(PatchOp::setText(i, std::string(100, 'a')));
    // The texts alone take 64 times 100 = 6400 bytes. Were the frame smaller than 6000, the case
    // would not show that size leaves the group whole.
    ASSERT_GT(*ScreenBuilder::framedPatchSize(big), 6000u);

    // Starts two numbers before the 16-bit wrap, so the four frames also cover the step from 65535
    // to 0.
    manager().fields().nextSequence = 65534;
    auto frames = manager().makePatchFrames({big, smallOps(65), {}, smallOps(1)});
    std::vector<size_t> counts;
    std::vector<uint16_t> sequences;
    for (const auto& f : frames) {
        counts.push_back(std::get<PatchPayload>(f.p).ops.size());
        sequences.push_back(f.q);
    }
    EXPECT_EQ(counts, (std::vector<size_t>{64, 50, 15, 1}));
    EXPECT_EQ(sequences, (std::vector<uint16_t>{65534, 65535, 0, 1}));
    // The next call goes on counting; no group, no number used.
    EXPECT_TRUE(manager().makePatchFrames({{}, {}}).empty());
    EXPECT_EQ(manager().makePatchFrames({smallOps(2)}).front().q, 2);
}

TEST_F(KeyGridPagesTest, BuildsTheAskedGridClampedIntoRange) {
    useGrids(3);
    struct Case {
        int asked;
        const char* label;
    };
    // With grids 0 to 2, asking for 9 gives the last one and asking for -1 gives the first.
    for (const auto& c : {Case{9, "2.0"}, Case{-1, "0.0"}, Case{1, "1.0"}})
        EXPECT_EQ(labelOfKey0(c.asked), c.label) << c.asked;
    EXPECT_EQ(services.profiles.activeProfile().currentGrid, 0u);  // the stored profile stays
}

TEST_F(KeyGridPagesTest, PicksTheImageGroupAndGridSelectorByWhatTheDeviceHolds) {
    useGrids(6);
    MacroButton emoji;
    emoji.label = "E";
    emoji.emoji = "\U0001F600";
    emoji.action = MacroAction::typeText("x");
    setKey(4, 0, emoji);
    // Takes the last property set on node 400, so it relies on the asset id coming last. Without
    // such an operation it returns an empty entry, which fails the comparison.
    auto assetOf = [this]() {
        for (const auto& op : flat(manager().homeGridPatches(4, "", PageIndicator{1, 0, false})))
            if (auto* set = std::get_if<PatchOp::SetProps>(&op.op); set && set->id == 400)
                return set->props.back();
        return PropEntry{};
    };
    // Compares the whole create operation, so node 140 made with another kind, parent or position
    // counts as missing.
    auto hasMarkers = [this]() {
        for (const auto& op : flat(manager().homeGridPatches(4, "", PageIndicator{1, 0, false})))
            if (op == PatchOp::create(140, "cont", 100, 15)) return true;
        return false;
    };
    EXPECT_EQ(assetOf(), intProp("assetId", 16));
    EXPECT_TRUE(hasMarkers());
    // Only this flag changes between the two rounds; the profile and the asked grid stay the same.
    manager().fields().session.paging.holdsGrids = true;
    EXPECT_EQ(assetOf(), intProp("assetId", 64));  // grid 4 is in image group 1
    EXPECT_FALSE(hasMarkers());
}

TEST_F(KeyGridPagesTest, LightsTeamsKeysFromTheCall) {
    using State = TeamsCall::State;
    // An empty optional means that the call has not told this state, which must not light a key.
    const std::optional<bool> none;
    auto call = [](bool inCall, std::optional<bool> mic, std::optional<bool> camera,
                   std::optional<bool> hand) {
        State state;
        state.inCall = inCall;
        state.micMuted = mic;
        state.cameraOn = camera;
        state.handRaised = hand;
        return state;
    };
    struct Case {
        const char* name;
        TeamsControl control;
        State call;
        bool lit;
    };
    // A mute key is lit while the microphone is known to be open in a call. Camera and hand follow
    // their own state even with inCall false, and leave stays dark whatever the call says.
    const Case kCases[] = {
        {"mute, microphone open", TeamsControl::mute, call(true, false, none, none), true},
        {"mute, muted", TeamsControl::mute, call(true, true, none, none), false},
        {"mute, state unknown", TeamsControl::mute, call(true, none, none, none), false},
        {"mute, no call", TeamsControl::mute, call(false, false, none, none), false},
        {"camera on", TeamsControl::camera, call(false, none, true, none), true},
        {"camera off", TeamsControl::camera, call(true, none, false, none), false},
        {"hand raised", TeamsControl::hand, call(false, none, none, true), true},
        {"hand unknown", TeamsControl::hand, call(true, none, none, none), false},
        {"leave", TeamsControl::leave, call(true, false, true, true), false},
    };
    useGrids(1);
    for (const auto& c : kCases) {
        MacroButton key;
        key.label = "T";
        key.action = MacroAction::teams(c.control);
        // Storing the opposite of the expected result makes each row fail if the stored state were
        // used.
        key.isActive = !c.lit;  // the stored state does not count
        setKey(0, 0, key);
        manager().teamsCall().state = c.call;
        auto lists = manager().homeGridPatches(0, "", PageIndicator{1, 0, true});
        // Relies on positions: the second operation of the second list styles the key, and its
        // seventh property is the border width, 2 when lit and 1 otherwise.
        const auto& style = std::get<PatchOp::SetProps>(lists[1][1].op).props;
        EXPECT_EQ(style[6], intProp("borderWidth", c.lit ? 2 : 1)) << c.name;
    }
}

TEST_F(KeyGridPagesTest, ShowsAppIconsOfInstalledAppsOnly) {
    useGrids(1);
    MacroButton key;
    key.label = "Files";
    key.action = MacroAction::openApp({"org.example.Files", "Files"});
    key.appIcon = true;
    key.icon = DeviceIcon::home;
    setKey(0, 0, key);
    // The kind of node 400 tells the faces apart: "label" for a device icon, "image" for a bitmap.
    auto kindOf400 = [this]() -> std::string {
        for (const auto& op : flat(manager().homeGridPatches(0, "", PageIndicator{1, 0, true})))
            if (auto* create = std::get_if<PatchOp::Create>(&op.op); create && create->id == 400)
                return create->kind;
        return "";
    };
    EXPECT_EQ(kindOf400(), "label");  // not installed: its device icon
    services.workspace->installed["org.example.Files"] = "/apps/files.desktop";
    EXPECT_EQ(kindOf400(), "image");

    EXPECT_EQ(KeyGridPages::homeKey(key).face, HomeKey::Face::bitmap);
    // An empty application id names no app whose icon could be drawn, so the key falls back to its
    // device icon although appIcon is still set.
    key.action = MacroAction::openApp({"", "Nothing"});
    EXPECT_EQ(KeyGridPages::homeKey(key).face, HomeKey::Face::icon);
    // An emoji is drawn as a bitmap too, so it wins over the device icon even without an app.
    key.emoji = "\U0001F4C1";
    EXPECT_EQ(KeyGridPages::homeKey(key).face, HomeKey::Face::bitmap);
    key.action = MacroAction::unassigned();
    EXPECT_FALSE(KeyGridPages::homeKey(key).assigned);
}

TEST_F(KeyGridPagesTest, TurnsToANeighbouringGridThatExists) {
    useGrids(3);
    // Uses the manager before the clock moves, so that its lastInteraction can be told from the
    // shifted time.
    manager();
    services.scheduler.shiftWallClock(30s);
    // A turn that leads nowhere writes no line and does not count as an interaction.
    manager().turnGrid(-1);  // before the first
    EXPECT_TRUE(systemLines().empty());
    EXPECT_NE(manager().screensaver().lastInteraction, services.scheduler.wallNow());

    manager().turnGrid(+1);
    EXPECT_EQ(services.profiles.activeProfile().currentGrid, 1u);
    EXPECT_EQ(manager().screensaver().lastInteraction, services.scheduler.wallNow());
    manager().turnGrid(+1);
    manager().turnGrid(+1);  // past the last
    auto lines = systemLines();
    std::erase_if(lines, [](const std::string& line) { return !line.starts_with("Grid "); });
    // Lines count from 1, so index 1 reads "Grid 2 of 3". The third turn adds no line because the
    // grids do not wrap around.
    EXPECT_EQ(lines, (std::vector<std::string>{"Grid 2 of 3", "Grid 3 of 3"}));
    EXPECT_EQ(services.profiles.activeProfile().currentGrid, 2u);
}

}  // namespace
}  // namespace tarn
