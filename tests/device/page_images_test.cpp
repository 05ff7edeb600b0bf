/*
 * Checks which pictures and neighbouring pages the device manager sends, and that it does not
 * repeat what the device already holds. The picture and page tests prepare a profile or sheet
 * files, connect a fake port, call the manager's send methods directly and read back the frames,
 * whether written or still queued. The manager's record of what the device holds outlives the
 * clearing of those frames, so the steps inside a test build on each other and cannot be reordered
 * freely. Session fields such as paging and its generation are set by hand after connecting, to
 * put the session in the state a test needs. The last test only asks for the swipe guard
 * rectangles and sends nothing.
 */
#include "device/page_images.h"

#include <stdlib.h>

#include "base/files.h"
#include "device_test_fixture.h"
#include "support/app_key.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using S = DeviceScreen;

MacroButton emojiKey(std::string emoji) {
    MacroButton key;
    key.label = "E";
    key.emoji = std::move(emoji);
    key.action = MacroAction::typeText("x");
    return key;
}

class PageImagesTest : public DeviceManagerTest {
protected:
    // The member dir is built before this body runs, so its path exists by now. The 1 replaces a
    // value already in the environment. screens() spells out the matching folder by hand, so the
    // two must change together.
    PageImagesTest() { ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1); }

    // Edits a copy of the active profile, so everything but the grids and the current index stays
    // as it was. Each grid is normalized first because the tests pass short lists, of seven keys
    // or just one.
    void useGrids(std::vector<MacroGrid> grids, size_t current = 0) {
        MacroProfile profile = services.profiles.activeProfile();
        for (auto& grid : grids) grid = MacroProfile::normalizedGrid(std::move(grid));
        profile.grids = std::move(grids);
        profile.currentGrid = current;
        services.profiles.applyEdit(profile, "Edit");
    }
    // Everything sent or waiting in the queue, in order.
    std::vector<Frame> outgoing(const FakeFramePort& port) {
        // Written frames come first because they left the queue before those still waiting.
        // Looking at the port alone would miss frames the link has not yet written.
        std::vector<Frame> all = port.written;
        const auto& queued = manager().link().queue().frames;
        all.insert(all.end(), queued.begin(), queued.end());
        return all;
    }
    template <typename Payload>
    std::vector<Payload> outgoingOf(const FakeFramePort& port) {
        std::vector<Payload> out;
        // outgoing() returns a temporary that lives only as long as this loop, so matching
        // payloads are copied out rather than pointed to.
        for (const Frame& f : outgoing(port))
            if (auto* p = std::get_if<Payload>(&f.p)) out.push_back(*p);
        return out;
    }
    std::vector<uint32_t> assetsBegun(const FakeFramePort& port) {
        std::vector<uint32_t> ids;
        for (const auto& begin : outgoingOf<AssetBeginPayload>(port)) ids.push_back(begin.id);
        return ids;
    }
    // Clears both halves that outgoing() joins, so later counts start from zero. The manager still
    // remembers which images the device holds, which is what the checks for unsent repeats rely
    // on.
    void forgetOutgoing(FakeFramePort& port) {
        port.written.clear();
        manager().link().dropQueued([](const Frame&) { return true; });
    }
    fs::path screens() { return dir.path() / "Tarn" / "Screens"; }
    void writeSheet(const std::string& name) {
        ASSERT_TRUE(files::writeAtomically(screens() / name, "png").ok());
    }
    // The order of the list is the order of the widgets, and so decides which sheet gets the first
    // sprite slots. The id appears in the log line for an unreadable sheet.
    CustomScreen screenWithSheets(std::vector<std::pair<std::string, int>> sheets) {
        CustomScreen screen;
        screen.id = "clock";
        for (auto& [name, count] : sheets)
            screen.widgets.push_back(CustomScreen::SpriteWidget{0, 0, name, count, {}});
        return screen;
    }

    TempDir dir;
};

