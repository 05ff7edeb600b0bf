#pragma once
// The commands a person types at tarn-emulator to touch the emulated panel:
//   tap X Y | swipe left|right|up|down | button N | unplug | plug
// A line that is not one of them gives a one-line reason; a blank line is
// no command at all.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"
#include "emulator/emulated_device.h"

namespace tarn {

class PtyEmulator;

struct PanelCommand {
    struct Tap {
        uint16_t x = 0;
        uint16_t y = 0;
        bool operator==(const Tap&) const = default;
    };
    struct Swipe {
        SwipeDirection direction = SwipeDirection::left;
        bool operator==(const Swipe&) const = default;
    };
    struct Button {
        uint16_t id = 0;
        bool operator==(const Button&) const = default;
    };
    struct Unplug {
        bool operator==(const Unplug&) const = default;
    };
    struct Plug {
        bool operator==(const Plug&) const = default;
    };
    std::variant<Tap, Swipe, Button, Unplug, Plug> value;
    bool operator==(const PanelCommand&) const = default;

    // Taps must land on a panel of the given size.
    static Result<std::optional<PanelCommand>, std::string> parse(std::string_view line,
                                                                  uint16_t width, uint16_t height);
};

// Carries the command out on the running device, or says why it cannot: a
// touch or a button needs the device plugged in and the app on the line.
Result<Unit, std::string> runPanelCommand(PtyEmulator& emulator, const PanelCommand& command);

}  // namespace tarn
