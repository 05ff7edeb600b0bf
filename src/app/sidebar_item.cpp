/*
 * Describes the sidebar's items in one table and keeps the selected one in the settings as its
 * text id, which reading matches against the table.
 */
#include "app/sidebar_item.h"

#include "base/settings.h"

namespace tarn {
namespace {

// Rows must stand in the order of the enum's values, since sidebarInfo uses the value as an index.
constexpr SidebarItemInfo kItems[] = {
    {SidebarItem::macros, "macros", "Macros", "square.grid.3x3", "Screens"},
    {SidebarItem::stocks, "stocks", "Stocks", "chart.line.uptrend.xyaxis", "Screens"},
    {SidebarItem::nowPlaying, "nowPlaying", "Now Playing", "music.note", "Screens"},
    {SidebarItem::customScreens, "customScreens", "Custom Screens", "curlybraces", "Screens"},
    {SidebarItem::screensaver, "screensaver", "Screensaver", "moon.stars", "Screens"},
    {SidebarItem::diagnostics, "diagnostics", "Diagnostics", "stethoscope", "Device"},
};

}  // namespace

std::span<const SidebarItemInfo> sidebarItems() {
    return kItems;
}

const SidebarItemInfo& sidebarInfo(SidebarItem item) {
    return kItems[static_cast<size_t>(item)];
}

std::string SidebarSelection::selectionID() const {
    return settings_.string(key).valueOr("macros");
}

SidebarItem SidebarSelection::read() const {
    const std::string id = selectionID();
    for (const auto& info : kItems)
        if (info.rawValue == id) return info.item;
    // A stored id that matches no row gives macros, the same result as having no stored id.
    return SidebarItem::macros;
}

void SidebarSelection::write(std::optional<SidebarItem> item) {
    settings_.set(key, std::string(sidebarInfo(item.value_or(SidebarItem::macros)).rawValue));
}

}  // namespace tarn