// An image's asset id is 16 plus the key's index, so a key without an image leaves a gap and does
// not shift the later ones. Here index 3 is unassigned, index 4 cannot be drawn and index 6 is
// empty, which leaves 16, 17, 18 and 21.
TEST_F(PageImagesTest, SendsEachKeyImageOnceUnderItsSlotsAsset) {
    MacroButton unassigned = emojiKey("\U0001F480");
    unassigned.action = MacroAction::unassigned();
    MacroButton noBundle = appKey("");
    noBundle.emoji = "\U0001F4C1";
    useGrids({{emojiKey("\U0001F600"), emojiKey("\U0001F600"), appKey("org.example.Files"),
               unassigned, emojiKey("\U0001F643"), noBundle, MacroButton{}}});
    auto& port = connect();
    services.workspace->installed = {{"org.example.Files", "/apps/files.desktop"}};
    services.bitmaps->undrawable = {"\U0001F643"};

    manager().sendKeyImages(0);
    EXPECT_EQ(assetsBegun(port), (std::vector<uint32_t>{16, 17, 18, 21}));
    // Each drawing happens once, even for two keys with the same emoji.
    EXPECT_EQ(services.bitmaps->drawn,
              (std::vector<std::string>{"\U0001F600", "app:org.example.Files", "\U0001F643",
                                        "\U0001F4C1"}));
    // The log counts keys from one, so index 4 is reported as key 5. The failed drawing is still
    // in the list of drawings above.
    EXPECT_EQ(systemLines(), std::vector<std::string>{"Could not draw \U0001F643 for key 5"});
    // 2,352 bytes in chunks of 1024: begin, three chunks, end.
    EXPECT_EQ(outgoing(port).size(), 4u * 5u);
    const auto begins = outgoingOf<AssetBeginPayload>(port);
    // 28 x 28 pixels at three bytes each, two of colour and one of alpha, make 2,352 bytes. The
    // chunks are 1024, 1024 and 304 bytes.
    EXPECT_EQ(begins[0].size, 2352u);
    EXPECT_EQ(begins[0].name, "rgb565a8le:28x28");
    const auto chunks = outgoingOf<AssetChunkPayload>(port);
    const auto image = *FakeBitmapRenderer().emojiBitmap("\U0001F600");
    EXPECT_EQ(chunks[0].data, std::vector<uint8_t>(image.begin(), image.begin() + 1024));

    // Nothing again for the same grid; a changed key alone.
    forgetOutgoing(port);
    manager().sendKeyImages(0);
    EXPECT_TRUE(outgoing(port).empty());
    MacroProfile profile = services.profiles.activeProfile();
    profile.grids[0][1].emoji = "\U0001F680";
    services.profiles.applyEdit(profile, "Edit");
    manager().sendKeyImages(0);
    // Key 0 still shows the emoji key 1 had before, and is not sent again: images are compared
    // slot by slot.
    EXPECT_EQ(assetsBegun(port), (std::vector<uint32_t>{17}));
    manager().sendKeyImages(3);  // no such grid
    EXPECT_EQ(assetsBegun(port).size(), 1u);
}

// The image group is the grid's index modulo three: grid 4 uses group 1, grid 2 group 2 and grid 3
// group 0. Groups 1 and 2 start at 64 and 76, twelve ids apart, while group 0 stays at 16. The
// sprite slots begin at 32, between them.
TEST_F(PageImagesTest, UsesTheGridsImageGroupWhileTheDeviceHoldsGrids) {
    std::vector<MacroGrid> grids(5, MacroGrid{emojiKey("\U0001F600")});
    useGrids(grids);
    auto& port = connect();
    manager().fields().session.paging.holdsGrids = true;
    manager().sendKeyImages(4);
    manager().sendKeyImages(2);
    manager().sendKeyImages(3);  // group 0
    EXPECT_EQ(assetsBegun(port), (std::vector<uint32_t>{64, 76, 16}));
    // The record is keyed by group times twelve plus the key's index, so the three first keys sit
    // at 0, 12 and 24.
    EXPECT_EQ(manager().pageImages().fields().deviceEmojiBySlot.size(), 3u);
    EXPECT_EQ(manager().pageImages().fields().deviceEmojiBySlot.at(24), "\U0001F600");
}

TEST_F(PageImagesTest, SendsSpriteSheetsIntoTheEightSpriteSlots) {
    writeSheet("walk.png");
    writeSheet("run.png");
    writeSheet("idle.png");
    auto& port = connect();

    // 5 + 4 frames overflow the eight slots: the second sheet and every later one stay out.
    manager().sendSpriteSheets(
        screenWithSheets({{"walk.png", 5}, {"run.png", 4}, {"idle.png", 1}}));
    // The one-frame sheet would still fit after five frames, but it is left out too: filling stops
    // at the first sheet that does not fit.
    EXPECT_EQ(assetsBegun(port), (std::vector<uint32_t>{32, 33, 34, 35, 36}));
    EXPECT_EQ(outgoingOf<AssetBeginPayload>(port)[0].name, "rgb565a8le:120x112");
    // 40,320 bytes in chunks of 4096: ten chunks.
    EXPECT_EQ(outgoingOf<AssetChunkPayload>(port).size(), 50u);
    EXPECT_EQ(systemLines(), std::vector<std::string>{"Sent 5 sprite frames from walk.png"});
    EXPECT_EQ(manager().pageImages().fields().deviceSpriteBySlot.at(4).index, 4);

    forgetOutgoing(port);
    const auto twoSheets = screenWithSheets({{"walk.png", 5}, {"idle.png", 1}});
    manager().sendSpriteSheets(twoSheets);
    // The five walking frames are already held in slots 0 to 4, so only the single idle frame goes
    // out, in slot 5, which is asset 32 + 5.
    EXPECT_EQ(assetsBegun(port), (std::vector<uint32_t>{37}));
    manager().sendSpriteSheets(twoSheets);  // all held
    EXPECT_EQ(assetsBegun(port).size(), 1u);

    // A new modification time sends the sheet again.
    fs::last_write_time(screens() / "walk.png",
                        fs::last_write_time(screens() / "walk.png") + std::chrono::seconds(5));
    forgetOutgoing(port);
    manager().sendSpriteSheets(twoSheets);
    // Asset 37 is missing here because the idle sheet's file did not change.
    EXPECT_EQ(assetsBegun(port), (std::vector<uint32_t>{32, 33, 34, 35, 36}));
}

