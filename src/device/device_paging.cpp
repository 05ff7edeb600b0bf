/*
 * Follows the page swipes that a device runs by itself, so that the app knows which page or key
 * grid is on show and which slot has become empty. applyTurn takes a reported turn, moves the held
 * entries accordingly and returns what to send; neighbours supplies the screens on either side in
 * an order, and abilitiesOf decides from the hello what the device can do. The generation is
 * shared by all turns and must follow the device's.
 */
#include "device/device_paging.h"

#include <cstdlib>

#include "firmware/firmware_version.h"
#include "pages/device_chrome.h"

namespace tarn {

// Marks both slots as unknown instead of empty, so a later grid turn ends in a resync.
void DevicePaging::forgetGrids() {
    if (!holdsGrids) return;
    up = unknownGrid;
    down = unknownGrid;
}

DevicePaging::TurnOutcome DevicePaging::applyTurn(const PageTurnPayload& turn,
                                                  const DeviceScreen& active, int currentGrid) {
    switch (turn.slot) {
        case PageSlot::current:
            // A repeated generation brings no news; a different one means the held grids can no
            // longer be relied on.
            if (turn.gen == generation) return Ignore{};
            generation = turn.gen;
            forgetGrids();
            return Resync{};
        case PageSlot::chrome:
            return Ignore{};
        case PageSlot::previous:
        case PageSlot::next: {
            const bool toNext = turn.slot == PageSlot::next;
            auto& target = toNext ? next : previous;
            auto& other = toNext ? previous : next;
            // Taken over before the target is checked, so the resync already uses the device's
            // generation.
            generation = turn.gen;
            if (!target) return Resync{};
            DeviceScreen shown = std::move(*target);
            // On A with B in next, a turn to next leaves A in previous and next empty, and returns
            // B with previous kept and next to refill.
            other = active;
            target.reset();
            // The held grids belong to the page that was left.
            up.reset();
            down.reset();
            return Moved{std::move(shown), toNext ? PageSlot::previous : PageSlot::next, turn.slot};
        }
        case PageSlot::up:
        case PageSlot::down: {
            const bool toDown = turn.slot == PageSlot::down;
            auto& target = toDown ? down : up;
            generation = turn.gen;
            // Grids exist on the home page alone, and a negative index stands for an unknown grid.
            if (active != DeviceScreen::home() || !target || *target < 0) {
                forgetGrids();
                return Resync{};
            }
            // On grid 1 with 2 held below, a turn down returns 2, keeps 1 in up and empties down.
            const int grid = *target;
            (toDown ? up : down) = currentGrid;
            target.reset();
            return MovedGrid{grid, toDown ? PageSlot::up : PageSlot::down, turn.slot};
        }
    }
    return Ignore{};
}

std::pair<std::optional<DeviceScreen>, std::optional<DeviceScreen>> DevicePaging::neighbours(
    const DeviceScreen& screen, std::span<const DeviceScreen> order) {
    // The screensaver has no neighbours, whatever the order holds.
    if (screen == DeviceScreen::screensaver()) return {};
    auto index = indexOfScreen(screen, order);
    if (!index) return {};
    std::optional<DeviceScreen> before;
    std::optional<DeviceScreen> after;
    if (*index > 0) before = order[*index - 1];
    if (*index + 1 < order.size()) after = order[*index + 1];
    return {std::move(before), std::move(after)};
}

std::optional<int> DevicePaging::gridSwipe(int dx, int dy) {
    // Widened first, because the absolute value of the smallest int does not fit an int.
    const long long adx = std::llabs(static_cast<long long>(dx));
    const long long ady = std::llabs(static_cast<long long>(dy));
    // With dy -60, a dx of 59 gives +1 and a dx of 60 gives none.
    if (ady < 60 || adx >= ady) return std::nullopt;
    return dy < 0 ? 1 : -1;
}

DevicePaging::Abilities DevicePaging::abilitiesOf(const HelloPayload& hello) {
    static const auto paging = *parseFirmwareVersion(minimumFirmware);
    static const auto chrome = *parseFirmwareVersion(DeviceChrome::minimumFirmware);
    static const auto grids = *parseFirmwareVersion(gridsMinimumFirmware);
    Abilities out;
    const auto version = parseFirmwareVersion(hello.fw);
    // An unreadable version or another protocol leaves all three abilities off.
    if (!version || hello.pv != TarnUSB::protocolVersion) return out;
    out.paging = !firmwareVersionLess(*version, paging);
    out.chrome = out.paging && !firmwareVersionLess(*version, chrome);
    out.grids = out.chrome && !firmwareVersionLess(*version, grids);
    return out;
}

}  // namespace tarn
