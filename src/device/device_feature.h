#pragma once
// A part of the app that talks with the device on its own account (snapshots,
// touches, the custom screen on show...). The connection holds its features
// in a list and tells each, in the order they were added, what arrives from
// the device and when the link comes up or goes down. Main thread only.
#include "link/frame.h"

namespace tarn {

class DeviceFeature {
public:
    // Sees every received frame before it is recorded; true when the frame is
    // this feature's own and goes no further.
    virtual bool take(const Frame&) { return false; }
    // A touch or a page turn of a device paging by itself, once recorded.
    virtual void takeTouch(const TouchPayload&) {}
    virtual void takePageTurn(const PageTurnPayload&) {}
    // A device said hello, before it is answered; also one of another protocol.
    virtual void hello(const HelloPayload&) {}
    // A device of our protocol was answered; features added first act first
    // (the display settings go before any page).
    virtual void linkUp() {}
    // The link went down: whatever the device held or was doing is gone.
    virtual void linkDown() {}
    // The device may no longer hold the images it was sent (a new hello, a
    // refused image frame); the link going down says so by linkDown alone.
    virtual void imagesLost() {}

protected:
    ~DeviceFeature() = default;
};

}  // namespace tarn
