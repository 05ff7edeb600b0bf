#pragma once
// The device's pages: the built-in ones and a custom screen by its id. A
// screen's key is its text form, stored as the initial screen and named by
// show-screen actions; keys are matched without regard to case, while two
// custom screens are the same only when their ids are equal as written.
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

class DeviceScreen {
public:
    // In declaration order.
    enum class Kind { home, stocks, calculator, nowPlaying, call, custom, screensaver };

    static DeviceScreen home() { return DeviceScreen(Kind::home); }
    static DeviceScreen stocks() { return DeviceScreen(Kind::stocks); }
    static DeviceScreen calculator() { return DeviceScreen(Kind::calculator); }
    static DeviceScreen nowPlaying() { return DeviceScreen(Kind::nowPlaying); }
    static DeviceScreen call() { return DeviceScreen(Kind::call); }
    static DeviceScreen custom(std::string id) { return DeviceScreen(Kind::custom, std::move(id)); }
    static DeviceScreen screensaver() { return DeviceScreen(Kind::screensaver); }

    Kind kind() const { return kind_; }
    bool isCustom() const { return kind_ == Kind::custom; }
    // The custom screen's id; empty for the built-in pages.
    const std::string& customID() const { return customID_; }

    // "home", "stocks", "calculator", "nowPlaying", "call", "screensaver" or the custom id.
    std::string key() const;
    // "Home", "Now Playing" and so on. A custom screen shows the title of its
    // approved screen file when the caller has one, else its id.
    std::string title(std::optional<std::string_view> approvedTitle = std::nullopt) const;

    // The neighbour a horizontal drag leads to in the order, or none: the move
    // must be at least 60 px and exceed the vertical one; moving left goes to
    // the next page. No wrap-around, and none from a page outside the order.
    static std::optional<DeviceScreen> swipeTarget(int dx, int dy,
                                                   std::span<const DeviceScreen> order,
                                                   const DeviceScreen& active);

    bool operator==(const DeviceScreen&) const = default;

private:
    explicit DeviceScreen(Kind kind, std::string id = {}) : kind_(kind), customID_(std::move(id)) {}

    Kind kind_;
    std::string customID_;
};

// What pickers, menus and the command line offer: home, stocks, calculator,
// now playing, the screensaver, then each approved custom screen in order.
// The call page is never offered.
std::vector<DeviceScreen> screenChoices(std::span<const std::string> approvedCustomIDs);
// The pages for swipes and page dots: home, the call page while in a call,
// stocks, calculator, now playing, then each approved custom screen. Never the
// screensaver.
std::vector<DeviceScreen> screenOrder(bool inCall, std::span<const std::string> approvedCustomIDs);
// The first position of an equal screen.
std::optional<size_t> indexOfScreen(const DeviceScreen& screen,
                                    std::span<const DeviceScreen> screens);
// The first screen whose key equals the text without regard to case.
std::optional<DeviceScreen> screenWithKey(std::string_view key,
                                          std::span<const DeviceScreen> screens);

}  // namespace tarn

template <>
struct std::hash<tarn::DeviceScreen> {
    size_t operator()(const tarn::DeviceScreen& screen) const noexcept {
        return std::hash<std::string>()(screen.customID()) * 31 +
               static_cast<size_t>(screen.kind());
    }
};
