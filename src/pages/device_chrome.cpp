/*
 * Produces the patch operations for the status bar held in the device's chrome slot, along with
 * the page-indicator state. takeOps compares the screen on show with the flags and picks the full
 * build, the hidden state alone or nothing, then records its choice. clockOps reads the same flags
 * but changes none, so it yields nothing until takeOps has built the bar.
 */
#include "pages/device_chrome.h"

#include <limits>

#include "pages/device_icon.h"
#include "pages/page_vocabulary.h"
#include "pages/screen_builder.h"

namespace tarn {

std::vector<PatchOp> DeviceChrome::statusBarOps(const std::string& clockText, bool hidden) {
    using namespace PropKey;
    const int usbWidth = ScreenBuilder::usbGlyphWidth();
    // Both removes come first so that the creates find their ids free on a rebuild. The USB
    // label's x is taken from its width, which keeps its right edge at 468.
    std::vector<PatchOp> ops{
        PatchOp::remove(NodeId::chromeClock),
        PatchOp::remove(NodeId::chromeUsb),
        PatchOp::create(NodeId::chromeClock, std::string(NodeKind::label), NodeId::root, 0),
        PatchOp::setProps(NodeId::chromeClock,
                          {intProp(x, 12), intProp(y, 5), intProp(w, 100), intProp(h, 18),
                           colorProp(textColor, Palette::text), intProp(fontSize, 14)}),
        PatchOp::setText(NodeId::chromeClock, clockText),
        PatchOp::create(NodeId::chromeUsb, std::string(NodeKind::label), NodeId::root, 1),
        PatchOp::setProps(
            NodeId::chromeUsb,
            {intProp(x, 468 - usbWidth), intProp(y, 5), intProp(w, usbWidth), intProp(h, 18),
             colorProp(textColor, Palette::accent), intProp(fontSize, 14)}),
        PatchOp::setText(NodeId::chromeUsb, DeviceIcon(DeviceIcon::usb).glyph()),
    };
    for (auto& op : hiddenOps(hidden)) ops.push_back(std::move(op));
    return ops;
}

std::vector<PatchOp> DeviceChrome::hiddenOps(bool hidden) {
    // The key is qualified because the parameter of the same name hides it.
    return {PatchOp::setProps(NodeId::chromeClock, {boolProp(PropKey::hidden, hidden)}),
            PatchOp::setProps(NodeId::chromeUsb, {boolProp(PropKey::hidden, hidden)})};
}

PageIndicatorPayload DeviceChrome::pageIndicator(const DeviceScreen& shown,
                                                 std::span<const DeviceScreen> order,
                                                 uint16_t generation) {
    constexpr size_t kMax = std::numeric_limits<uint16_t>::max();
    PageIndicatorPayload payload;
    payload.pages = static_cast<uint16_t>(std::min(order.size(), kMax));
    auto index = indexOfScreen(shown, order);
    payload.index = index && *index <= kMax ? static_cast<uint16_t>(*index) : 0;
    // Uses the search result, since an index of 0 can also mean a position too large for 16 bits.
    payload.visible = index.has_value() && shown != DeviceScreen::screensaver();
    payload.gen = generation;
    return payload;
}

std::vector<PatchOp> DeviceChrome::takeOps(const DeviceScreen& shown,
                                           const std::string& clockText) {
    if (!isOn) return {};
    const bool hidden = shown == DeviceScreen::screensaver();
    std::vector<PatchOp> ops;
    if (headerSent) {
        if (hidden == headerHidden) return {};
        ops = hiddenOps(hidden);
    } else {
        ops = statusBarOps(clockText, hidden);
    }
    // Set before anything is sent, so the caller must deliver the returned operations or later
    // calls will leave them out.
    headerSent = true;
    headerHidden = hidden;
    return ops;
}

std::vector<PatchOp> DeviceChrome::clockOps(const std::string& clockText) const {
    // A hidden bar still gets its text, because takeOps sends no clock text when it shows the bar
    // again.
    if (!isOn || !headerSent) return {};
    return {PatchOp::setText(NodeId::chromeClock, clockText)};
}

}  // namespace tarn