TEST_F(PageImagesTest, ReadsSpriteSheetsOnlyInsideTheScreensFolder) {
    writeSheet("ok.png");
    ASSERT_TRUE(files::writeAtomically(dir.path() / "secret.png", "png").ok());
    fs::create_symlink(dir.path() / "secret.png", screens() / "link.png");
    // A relative link target is resolved from the link's own folder, so this one stays inside the
    // screens folder, while the link above leads out of it.
    fs::create_symlink("ok.png", screens() / "inside.png");
    auto& port = connect();

    // Joining a path with an absolute one drops the left side, so the second name would replace
    // the screens folder altogether. The empty name would stand for the folder itself.
    const std::string escapes[] = {
        "../secret.png",       (dir.path() / "secret.png").string(), "link.png", "missing.png", "",
        "sub/../../secret.png"};
    for (const auto& name : escapes) {
        manager().sendSpriteSheets(screenWithSheets({{name, 1}}));
        // The message contains the name, so a line left by the previous round cannot satisfy this
        // check.
        EXPECT_EQ(systemLines().back(), "Could not read sprite sheet " + name + " for clock");
    }
    EXPECT_TRUE(assetsBegun(port).empty());
    for (const auto& drawn : services.bitmaps->drawn) EXPECT_NE(drawn, "sheet:secret.png");

    // The result is the resolved path, with the link replaced by its target. The expected paths
    // are canonical as well, since the temporary folder may itself be reached through a link.
    EXPECT_EQ(PageImages::sheetPath(screens(), "inside.png"), fs::canonical(screens() / "ok.png"));
    EXPECT_EQ(PageImages::sheetPath(screens(), "ok.png"), fs::canonical(screens()) / "ok.png");
}

TEST_F(PageImagesTest, FillsTheGridSlotsAroundTheCurrentGrid) {
    useGrids({{emojiKey("\U0001F600")}, {emojiKey("\U0001F601")}, {emojiKey("\U0001F602")}}, 1);
    auto& port = connect();
    auto& fields = manager().fields();
    fields.session.paging.isOn = true;
    fields.session.paging.generation = 7;
    fields.session.paging.holdsGrids = true;
    fields.session.chrome.isOn = true;

    manager().sendHeldGrid(PageSlot::up);
    manager().sendHeldGrid(PageSlot::down);
    EXPECT_EQ(fields.session.paging.up, 0);
    EXPECT_EQ(fields.session.paging.down, 2);
    // Grid 0 is image group 0 and grid 2 group 2.
    EXPECT_EQ(assetsBegun(port), (std::vector<uint32_t>{16, 76}));
    auto patches = outgoingOf<PagePatchPayload>(port);
    ASSERT_FALSE(patches.empty());
    EXPECT_EQ(patches.front().slot, PageSlot::up);
    EXPECT_EQ(patches.front().gen, 7);
    EXPECT_EQ(patches.front().ops, std::vector<PatchOp>{PatchOp::remove(100)});
    EXPECT_EQ(patches.back().slot, PageSlot::down);
    auto guards = outgoingOf<PageGuardPayload>(port);
    EXPECT_EQ(guards, (std::vector<PageGuardPayload>{{PageSlot::up, 7, 0, 0, 0, 0},
                                                     {PageSlot::down, 7, 0, 0, 0, 0}}));
    // A plain patch names no slot and applies to the page on show, so filling a held slot must not
    // produce one.
    EXPECT_TRUE(outgoingOf<PatchPayload>(port).empty());

    // On the last grid, down is emptied once and then left alone.
    services.profiles.selectGrid(2);
    forgetOutgoing(port);
    manager().sendHeldGrid(PageSlot::down);
    EXPECT_EQ(fields.session.paging.down, std::nullopt);
    EXPECT_EQ(outgoingOf<PagePatchPayload>(port).size(), 1u);
    EXPECT_EQ(outgoingOf<PageGuardPayload>(port).size(), 1u);
    // The frames were not cleared since the first call, so a count that is still one proves the
    // second call sent nothing.
    manager().sendHeldGrid(PageSlot::down);
    EXPECT_EQ(outgoingOf<PagePatchPayload>(port).size(), 1u);

    // Away from home no grid is held; without grids nothing is touched.
    manager().navigator().fields().activeScreen = S::stocks();
    manager().sendHeldGrid(PageSlot::up);
    EXPECT_EQ(fields.session.paging.up, std::nullopt);
    fields.session.paging.holdsGrids = false;
    // The 1 is a marker: the call must return before it touches the record, or the marker would be
    // replaced.
    fields.session.paging.down = 1;
    manager().sendHeldGrid(PageSlot::down);
    EXPECT_EQ(fields.session.paging.down, 1);
}

