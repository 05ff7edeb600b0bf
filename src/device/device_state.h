#pragma once
// The link's state, which the device manager's features share: the
// connection, the frame counter, the log, and what the device holds since its
// hello. Owned by DeviceManager; views get it const and listen to onChange.
// A feature's own fields live in the feature, which tells of their changes
// itself. Main thread only.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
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

// The send path of one connection.
struct SendQueue {
    std::deque<Frame> frames;  // not yet written
    std::set<uint16_t> outstandingAcks;
    // The kind of each written frame, kept until its acknowledgement for the
    // text of a refusal or of a dead link.
    std::map<uint16_t, MessageType> sentKinds;
    std::set<uint16_t> heartbeatSequences;
    // When each frame or ping still unacknowledged was written; entries that
    // left both sets are dropped at the next check.
    std::map<uint16_t, MonoTime> awaitedSince;
};

struct DeviceState {
    struct Hello {
        WallTime date;
        std::string firmware;
    };

    // What lives for one connection, from a hello to the next hello or the
    // disconnect, each of which replaces it whole: a device that restarts on
    // the open line holds nothing of what it was sent and answers nothing
    // that was awaited.
    struct Session {
        // Replaced at a hello only between frames, so no byte of the next
        // frame is lost with it.
        FrameParser parser;
        std::optional<Hello> lastHello;
        // What the device does itself, as its hello told.
        DevicePaging paging;
        DeviceChrome chrome;
        // A whole page has been sent.
        bool deviceHoldsScreen = false;
        // What the device's page root holds: the toast's place on the device.
        PageRootChildren pageRoot;

    private:
        friend class DeviceLink;
        SendQueue queue_;  // the link's own
    };

    // Emitted once per change of a field the views read.
    Signal<> onChange;

    // Link.
    ConnectionState state;
    std::unique_ptr<FramePort> serialPort;
    std::optional<uint64_t> activeDeviceID;
    Session session;

    // The counter every frame draws from runs on across connections.
    uint16_t nextSequence = 1;

    RejectionRecovery recovery;
    DiagnosticsLog diagnostics;
    // The full-screen picture the device holds, forgotten with its images.
    std::optional<std::string> backdropIdentity;
    DeviceClock clock;
};

}  // namespace tarn
