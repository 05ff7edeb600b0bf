/*
 * Gives each page its key and title, builds the page lists and finds pages in them. A caller
 * builds a list with screenChoices or screenOrder and passes it back to the lookups, which search
 * it from the front. No state is kept between calls, so a position holds only for the list it was
 * found in.
 */
#include "pages/device_screen.h"

#include <cstdlib>

#include "base/unicode.h"

namespace tarn {

std::string DeviceScreen::key() const {
    switch (kind_) {
        case Kind::home:
            return "home";
        case Kind::stocks:
            return "stocks";
        case Kind::calculator:
            return "calculator";
        case Kind::nowPlaying:
            return "nowPlaying";
        case Kind::call:
            return "call";
        case Kind::custom:
            return customID_;
        case Kind::screensaver:
            return "screensaver";
    }
    // Each Kind has returned by now; this only gives the function a result for a value outside the
    // enum.
    return {};
}

std::string DeviceScreen::title(std::optional<std::string_view> approvedTitle) const {
    switch (kind_) {
        case Kind::home:
            return "Home";
        case Kind::stocks:
            return "Stocks";
        case Kind::calculator:
            return "Calculator";
        case Kind::nowPlaying:
            return "Now Playing";
        case Kind::call:
            return "Call";
        case Kind::custom:
            return approvedTitle ? std::string(*approvedTitle) : customID_;
        case Kind::screensaver:
            return "Screensaver";
    }
    return {};
}

std::optional<DeviceScreen> DeviceScreen::swipeTarget(int dx, int dy,
                                                      std::span<const DeviceScreen> order,
                                                      const DeviceScreen& active) {
    // Widened so that no magnitude overflows.
    const long long adx = std::llabs(static_cast<long long>(dx));
    const long long ady = std::llabs(static_cast<long long>(dy));
    // A diagonal with equal parts is no swipe: (-80, 30) moves to the next page, while (-80, 80)
    // and (-59, 0) give none.
    if (adx < 60 || ady >= adx) return std::nullopt;
    // The position is looked up afresh because the order can change between swipes. If the call
    // page is active but has left the order, there is no neighbour.
    auto index = indexOfScreen(active, order);
    if (!index) return std::nullopt;
    if (dx < 0) {
        if (*index + 1 >= order.size()) return std::nullopt;
        return order[*index + 1];
    }
    if (*index == 0) return std::nullopt;
    return order[*index - 1];
}

std::vector<DeviceScreen> screenChoices(std::span<const std::string> approvedCustomIDs) {
    std::vector<DeviceScreen> out{DeviceScreen::home(), DeviceScreen::stocks(),
                                  DeviceScreen::calculator(), DeviceScreen::nowPlaying(),
                                  DeviceScreen::screensaver()};
    for (const auto& id : approvedCustomIDs) out.push_back(DeviceScreen::custom(id));
    return out;
}

std::vector<DeviceScreen> screenOrder(bool inCall, std::span<const std::string> approvedCustomIDs) {
    std::vector<DeviceScreen> out{DeviceScreen::home()};
    // The call page takes position 1, so the pages after it move up by one during a call.
    if (inCall) out.push_back(DeviceScreen::call());
    for (auto screen :
         {DeviceScreen::stocks(), DeviceScreen::calculator(), DeviceScreen::nowPlaying()})
        out.push_back(screen);
    for (const auto& id : approvedCustomIDs) out.push_back(DeviceScreen::custom(id));
    return out;
}

std::optional<size_t> indexOfScreen(const DeviceScreen& screen,
                                    std::span<const DeviceScreen> screens) {
    for (size_t i = 0; i < screens.size(); ++i)
        if (screens[i] == screen) return i;
    return std::nullopt;
}

// The first match wins, so the order of the list settles a clash: in a list from screenChoices,
// the built-in home page is found before a custom screen whose id is "Home".
std::optional<DeviceScreen> screenWithKey(std::string_view key,
                                          std::span<const DeviceScreen> screens) {
    for (const auto& screen : screens)
        if (unicode::equalsIgnoringCase(screen.key(), key)) return screen;
    return std::nullopt;
}

}  // namespace tarn
