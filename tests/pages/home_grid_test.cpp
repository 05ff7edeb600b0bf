/*
 * Checks the patch operations that draw a grid of twelve keys and the smaller patch that recolours
 * one key. The grid comes as three lists: the page frame with optional status bar and dots, then
 * keys 0 to 5, then the rest. Some tests compare a list operation by operation, others replay the
 * lists into a node tree and read back positions, texts and child order. Node ids tie the two
 * patches together: key k has its box at 200 + k, its label at 300 + k and its picture at 400 + k.
 */
#include "pages/home_grid.h"

#include <gtest/gtest.h>

#include "emulator/node_tree.h"
#include "pages/page_vocabulary.h"
#include "pages/screen_builder.h"

namespace tarn {
namespace {

using Face = HomeKey::Face;

// Sets only the label and the face; tests that need a tint, an icon or an active state set it on
// the returned key.
HomeKey key(std::string label, Face face = Face::label) {
    HomeKey k;
    k.label = std::move(label);
    k.face = face;
    return k;
}

// Labels the keys K0 to K11 so that a test can tell from the text which key landed in which node.
HomeGridPage fullGrid(int gridCount = 1, int current = 0) {
    HomeGridPage page{{}, gridCount, current};
    for (int k = 0; k < 12; ++k) page.keys.push_back(key("K" + std::to_string(k)));
    return page;
}

// Replays the lists in order into one empty tree, since later lists create children of nodes made
// by the first. A refused operation fails the test but doesn't stop the replay, so further
// refusals are reported too.
NodeTree applied(const std::array<std::vector<PatchOp>, 3>& lists) {
    NodeTree tree;
    for (const auto& list : lists)
        for (const auto& op : list) {
            auto refusal = tree.apply(op);
            EXPECT_EQ(refusal, std::nullopt);
        }
    return tree;
}

// Works for integer properties of existing nodes only: the id must be in the tree, a missing name
// makes at() throw, and a value of another type, such as a colour, makes std::get throw.
int prop(const NodeTree& tree, uint32_t id, const char* name) {
    return std::get<int32_t>(tree.find(id)->props.at(name).value);
}

TEST(HomeGrid, PutsTwelveKeysInFourColumnsAndThreeRows) {
    const PageIndicator indicator{5, 0, false};
    auto lists = ScreenBuilder::homeGrid(fullGrid(), "9:41 AM", indicator, 0, true);
    // Page frame, status bar, five dots.
    EXPECT_EQ(lists[0].size(), 3u + 6u + 10u);
    NodeTree tree = applied(lists);

    const auto& pageChildren = tree.find(100)->children;
    // The status bar gives two children and the dots five, so keys start at child index 7.
    ASSERT_EQ(pageChildren.size(), 2u + 5u + 12u);
    EXPECT_EQ(pageChildren[0], 101u);
    EXPECT_EQ(pageChildren[7], 200u);  // the first key after clock, USB glyph and five dots
    for (uint32_t k = 0; k < 12; ++k) {
        const uint32_t box = 200 + k;
        EXPECT_EQ(tree.find(box)->kind, "btn");
        // Columns step by the 110 px key plus an 8 px gap, and rows by 77 plus 8. Key 7 is in
        // column 3 of row 1, so it sits at x = 8 + 354 = 362 and y = 36 + 85 = 121.
        EXPECT_EQ(prop(tree, box, "x"), 8 + 118 * static_cast<int>(k % 4)) << k;
        EXPECT_EQ(prop(tree, box, "y"), 36 + 85 * static_cast<int>(k / 4)) << k;
        EXPECT_EQ(prop(tree, box, "w"), 110);
        EXPECT_EQ(prop(tree, box, "h"), 77);
        EXPECT_EQ(tree.find(300 + k)->text, "K" + std::to_string(k));
    }
    // Keys 0 to 5 in the second list, the rest in the third.
    EXPECT_EQ(lists[1].front(), PatchOp::create(200, "btn", 100, 7));
    // Child indexes run on across the lists: key 6 goes to 7 + 6 = 13, which is right only once
    // the second list has been applied.
    EXPECT_EQ(lists[2].front(), PatchOp::create(206, "btn", 100, 13));
    EXPECT_LE(lists[1].size(), 64u);
}

// Compares the whole second list for a page that holds just key 0, so the order of operations and
// of properties matters as much as the values.
TEST(HomeGrid, LaysOutEachKindOfKey) {
    struct Case {
        const char* name;
        HomeKey key;
        std::vector<PatchOp> ops;  // of key 0, inside its box
    };
    const auto box = [](std::vector<PropEntry> style) {
        std::vector<PropEntry> props{intProp("x", 8), intProp("y", 36), intProp("w", 110),
                                     intProp("h", 77)};
        props.insert(props.end(), style.begin(), style.end());
        return PatchOp::setProps(200, props);
    };
    // The look of a key that is not active; the tint doesn't show in the box until the key is
    // active.
    const std::vector<PropEntry> idle{colorProp("bg", 0x15171A), colorProp("borderColor", 0x2A2E34),
                                      intProp("borderWidth", 1), intProp("radius", 8)};
    // A picture, when there is one, is child 0 of the box and pushes the label to index 1.
    const auto label = [](int x, int y, int w, int h, uint32_t color, int size, bool image) {
        return std::vector<PatchOp>{
            PatchOp::create(300, "label", 200, image ? 1 : 0),
            PatchOp::setProps(300,
                              {intProp("x", x), intProp("y", y), intProp("w", w), intProp("h", h),
                               colorProp("textColor", color), intProp("fontSize", size)}),
            PatchOp::setText(300, "Mail")};
    };
    auto join = [](std::vector<PatchOp> a, const std::vector<PatchOp>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    HomeKey icon = key("Mail", Face::icon);
    icon.icon = DeviceIcon::home;
    HomeKey blueActive = key("Mail");
    blueActive.tint = KeyTintPalette::blue;
    blueActive.isActive = true;
    HomeKey neutralActive = key("Mail");
    neutralActive.isActive = true;
    const std::string home = DeviceIcon(DeviceIcon::home).glyph();

    // "Mail" is 38 px wide at 18 and 29 at 14; line heights 21, 16 and 27 at 24.
    const Case kCases[] = {
        {"label only", key("Mail"),
         join({PatchOp::create(200, "btn", 100, 0), box(idle)},
              label(35, 27, 38, 21, 0xF2F4F6, 18, false))},
        {"bitmap", key("Mail", Face::bitmap),
         join(
             {PatchOp::create(200, "btn", 100, 0), box(idle), PatchOp::create(400, "image", 200, 0),
              PatchOp::setProps(400, {intProp("x", 40), intProp("y", 13), intProp("w", 28),
                                      intProp("h", 28), intProp("assetId", 16)})},
             label(39, 45, 29, 16, 0xF2F4F6, 14, true))},
        {"device icon", icon,
         join(
             {PatchOp::create(200, "btn", 100, 0), box(idle), PatchOp::create(400, "label", 200, 0),
              PatchOp::setProps(
                  400, {intProp("x", 40), intProp("y", 14), intProp("w", 27), intProp("h", 27),
                        colorProp("textColor", 0xF2F4F6), intProp("fontSize", 24)}),
              PatchOp::setText(400, home)},
             label(39, 45, 29, 16, 0xF2F4F6, 14, true))},
        {"bitmap without label",
         key("", Face::bitmap),
         {PatchOp::create(200, "btn", 100, 0), box(idle), PatchOp::create(400, "image", 200, 0),
          PatchOp::setProps(400, {intProp("x", 40), intProp("y", 13), intProp("w", 28),
                                  intProp("h", 28), intProp("assetId", 16)})}},
        {"active blue", blueActive,
         join({PatchOp::create(200, "btn", 100, 0),
               box({colorProp("bg", 0x0B1A33), colorProp("borderColor", 0x3B82F6),
                    intProp("borderWidth", 2), intProp("radius", 8)})},
              label(35, 27, 38, 21, 0x3B82F6, 18, false))},
        {"active neutral turns amber", neutralActive,
         join({PatchOp::create(200, "btn", 100, 0),
               box({colorProp("bg", 0x2A2008), colorProp("borderColor", 0xFFB020),
                    intProp("borderWidth", 2), intProp("radius", 8)})},
              label(35, 27, 38, 21, 0xFFB020, 18, false))},
    };
    const PageIndicator chrome{1, 0, true};
    for (const auto& c : kCases) {
        HomeGridPage page{{c.key}, 1, 0};
        EXPECT_EQ(ScreenBuilder::homeGrid(page, "", chrome, 0, false)[1], c.ops) << c.name;
    }
}

TEST(HomeGrid, CutsLabelsToTwelveCharactersAndKeepsGapsForUnassignedKeys) {
    HomeGridPage page = fullGrid();
    // Twelve of these at about 20 px each are far wider than the 110 px key, so centring would
    // give a negative x; it is held at 0.
    page.keys[0].label = "WWWWWWWWWWWWWWW";
    // The cut counts characters, not UTF-8 bytes: the accented letter takes two bytes, so cutting
    // at twelve bytes would also lose the final "t". Here just the "!" goes, and the accent is
    // folded away.
    page.keys[1].label = "Caf\u00E9 au lait!";
    page.keys[5].assigned = false;
    page.keys[11].assigned = false;
    NodeTree tree = applied(ScreenBuilder::homeGrid(page, "", PageIndicator{1, 0, true}, 0, false));
    EXPECT_EQ(tree.find(300)->text, "WWWWWWWWWWWW");
    EXPECT_EQ(prop(tree, 300, "x"), 0);  // wider than the key
    EXPECT_EQ(tree.find(301)->text, "Cafe au lait");
    EXPECT_FALSE(tree.contains(205));
    EXPECT_FALSE(tree.contains(211));
    // Neighbours keep their places; the gap takes no child index.
    EXPECT_EQ(prop(tree, 206, "x"), 244);
    EXPECT_EQ(prop(tree, 206, "y"), 121);
    // Ten assigned keys remain, and key 6 moves up to child index 5 although its id and place on
    // the panel stay the same.
    EXPECT_EQ(tree.find(100)->children.size(), 10u);
    EXPECT_EQ(tree.find(100)->children[5], 206u);
}

// With the indicator's last field true, the first list shrinks to the bare page frame, and key 0
// becomes child 0 instead of child 7.
TEST(HomeGrid, LeavesTheStatusBarAndDotsToTheChrome) {
    auto lists = ScreenBuilder::homeGrid(fullGrid(), "9:41 AM", PageIndicator{5, 0, true}, 0, true);
    EXPECT_EQ(lists[0], ScreenBuilder::pageFrameOps());
    EXPECT_EQ(lists[1].front(), PatchOp::create(200, "btn", 100, 0));
}

TEST(HomeGrid, DrawsTheGridMarkers) {
    struct Case {
        int grids, current;
        std::vector<std::pair<int, int>> markers;  // y and height of each
    };
    // The current grid's marker is 14 px high, the others 4, with 6 px between them, and the stack
    // is centred on y = 159. Eight grids take 14 + 7 * 4 + 7 * 6 = 84 px, from 117 to 201. A
    // single grid gets no marker, even with the selector on.
    const Case kCases[] = {
        {1, 0, {}},
        {2, 0, {{147, 14}, {167, 4}}},
        {2, 1, {{147, 4}, {157, 14}}},
        {8, 2, {{117, 4}, {127, 4}, {137, 14}, {157, 4}, {167, 4}, {177, 4}, {187, 4}, {197, 4}}},
    };
    for (const auto& c : kCases) {
        auto lists = ScreenBuilder::homeGrid(fullGrid(c.grids, c.current), "",
                                             PageIndicator{1, 0, true}, 0, true);
        NodeTree tree = applied(lists);
        for (size_t g = 0; g < c.markers.size(); ++g) {
            const uint32_t id = 140 + static_cast<uint32_t>(g);
            ASSERT_TRUE(tree.contains(id)) << c.grids << "/" << g;
            EXPECT_EQ(prop(tree, id, "y"), c.markers[g].first) << c.grids << "/" << g;
            EXPECT_EQ(prop(tree, id, "h"), c.markers[g].second) << c.grids << "/" << g;
            EXPECT_EQ(tree.find(id)->props.at("bg"),
                      PropValue::color(static_cast<int>(g) == c.current ? 0xFFFFFF : 0x6E7278));
        }
        // The id after the last expected marker must be free, which catches one marker too many.
        EXPECT_FALSE(tree.contains(140 + static_cast<uint32_t>(c.markers.size())));
        EXPECT_EQ(tree.find(100)->children.size(), 12u + c.markers.size());
    }
    // Without the selector (the device holds the grids) there are none.
    NodeTree tree =
        applied(ScreenBuilder::homeGrid(fullGrid(3, 1), "", PageIndicator{1, 0, true}, 0, false));
    EXPECT_FALSE(tree.contains(140));
}

TEST(HomeGrid, NumbersKeyAssetsByImageGroup) {
    struct Case {
        int group, key;
        uint32_t asset;
    };
    // Group 0 uses 16 to 27. Later groups start at 64 in blocks of twelve, so group 2, key 11
    // gives 64 + 12 + 11 = 87. The jump from 27 to 64 means the number can't be computed as one
    // run over the groups.
    const Case kCases[] = {{0, 0, 16},  {0, 11, 27}, {1, 0, 64},
                           {1, 11, 75}, {2, 0, 76},  {2, 11, 87}};
    for (const auto& c : kCases)
        EXPECT_EQ(ScreenBuilder::homeKeyAssetID(c.group, c.key), c.asset)
            << c.group << "/" << c.key;

    HomeGridPage page{{key("A", Face::bitmap)}, 1, 0};
    auto ops = ScreenBuilder::homeGrid(page, "", PageIndicator{1, 0, true}, 1, false)[1];
    // Operation 3 sets the picture's properties, after the box's create and style and the
    // picture's create. The asset id must stay the last property for this check to hold.
    EXPECT_EQ(std::get<PatchOp::SetProps>(ops[3].op).props.back(), intProp("assetId", 64));
}

// The highlight sends property changes only, so the key must already have been drawn under the
// same ids. A bitmap gets no operation because it has no text colour, whereas a device icon is
// drawn as a label and is recoloured. An inactive key returns to the idle box but keeps its tint
// on label and icon, and a key without a label gets no label operation.
TEST(KeyHighlight, RecoloursTheKeyItsLabelAndItsGlyph) {
    HomeKey emoji = key("Go", Face::bitmap);
    emoji.tint = KeyTintPalette::green;
    HomeKey icon = key("Go", Face::icon);
    icon.tint = KeyTintPalette::red;
    const std::vector<PropEntry> idle{colorProp("bg", 0x15171A), colorProp("borderColor", 0x2A2E34),
                                      intProp("borderWidth", 1), intProp("radius", 8)};
    EXPECT_EQ(
        ScreenBuilder::keyHighlightFrame(3, emoji, true, 77),
        (Frame{77, PatchPayload{
                       {PatchOp::setProps(
                            203, {colorProp("bg", 0x0A2415), colorProp("borderColor", 0x22C55E),
                                  intProp("borderWidth", 2), intProp("radius", 8)}),
                        PatchOp::setProps(303, {colorProp("textColor", 0x22C55E)})}}}));
    EXPECT_EQ(
        ScreenBuilder::keyHighlightFrame(4, icon, false, 5),
        (Frame{5, PatchPayload{{PatchOp::setProps(204, idle),
                                PatchOp::setProps(304, {colorProp("textColor", 0xEF4444)}),
                                PatchOp::setProps(404, {colorProp("textColor", 0xEF4444)})}}}));
    EXPECT_EQ(ScreenBuilder::keyHighlightFrame(0, key(""), false, 1),
              (Frame{1, PatchPayload{{PatchOp::setProps(200, idle)}}}));
}

}  // namespace
}  // namespace tarn
