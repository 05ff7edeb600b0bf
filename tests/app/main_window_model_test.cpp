/*
 * Checks two pieces of the window's state without making a window: the text that sums up the
 * connection, and the sidebar choice kept in settings. Both are driven by tables that pair an
 * input with its expected result. The sidebar test goes through a MemorySettings, so it can
 * compare the raw stored string with what the selection reads or writes.
 */
#include <gtest/gtest.h>

#include "device/connection_summary.h"
#include "app/sidebar_item.h"
#include "base/settings.h"
#include "device/device_state.h"

namespace tarn {
namespace {

TEST(ConnectionSummary, NamesEachState) {
    struct Case {
        ConnectionState state;
        std::string text;
    };
    const Case cases[] = {
        {{ConnectionState::Connecting{"/dev/ttyACM0"}}, "Connecting\u2026"},
        {{ConnectionState::Connected{"/dev/ttyACM0", {"0.5.0", 1}}}, "Connected \u00b7 0.5.0"},
        {{ConnectionState::Disconnected{}}, "Not Connected"},
    };
    for (const auto& c : cases) EXPECT_EQ(connectionSummary(c.state), c.text);
}

TEST(SidebarSelection, ReadsTheStoredItemAndWritesRawValues) {
    struct ReadCase {
        std::optional<std::string> stored;
        SidebarItem item;
    };
    // Raw values match by exact case, so "Stocks" is as unknown as "settings" or an empty string,
    // and all of them read as macros.
    const ReadCase reads[] = {
        {std::nullopt, SidebarItem::macros},
        {"stocks", SidebarItem::stocks},
        {"nowPlaying", SidebarItem::nowPlaying},
        {"customScreens", SidebarItem::customScreens},
        {"screensaver", SidebarItem::screensaver},
        {"diagnostics", SidebarItem::diagnostics},
        {"settings", SidebarItem::macros},
        {"Stocks", SidebarItem::macros},
        {"", SidebarItem::macros},
    };
    for (const auto& c : reads) {
        MemorySettings settings;
        if (c.stored) settings.set(SidebarSelection::key, *c.stored);
        EXPECT_EQ(SidebarSelection(settings).read(), c.item) << c.stored.value_or("(absent)");
        // Reading never writes.
        EXPECT_EQ(settings.string(SidebarSelection::key).value, c.stored);
    }

    MemorySettings settings;
    SidebarSelection selection(settings);
    for (const auto& info : sidebarItems()) {
        selection.write(info.item);
        EXPECT_EQ(settings.string(SidebarSelection::key).value, std::string(info.rawValue));
    }
    // Clearing the selection stores macros rather than removing the key.
    selection.write(std::nullopt);
    EXPECT_EQ(settings.string(SidebarSelection::key).value, "macros");
}

}  // namespace
}  // namespace tarn
