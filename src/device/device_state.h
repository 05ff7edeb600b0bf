#pragma once
// The link's state, which the device manager's features share: the
// connection, the frame counter, the log, and what the device holds since its
// hello. Owned by DeviceManager; views get it const and listen to onChange.
// A feature's own fields live in the feature, which tells of their changes
// itself. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/scheduler.h"
#include "base/signal.h"
#include "device/device_paging.h"
#include "device/frame_port.h"
#include "link/diagnostics_log.h"
#include "link/frame.h"
#include "link/frame_parser.h"
#include "link/rejection_recovery.h"
#include "pages/device_chrome.h"
#include "pages/device_clock.h"
#include "pages/notification_toast.h"

namespace tarn {

// Connecting (a port is being opened or awaits the hello), connected (the
// last hello was answered) or disconnected.
struct ConnectionState {
    struct Connecting {
        std::string path;
        bool operator==(const Connecting&) const = default;
    };
    struct Connected {
        std::string path;  // "" when there was no port
        HelloPayload hello;
        bool operator==(const Connected&) const = default;
    };
    struct Disconnected {
        bool operator==(const Disconnected&) const = default;
    };

    std::variant<Connecting, Connected, Disconnected> value = Disconnected{};

    bool isConnected() const { return std::holds_alternative<Connected>(value); }
    // Connected to a device that speaks our protocol version: only such a
    // device gets settings, pages and pings.
    bool isCompatible() const {
        const auto* connected = std::get_if<Connected>(&value);
        return connected && connected->hello.pv == TarnUSB::protocolVersion;
    }
    bool operator==(const ConnectionState&) const = default;
};

struct DeviceState {
    // Emitted once per change of a field the views read.
    Signal<> onChange;

    // Link.
    ConnectionState state;
    struct Hello {
        WallTime date;
        std::string firmware;
    };
    std::optional<Hello> lastHello;
    std::unique_ptr<FramePort> serialPort;
    std::optional<uint64_t> activeDeviceID;
    FrameParser parser;  // one per connection

    // The counter every frame draws from runs on across connections; the
    // queue is the link's own.
    uint16_t nextSequence = 1;

    RejectionRecovery recovery;
    DiagnosticsLog diagnostics;
    DevicePaging paging;
    // What the device holds since the last hello: the page as a whole and the
    // full-screen picture's identity.
    bool deviceHoldsScreen = false;
    std::optional<std::string> backdropIdentity;

    DeviceChrome chrome;
    DeviceClock clock;

    // What the device's page root holds: the toast's place on the device.
    PageRootChildren pageRoot;
};

}  // namespace tarn
