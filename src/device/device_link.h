#pragma once
// The sending half of the device link: sequence numbers, the immediate send,
// the acknowledged queue (at most three frames await the device's
// acknowledgement; each acknowledgement releases the next) and the heartbeat
// ping. Failures become system lines in the diagnostics; nothing throws.
// A queued frame or a ping left unacknowledged for 5 s means the link is
// dead: onUnanswered is told once. A device of another protocol version is
// sent nothing but the answer to its hello. The queue and what awaits an
// acknowledgement are the link's own and live for one connection, in the
// connection's session. Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/scheduler.h"
#include "device/device_state.h"
#include "firmware/firmware_updater.h"

namespace tarn {

class DeviceLink {
public:
    static constexpr Duration kAnswerLimit = std::chrono::seconds(5);
    static constexpr size_t maxFramesInFlight = 3;

    using Queue = SendQueue;

    DeviceLink(DeviceState& state, Scheduler& scheduler, const FirmwareUpdater& firmware)
        : state_(state), clock_(scheduler), scheduler_(scheduler), firmware_(firmware) {}

    // The link is dead: a text naming the frame that got no acknowledgement.
    std::function<void(const std::string& reason)> onUnanswered;

    // Records one diagnostics line dated now; system lines are also events.
    void log(LogEntry::Direction direction, std::string text);

    // The next number of the one wrapping 16-bit counter every frame draws from.
    uint16_t takeSequence();

    // Writes at once and records the frame as traffic; false when there is no
    // port or the write failed.
    bool send(const Frame& frame);
    // Writes at once without recording anything (the firmware updater's frames).
    FirmwareUpdater::Sent sendFirmwareFrame(const Frame& frame);
    // Queues frames already numbered. Dropped while disconnected or during a
    // firmware update; a patch becomes a page patch for the current slot while
    // the device pages by itself.
    void enqueue(std::vector<Frame> frames);
    // Writes queued frames while fewer than three await acknowledgement. A
    // failed write drops everything still waiting.
    void pumpQueue();
    size_t queuedFrameCount() const { return queue().frames.size(); }
    // Drops the queued frames, not yet written, that the condition picks.
    void dropQueued(const std::function<bool(const Frame&)>& picks);
    // The kind of a written frame still unacknowledged, or refused.
    std::optional<MessageType> sentKind(uint16_t seq) const;
    const Queue& queue() const { return state_.session.queue_; }
    // One ping, only while connected; not recorded as traffic.
    void sendHeartbeat();

    // The acknowledgement of a ping: forgotten and true. False for any other number.
    bool takeHeartbeatAck(uint16_t seq);
    // The acknowledgement of a queued frame releases its slot and pumps; one
    // for a number that is not outstanding does nothing.
    void handleAck(uint16_t seq);

private:
    // Marks a written frame or ping as awaiting its acknowledgement.
    void awaitAnswer(uint16_t seq);
    void checkAnswers();
    Queue& sendQueue() { return state_.session.queue_; }

    DeviceState& state_;
    const Clock& clock_;
    Scheduler& scheduler_;
    const FirmwareUpdater& firmware_;
    TaskHandle answerWatch_;
};

}  // namespace tarn