// The page order here runs home, stocks, calculator, so stocks has a neighbour on both sides. A
// held page starts with a patch that only removes root node 100, and the patches after it build
// the new page.
TEST_F(PageImagesTest, FillsThePageSlotsWithTheNeighbours) {
    useGrids({{emojiKey("\U0001F600")}});
    auto& port = connect();
    auto& fields = manager().fields();
    fields.session.paging.isOn = true;
    fields.session.paging.generation = 3;
    manager().navigator().fields().activeScreen = S::stocks();

    manager().sendHeldPage(PageSlot::previous);
    manager().sendHeldPage(PageSlot::next);
    EXPECT_EQ(fields.session.paging.previous, S::home());
    EXPECT_EQ(fields.session.paging.next, S::calculator());
    EXPECT_EQ(assetsBegun(port), (std::vector<uint32_t>{16}));  // the home keys' images first
    auto patches = outgoingOf<PagePatchPayload>(port);
    ASSERT_GE(patches.size(), 3u);
    EXPECT_EQ(patches.front().slot, PageSlot::previous);
    EXPECT_EQ(patches.front().ops, std::vector<PatchOp>{PatchOp::remove(100)});
    EXPECT_EQ(patches[1].ops[1], PatchOp::create(100, "cont", 0, 0));
    // The calculator's page follows in the next slot, after the removal of the old one.
    auto next = std::find_if(patches.begin(), patches.end(),
                             [](const PagePatchPayload& p) { return p.slot == PageSlot::next; });
    ASSERT_NE(next, patches.end());
    EXPECT_EQ(next->ops, std::vector<PatchOp>{PatchOp::remove(100)});
    EXPECT_EQ(patches.back().slot, PageSlot::next);
    // Counts the patches from the first one for the next slot to the end. More than one means that
    // content followed the removal.
    EXPECT_GT(patches.size() - static_cast<size_t>(next - patches.begin()), 1u);

    // Home is first in the order: its previous slot is emptied.
    manager().navigator().fields().activeScreen = S::home();
    forgetOutgoing(port);
    manager().sendHeldPage(PageSlot::previous);
    EXPECT_EQ(fields.session.paging.previous, std::nullopt);
    EXPECT_EQ(outgoingOf<PagePatchPayload>(port).size(), 1u);

    // With paging off only the record changes.
    fields.session.paging.isOn = false;
    forgetOutgoing(port);
    manager().sendHeldPage(PageSlot::next);
    // The record held the calculator from the earlier call made on stocks, so this value shows
    // that it was updated although no frame went out.
    EXPECT_EQ(fields.session.paging.next, S::stocks());
    EXPECT_TRUE(outgoing(port).empty());
}

using PageGuard = DeviceManagerTest;

// The rectangles are x, y, width and height on a 480 x 320 screen: the one for the playing page
// covers 214 to 480 across and 110 to 292 down. Pages without a guarded area, and no page at all,
// give zeros. The slot and generation stay at current and 0 here, while guards sent for held pages
// carry their own.
TEST_F(PageGuard, KeepsSwipesOutOfControls) {
    struct Case {
        std::optional<DeviceScreen> page;
        uint16_t x, y, w, h;
    };
    const Case kCases[] = {
        {S::nowPlaying(), 214, 110, 266, 182}, {S::call(), 0, 60, 480, 232},
        {S::screensaver(), 0, 0, 480, 320},    {S::home(), 0, 0, 0, 0},
        {S::custom("x"), 0, 0, 0, 0},          {std::nullopt, 0, 0, 0, 0},
    };
    for (const auto& c : kCases) {
        auto guard = manager().pages().swipeGuard(c.page);
        EXPECT_EQ(guard, (PageGuardPayload{PageSlot::current, 0, c.x, c.y, c.w, c.h}))
            << (c.page ? c.page->key() : "none");
    }
}

}  // namespace
}  // namespace tarn
