#pragma once
// The panes of the main window's sidebar, and the stored selection. The
// selection is kept as the item's raw value under "sidebarSelection"; a stored
// value that names no item reads as macros without being rewritten, and a
// cleared selection stores "macros".
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarn {

class Settings;

// In sidebar order.
enum class SidebarItem { macros, stocks, nowPlaying, customScreens, screensaver, diagnostics };

struct SidebarItemInfo {
    SidebarItem item;
    std::string_view rawValue;
    std::string_view title;
    std::string_view symbol;
    std::string_view section;
};

std::span<const SidebarItemInfo> sidebarItems();
const SidebarItemInfo& sidebarInfo(SidebarItem item);

class SidebarSelection {
public:
    static constexpr std::string_view key = "sidebarSelection";

    explicit SidebarSelection(Settings& settings) : settings_(settings) {}

    // The raw value as stored, "macros" when absent.
    std::string selectionID() const;
    SidebarItem read() const;
    void write(std::optional<SidebarItem> item);

private:
    Settings& settings_;
};

}  // namespace tarn
