/*
 * Carries a device from being found to being unplugged: it opens the serial port, turns incoming
 * bytes into frames, runs the handshake and tears everything down again. Port callbacks arrive on
 * a reader thread and are posted to the main thread, where the shared device state is changed. A
 * hello starts a fresh session, and features hear of it, then of the link coming up once the ack
 * has been sent and if the protocol matches. Teardown runs through disconnect, whether the cause
 * is an unplugged device, a closed port or a lost link; a failed open cleans up by itself. Refused
 * frames may lead to the page being sent again after a delay.
 */
#include "device/device_connection.h"

#include <algorithm>
#include <exception>

#include "base/telemetry.h"
#include "link/frame_description.h"

namespace tarn {
namespace {

void addBreadcrumb(TelemetryLevel level, std::string category, std::string message) {
    if (auto client = Telemetry::runningClient()) {
        client->addBreadcrumb(TelemetryBreadcrumb{
            .level = level, .category = std::move(category), .message = std::move(message)});
    }
}

// No firmware is passed on disconnect, so that later telemetry is not tagged with a device that
// has gone.
void setFirmwareTag(const std::optional<std::string>& firmware) {
    if (auto client = Telemetry::runningClient()) {
        client->configureScope(
            [&firmware](TelemetryScope& scope) { Telemetry::setFirmwareTag(scope, firmware); });
    }
}

}  // namespace

void DeviceConnection::attachDevice(const DeviceWatcher::Device& device) {
    // One device at a time: another one found while this is set is ignored, even if the first is
    // still connecting.
    if (state_.activeDeviceID) return;
    state_.activeDeviceID = device.deviceID;
    state_.state.value = ConnectionState::Connecting{device.path};
    state_.onChange();
    log("Found Tarn at " + device.path);
    addBreadcrumb(TelemetryLevel::info, "device", "Found Tarn");

    auto port = makePort_(device.path);
    // Numbers this port so that late reports can be told apart. If it opens as 3, disconnect moves
    // the count to 4, and a chunk the old port posted before that is dropped when it reaches the
    // main thread.
    const uint64_t generation = ++portGeneration_;
    Lifetime life = guard_.lifetime();
    // Reader thread: hand over to the main thread, in order, and only while
    // this port is still the attached one.
    // The scheduler is captured itself: a port closed while the manager goes
    // away still reports from its reader thread.
    Scheduler& scheduler = scheduler_;
    port->onData = [this, &scheduler, life, generation](std::vector<uint8_t> chunk) {
        scheduler.post([this, life, generation, chunk = std::move(chunk)] {
            if (life.alive() && generation == portGeneration_) handleIncoming(chunk);
        });
    };
    port->onClose = [this, &scheduler, life, generation](std::optional<std::string> reason) {
        scheduler.post([this, life, generation, reason = std::move(reason)] {
            if (life.alive() && generation == portGeneration_) portClosed(reason);
        });
    };
    // Callbacks are set and the port is stored before it opens, because the reader may report as
    // soon as the line is up.
    state_.serialPort = std::move(port);
    try {
        state_.serialPort->open();
    } catch (const std::exception& error) {
        const std::string reason = error.what();
        log("Open failed: " + reason);
        Telemetry::log(TelemetryLevel::error, "device", "Serial port open failed",
                       {{"reason", reason}});
        // No hello has arrived yet, so the features are not told of a link going down. Clearing
        // the device ID lets a later attach try again.
        state_.serialPort.reset();
        state_.activeDeviceID.reset();
        state_.state.value = ConnectionState::Disconnected{};
        state_.onChange();
        return;
    }
    log(state_.serialPort->dtrToggled() ? "Serial port opened; DTR toggled"
                                        : "Serial port opened; DTR not available");
}

void DeviceConnection::deviceDetached(uint64_t deviceID) {
    // Also returns when the port has already closed and cleared the ID, so unplugging does not
    // tear down twice.
    if (state_.activeDeviceID != deviceID) return;
    log("Tarn disconnected");
    addBreadcrumb(TelemetryLevel::info, "device", "Unplugged");
    disconnect();
}

void DeviceConnection::portClosed(const std::optional<std::string>& reason) {
    if (!state_.serialPort) return;
    if (reason) log("Serial port closed: " + *reason);
    Telemetry::log(TelemetryLevel::warning, "device", "Serial port closed",
                   {{"reason", reason.value_or("none")}});
    // A line that ended by itself may come back at once behind the same path.
    if (reason)
        disconnectAndReconnect();
    else
        disconnect();
}

void DeviceConnection::linkLost(const std::string& reason) {
    if (!state_.serialPort) return;
    log(reason + "; reconnecting");
    disconnectAndReconnect();
}

void DeviceConnection::disconnectAndReconnect() {
    // Copied first, because disconnect clears the ID that the watcher needs.
    const auto deviceID = state_.activeDeviceID;
    disconnect();
    if (!deviceID) return;
    // Posted: the watcher may attach again at once, which must not happen
    // inside the teardown's caller.
    scheduler_.post([this, life = guard_.lifetime(), id = *deviceID] {
        if (life.alive()) watcher_.portLost(id);
    });
}

void DeviceConnection::disconnect() {
    // The port is moved out before it is closed, so code that runs during the close already finds
    // none in the state.
    if (auto port = std::move(state_.serialPort)) port->close();
    ++portGeneration_;
    state_.activeDeviceID.reset();
    // Drops the parser with any half-received frame, and the last hello, so the first hello on the
    // next port always gets a full handshake.
    state_.session = {};

    state_.diagnostics.linkClosed();
    state_.state.value = ConnectionState::Disconnected{};
    state_.onChange();

    setFirmwareTag(std::nullopt);
    // Comes last, when the state already reads as disconnected: features that check for a
    // compatible device in linkDown must find none.
    for (DeviceFeature* feature : features_) feature->linkDown();
}

void DeviceConnection::forgetDeviceImages() {
    for (DeviceFeature* feature : features_) feature->imagesLost();
}

void DeviceConnection::handleIncoming(std::span<const uint8_t> chunk) {
    // Fed up to each delimiter in turn: a hello replaces the session, parser
    // and all, when the parser holds no byte of the next frame.
    while (!chunk.empty()) {
        const auto delimiter = std::find(chunk.begin(), chunk.end(), uint8_t{0});
        // The delimiter belongs to the piece it ends. With 10 bytes and a zero at index 3, the
        // first piece is 4 bytes long; the other 6, if they hold no zero, are fed as one piece and
        // wait in the parser for the rest of their frame.
        const size_t length = delimiter == chunk.end()
                                  ? chunk.size()
                                  : static_cast<size_t>(delimiter - chunk.begin()) + 1;
        for (auto& event : state_.session.parser.feed(chunk.first(length))) {
            if (auto* dropped = std::get_if<FrameParser::Dropped>(&event)) {
                log("Dropped frame: " + dropped->reason);
            } else {
                handleFrame(std::get<Frame>(event));
            }
        }
        chunk = chunk.subspan(length);
    }
}

void DeviceConnection::handleFrame(const Frame& frame) {
    // Heartbeat acks end here, so they neither reach the features nor show up in the diagnostics.
    if (const auto* ack = frame.get<AckPayload>(); ack && link_.takeHeartbeatAck(ack->seq)) return;
    // The first feature to take a frame ends its handling: it is not recorded, and the features
    // after it do not see it. The order of the list therefore matters.
    for (DeviceFeature* feature : features_)
        if (feature->take(frame)) return;

    state_.diagnostics.received(frame, describeFrame(frame), scheduler_.wallNow());
    state_.onChange();

    if (const auto* hello = frame.get<HelloPayload>()) {
        handleHello(*hello);
    } else if (const auto* touch = frame.get<TouchPayload>()) {
        for (DeviceFeature* feature : features_) feature->takeTouch(*touch);
    } else if (const auto* ack = frame.get<AckPayload>()) {
        link_.handleAck(ack->seq);
    } else if (const auto* line = frame.get<LogPayload>()) {
        handleDeviceLog(*line);
    } else if (const auto* turn = frame.get<PageTurnPayload>()) {
        for (DeviceFeature* feature : features_) feature->takePageTurn(*turn);
    } else if (const auto* rejected = frame.get<RejectedPayload>()) {
        handleRejected(rejected->seq, rejected->index, rejected->reason);
    }
    // Buttons, firmware status outside a transfer and the app's own kinds are
    // only recorded.
}

void DeviceConnection::handleDeviceLog(const LogPayload& line) {
    auto client = Telemetry::runningClient();
    if (!client) return;
    // Any level other than error is reported as a warning.
    const auto level =
        line.level == DeviceLogLevel::error ? TelemetryLevel::error : TelemetryLevel::warning;
    client->addBreadcrumb(
        TelemetryBreadcrumb{.level = level, .category = "device.log", .message = line.text});
    client->log(level, "Device: " + line.text, {});
}

void DeviceConnection::sendHelloAck(const HelloPayload& hello) {
    // The versions must be equal, not merely close. A mismatch is still answered, with ok false,
    // so the device learns why nothing follows.
    const bool ok = hello.pv == TarnUSB::protocolVersion;
    link_.send(Frame{
        link_.takeSequence(),
        HelloAckPayload{TarnUSB::protocolVersion, ok, ok ? "OK" : "Protocol version mismatch"}});
}

void DeviceConnection::handleHello(const HelloPayload& hello) {
    const WallTime now = scheduler_.wallNow();
    // A repeat gets its ack but keeps the session, so paging state and frames awaiting an ack
    // survive. The stored date is not renewed: the window counts from the hello that began the
    // session, not from the latest repeat.
    if (state_.session.lastHello && state_.session.lastHello->firmware == hello.fw &&
        now - state_.session.lastHello->date < kRepeatedHelloWindow) {
        sendHelloAck(hello);
        log("Repeated HELLO from the same connection; handshake kept");
        return;
    }
    const bool compatible = hello.pv == TarnUSB::protocolVersion;
    // A device that restarted on the open line holds nothing it was sent and
    // will never acknowledge what the old session awaits; the page it needs
    // is sent below.
    const auto abilities = DevicePaging::abilitiesOf(hello);
    DeviceState::Session session;
    session.lastHello = DeviceState::Hello{now, hello.fw};
    session.paging.isOn = abilities.paging;
    session.chrome.isOn = abilities.chrome;
    session.paging.holdsGrids = abilities.grids;
    // Replaced whole and before the features are called, so their hello already sees the new
    // session and connection state.
    state_.session = std::move(session);
    state_.state.value =
        ConnectionState::Connected{state_.serialPort ? state_.serialPort->path() : "", hello};

    if (Telemetry::runningClient()) {
        setFirmwareTag(hello.fw);
        addBreadcrumb(TelemetryLevel::info, "device",
                      "Linked, firmware " + hello.fw + ", protocol " + std::to_string(hello.pv));
    }
    Telemetry::metric("device.linked",
                      {{"firmware", hello.fw}, {"compatible", compatible ? "yes" : "no"}});
    if (!compatible) {
        Telemetry::log(TelemetryLevel::warning, "device", "Protocol version mismatch",
                       {{"device.protocol", hello.pv},
                        {"app.protocol", TarnUSB::protocolVersion},
                        {"firmware", hello.fw}});
    }

    for (DeviceFeature* feature : features_) feature->hello(hello);

    state_.recovery.phase = RejectionRecovery::Idle{};
    if (state_.session.paging.isOn) log("Device paging on: the device runs swipes itself");
    if (state_.session.chrome.isOn)
        log("Device chrome on: the device draws the header and page dots");
    if (state_.session.paging.holdsGrids)
        log("Device grids on: the device runs up and down swipes between grids");
    forgetDeviceImages();
    state_.onChange();

    sendHelloAck(hello);
    if (!compatible) return;
    // Reached only with a matching protocol and after the ack was handed to the link, so what
    // features send here follows the answer to the handshake.
    for (DeviceFeature* feature : features_) feature->linkUp();
}

void DeviceConnection::handleRejected(uint16_t seq, uint16_t index, const std::string& reason) {
    // Empty when the link has no kind for this number; the texts then say "frame" and the refusal
    // is not treated as one of an image.
    const auto kind = link_.sentKind(seq);
    const std::string kindText = kind ? std::string(messageTypeName(*kind)) : "frame";
    const bool imageFrame =
        kind && (*kind == MessageType::assetBegin || *kind == MessageType::assetChunk ||
                 *kind == MessageType::assetEnd);

    log("Device refused " + kindText + " #" + std::to_string(seq) + " (op " +
        std::to_string(index) + "): " + reason);
    Telemetry::log(TelemetryLevel::warning, "device", "Device refused a frame",
                   {{"kind", kindText}, {"reason", reason}});
    // One refused piece leaves the image incomplete on the device, so the features are told to
    // count all images as lost rather than draw with a missing one.
    if (imageFrame) forgetDeviceImages();

    switch (state_.recovery.noteRejection(seq, scheduler_.wallNow())) {
        case RejectionRecovery::Action::resend:
            // Finished tasks are removed before a new one is added, so the list holds only resends
            // still waiting and does not grow with each refusal.
            std::erase_if(resends_, [](const TaskHandle& task) { return !task.active(); });
            resends_.push_back(
                scheduler_.after(kResendDelay, [this, life = guard_.lifetime()] {
                    if (life.alive()) resendAfterRefusal();
                }));
            break;
        case RejectionRecovery::Action::giveUp:
            log("Device refused the page again; not sending it again for a minute");
            Telemetry::log(TelemetryLevel::error, "device", "Device keeps refusing a page",
                           {{"kind", kindText}, {"reason", reason}});
            break;
        case RejectionRecovery::Action::ignore:
            break;
    }
    state_.onChange();
}

void DeviceConnection::resendAfterRefusal() {
    // The device may have gone, or come back with another protocol, during the delay.
    if (!state_.state.isCompatible()) return;
    // Noted before the refresh takes any numbers: if the next one is 120, the resent frames start
    // at 120 or later, and a refusal of 118 concerns an earlier frame.
    state_.recovery.phase = RejectionRecovery::Resent{state_.nextSequence, scheduler_.wallNow()};
    log("Sending the page again");
    // The refused page may have carried the header, so it no longer counts as sent when the page
    // is drawn again.
    state_.session.chrome.headerSent = false;
    state_.onChange();
    screen_.refreshScreen();
}

}  // namespace tarn
