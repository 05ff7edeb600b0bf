// Texts that come from outside the app (a meeting's title and presence, a
// sound output's name, the locale's clock and date) as the pages draw them:
// folded for the device font and kept inside the panel whatever their length.
#include <gtest/gtest.h>

#include <string>

#include "emulator/node_tree.h"
#include "pages/call_page.h"
#include "pages/clock_pages.h"
#include "pages/device_text_folding.h"
#include "pages/montserrat_metrics.h"
#include "pages/now_playing_page.h"
#include "support/page_tree.h"

namespace tarn {
namespace {

using namespace std::chrono;

TeamsCallState callWith(std::string title, std::string presence) {
    TeamsCallState state;
    state.inCall = true;
    state.title = std::move(title);
    state.presence = std::move(presence);
    return state;
}

NodeTree callTree(const TeamsCallState& state) {
    const PageIndicator indicator{.count = 5, .active = 3};
    auto lists = ScreenBuilder::callPage(state, "1:05:00", "9:41 AM", indicator, 0, true, false);
    return pageTree(lists.at(0));
}

int number(const NodeTree::Node& node, const char* key) {
    auto it = node.props.find(key);
    return it == node.props.end() ? 0 : std::get<int32_t>(it->second.value);
}

// Every node below the page root with a non-negative box that lies inside the
// panel, its position taken through its parents.
void expectInsideThePanel(const NodeTree& tree, uint32_t id = NodeTree::kRoot, int left = 0,
                          int top = 0) {
    const NodeTree::Node* node = tree.find(id);
    ASSERT_NE(node, nullptr);
    const int x = left + number(*node, "x");
    const int y = top + number(*node, "y");
    if (id != NodeTree::kRoot) {
        SCOPED_TRACE(testing::Message() << "node " << id);
        EXPECT_GE(number(*node, "x"), 0);
        EXPECT_GE(number(*node, "y"), 0);
        EXPECT_GE(number(*node, "w"), 0);
        EXPECT_GE(number(*node, "h"), 0);
        EXPECT_LE(x + number(*node, "w"), 480);
        EXPECT_LE(y + number(*node, "h"), 320);
    }
    for (uint32_t child : node->children) expectInsideThePanel(tree, child, x, y);
}

TEST(OutsideTexts, ALongPresenceKeepsTheCallHeaderInsideThePanel) {
    const TeamsCallState state = callWith("Quarterly planning", std::string(60, 'W'));
    NodeTree tree = callTree(state);
    expectInsideThePanel(tree);

    // The presence is cut to half the header; the title keeps the other half.
    const NodeTree::Node& presence = *tree.find(NodeId::callPresence);
    EXPECT_TRUE(presence.text.ends_with("...")) << presence.text;
    EXPECT_LE(number(presence, "w"), 218);
    EXPECT_GE(number(*tree.find(NodeId::callTitle), "w"), 218);
    const std::string& title = tree.find(NodeId::callTitle)->text;
    EXPECT_TRUE(title.starts_with("Quarterly plan")) << title;
    EXPECT_LE(MontserratMetrics::width(title, 18), number(*tree.find(NodeId::callTitle), "w"));

    // The controls' update places the header the same way.
    applyToTree(tree, ScreenBuilder::callControls(state, 1, true));
    expectInsideThePanel(tree);
    EXPECT_EQ(tree.find(NodeId::callPresence)->text, presence.text);

    // A short presence is left as it is.
    const NodeTree shortOne = callTree(callWith("Standup", "Available"));
    EXPECT_EQ(shortOne.find(NodeId::callPresence)->text, "Available");
    EXPECT_EQ(number(*shortOne.find(NodeId::callTitle), "w"),
              436 - MontserratMetrics::width("Available", 14));
}

TEST(OutsideTexts, AreFoldedForTheDeviceFont) {
    const TeamsCallState state = callWith("R\u00E9union \u00B7 \u00C9quipe", "Besch\u00E4ftigt");
    EXPECT_EQ(ScreenBuilder::callTitleLine(state, "05:00"), "Reunion \u2022 Equipe  05:00");
    const NodeTree tree = callTree(state);
    EXPECT_EQ(tree.find(NodeId::callPresence)->text, "Beschaftigt");
    EXPECT_EQ(number(*tree.find(NodeId::callPresence), "w"),
              MontserratMetrics::width("Beschaftigt", 14));
    // A long title is folded before it is measured and cut.
    std::string accents;
    for (int i = 0; i < 40; ++i) accents += "\u00E9";
    const std::string line = ScreenBuilder::callTitleLine(callWith(accents, ""), "05:00");
    EXPECT_TRUE(line.starts_with("eee")) << line;
    EXPECT_TRUE(line.ends_with("...  05:00")) << line;
    EXPECT_LE(MontserratMetrics::width(line, 18), 436);

    EXPECT_EQ(ScreenBuilder::noVolumeControlText("Kopfh\u00F6rer \u2122"),
              "No volume control\nKopfhorer (TM)");

    // Tuesday 2 January 2024, 20:04:30 UTC.
    const WallTime date = WallTime(seconds(1704225870));
    const DateLocale turkish{"tr_TR", "Europe/Istanbul"};
    EXPECT_EQ(ScreenBuilder::timeText(date, turkish), "11:04 OS");
    const DateLocale czech{"cs_CZ", "Europe/Prague"};
    const std::string czechDate = ScreenBuilder::dateText(date, czech);
    EXPECT_FALSE(DeviceTextFolding::needsFolding(czechDate)) << czechDate;
}

}  // namespace
}  // namespace tarn
