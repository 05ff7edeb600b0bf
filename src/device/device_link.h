#pragma once
// The sending half of the device link: sequence numbers, the immediate send,
// the acknowledged queue (at most three frames await the device's
// acknowledgement; each acknowledgement releases the next) and the heartbeat
// ping. Failures become system lines in the diagnostics; nothing throws.
// A queued frame or a ping left unacknowledged for 5 s means the link is
// dead: onUnanswered is told once. A device of another protocol version is
// sent nothing but the answer to its hello. The queue and what awaits an
// acknowledgement are the link's own and live for one connection. Main
// thread only.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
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

    // The send path of one connection.
    struct Queue {
        std::deque<Frame> frames;  // not yet written
        std::set<uint16_t> outstandingAcks;
        // The kind of each written frame, kept until its acknowledgement
        // for the text of a refusal or of a dead link.
        std::map<uint16_t, MessageType> sentKinds;
        std::set<uint16_t> heartbeatSequences;
        // When each frame or ping still unacknowledged was written; entries
        // that left both sets are dropped at the next check.
        std::map<uint16_t, MonoTime> awaitedSince;
    };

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
    size_t queuedFrameCount() const { return queue_.frames.size(); }
    // Drops the queued frames, not yet written, that the condition picks.
    void dropQueued(const std::function<bool(const Frame&)>& picks);
    // Nothing queued or awaited any more: the connection ended or started over.
    void reset();
    // The kind of a written frame still unacknowledged, or refused.
    std::optional<MessageType> sentKind(uint16_t seq) const;
    const Queue& queue() const { return queue_; }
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

    DeviceState& state_;
    const Clock& clock_;
    Scheduler& scheduler_;
    const FirmwareUpdater& firmware_;
    Queue queue_;
    TaskHandle answerWatch_;
};

}  // namespace tarn
