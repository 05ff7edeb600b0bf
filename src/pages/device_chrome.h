#pragma once
// The status bar that a device paging by itself (firmware 0.5.0 on) holds in
// its chrome slot, so pages leave theirs out, and the page-indicator state it
// is told. Clock and USB glyph are labels 1 and 2, children of the slot's
// root 0. All three flags are reset at every hello.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/message_payloads.h"
#include "link/patch_op.h"
#include "pages/device_screen.h"

namespace tarn {

struct DeviceChrome {
    // The lowest firmware that draws the chrome, given the device pages by itself.
    static constexpr std::string_view minimumFirmware = "0.5.0";

    bool isOn = false;          // the device draws the chrome
    bool headerSent = false;    // the status-bar nodes exist since the last hello
    bool headerHidden = false;  // the status bar was last sent hidden

    // The ten operations that (re)build the status bar: remove 1 and 2, then
    // each label's create, properties and text, then hiddenOps(hidden).
    static std::vector<PatchOp> statusBarOps(const std::string& clockText, bool hidden);
    // "hidden" on node 1, then on node 2.
    static std::vector<PatchOp> hiddenOps(bool hidden);
    // Pages counted up to 65,535; the position of the shown screen, 0 when it
    // is not in the order (or lies beyond what 16 bits hold); visible for a
    // screen in the order other than the screensaver.
    static PageIndicatorPayload pageIndicator(const DeviceScreen& shown,
                                              std::span<const DeviceScreen> order,
                                              uint16_t generation);

    // What the chrome slot needs with this screen on show: nothing when the
    // chrome is off or already right, the whole status bar the first time
    // after a hello, else just the hidden state (hidden on the screensaver).
    // Records what it returns as sent.
    std::vector<PatchOp> takeOps(const DeviceScreen& shown, const std::string& clockText);
    // The new minute's text for the chrome's clock: nothing unless the chrome
    // is on and its header was sent.
    std::vector<PatchOp> clockOps(const std::string& clockText) const;

    bool operator==(const DeviceChrome&) const = default;
};

}  // namespace tarn
