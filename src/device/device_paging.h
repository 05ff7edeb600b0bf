#pragma once
// What the device holds for the swipes it runs itself: the generation it last
// reported, the neighbour pages in its previous and next slots and, on the
// home page, the neighbour key grids in its up and down slots. applyTurn
// follows a reported turn and says what the app has to send.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>

#include "link/message_payloads.h"
#include "pages/device_screen.h"

namespace tarn {

struct DevicePaging {
    // Paging needs protocol version 1 and this firmware; grids also need the chrome.
    static constexpr std::string_view minimumFirmware = "0.3.0";
    static constexpr std::string_view gridsMinimumFirmware = "0.6.0";

    struct Moved {
        DeviceScreen screen;  // now on show
        PageSlot kept;        // holds the page that was on show
        PageSlot refill;      // empty, to be sent
        bool operator==(const Moved&) const = default;
    };
    struct MovedGrid {
        int grid;  // now on show
        PageSlot kept;
        PageSlot refill;
        bool operator==(const MovedGrid&) const = default;
    };
    // The generation moved but what the device shows is unknown: send everything again.
    struct Resync {
        bool operator==(const Resync&) const = default;
    };
    struct Ignore {
        bool operator==(const Ignore&) const = default;
    };
    using TurnOutcome = std::variant<Moved, MovedGrid, Resync, Ignore>;

    static constexpr int unknownGrid = -1;

    bool isOn = false;        // the device runs page swipes itself
    uint16_t generation = 0;  // the page generation the device last reported
    std::optional<DeviceScreen> previous;
    std::optional<DeviceScreen> next;
    bool holdsGrids = false;  // it also runs up and down swipes between key grids
    // The grid index held in the up and down slots; -1 when no longer known.
    std::optional<int> up;
    std::optional<int> down;

    // Follows the device's report of a turn with the page on show and the
    // active profile's current grid.
    TurnOutcome applyTurn(const PageTurnPayload& turn, const DeviceScreen& active, int currentGrid);

    // The screens before and after the screen in the order, without
    // wrap-around; none for a screen outside the order.
    static std::pair<std::optional<DeviceScreen>, std::optional<DeviceScreen>> neighbours(
        const DeviceScreen& screen, std::span<const DeviceScreen> order);
    // +1 for a drag up, -1 for a drag down, by at least 60 px and more than
    // sideways; none otherwise.
    static std::optional<int> gridSwipe(int dx, int dy);

    // What a device that said this hello does itself, each ability needing
    // the one before: paging (protocol version 1, firmware 0.3.0), the chrome
    // (0.5.0) and the key grids (0.6.0). A version that cannot be read turns
    // nothing on.
    struct Abilities {
        bool paging = false;
        bool chrome = false;
        bool grids = false;
        bool operator==(const Abilities&) const = default;
    };
    static Abilities abilitiesOf(const HelloPayload& hello);

    bool operator==(const DevicePaging&) const = default;

private:
    void forgetGrids();
};

}  // namespace tarn
