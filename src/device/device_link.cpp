/*
 * Writes frames to the port and keeps track of which ones the device still has to acknowledge.
 * Queued frames pass from enqueue to pumpQueue, which hands them to send; handleAck frees a place
 * and pumps again. Pings bypass the queue and send, yet share the sequence counter and the answer
 * timer. An acknowledgement leaves its number in awaitedSince, and checkAnswers sweeps it out on
 * its next run.
 */
#include "device/device_link.h"

#include <algorithm>
#include <exception>

#include "link/frame_description.h"

namespace tarn {

void DeviceLink::log(LogEntry::Direction direction, std::string text) {
    bool notable = direction == LogEntry::Direction::system;
    state_.diagnostics.append(
        LogEntry{.date = clock_.wallNow(), .direction = direction, .text = std::move(text)},
        notable);
    state_.onChange();
}

uint16_t DeviceLink::takeSequence() {
    uint16_t seq = state_.nextSequence;
    // The cast wraps the counter, so 65535 is followed by 0.
    state_.nextSequence = static_cast<uint16_t>(seq + 1);
    // A ping the device never acknowledged must not claim the acknowledgement
    // of the frame that reuses its number after the counter wrapped.
    sendQueue().heartbeatSequences.erase(seq);
    return seq;
}

bool DeviceLink::send(const Frame& frame) {
    if (!state_.serialPort) {
        log(LogEntry::Direction::system, "Cannot send while disconnected");
        return false;
    }
    // This applies only once the state is connected; before that, frames of any type pass. The
    // hello's answer is exempt, or a device of another protocol would get no reply at all.
    if (state_.state.isConnected() && !state_.state.isCompatible() &&
        frame.messageType() != MessageType::helloAck) {
        log(LogEntry::Direction::system, "Cannot send to a device of another protocol version");
        return false;
    }
    try {
        state_.serialPort->write(frame);
    } catch (const std::exception& error) {
        log(LogEntry::Direction::system, std::string("Send failed: ") + error.what());
        return false;
    }
    // Recorded only after the write succeeded, so a failed frame leaves a system line and no
    // traffic entry.
    state_.diagnostics.sent(frame, describeFrame(frame), clock_.wallNow());
    state_.onChange();
    return true;
}

// Unlike send, this makes no protocol check and tells the updater how a write failed.
FirmwareUpdater::Sent DeviceLink::sendFirmwareFrame(const Frame& frame) {
    using Sent = FirmwareUpdater::Sent;
    if (!state_.serialPort) return Sent::failed;
    try {
        // Handlers are tried in order, so the LineGone one stays ahead of the general one to keep
        // lineGone distinct from failed.
        state_.serialPort->write(frame);
    } catch (const FramePort::LineGone& error) {
        log(LogEntry::Direction::system, std::string("Send failed: ") + error.what());
        return Sent::lineGone;
    } catch (const std::exception& error) {
        log(LogEntry::Direction::system, std::string("Send failed: ") + error.what());
        return Sent::failed;
    }
    return Sent::yes;
}

void DeviceLink::enqueue(std::vector<Frame> frames) {
    if (!state_.serialPort) {
        log(LogEntry::Direction::system, "Cannot send dynamic UI while disconnected");
        return;
    }
    if (firmware_.isUpdating()) return;
    if (state_.state.isConnected() && !state_.state.isCompatible()) return;
    // Only the payload is replaced; the frame keeps the sequence number its caller drew.
    if (state_.session.paging.isOn) {
        for (Frame& frame : frames) {
            if (auto* patch = std::get_if<PatchPayload>(&frame.p)) {
                frame.p = PagePatchPayload{PageSlot::current, state_.session.paging.generation,
                                           std::move(patch->ops)};
            }
        }
    }
    // What the page on show holds follows the frames that change it.
    for (const Frame& frame : frames) {
        // The page root is updated when frames are queued, not when they are written. This has to
        // come before the loop below, which moves the frames away.
        if (auto* patch = frame.get<PatchPayload>())
            state_.session.pageRoot.follow(patch->ops);
        else if (auto* paged = frame.get<PagePatchPayload>();
                 paged && paged->slot == PageSlot::current)
            state_.session.pageRoot.follow(paged->ops);
    }
    for (Frame& frame : frames) sendQueue().frames.push_back(std::move(frame));
    pumpQueue();
}

void DeviceLink::pumpQueue() {
    // With three frames outstanding and two waiting, nothing is written; one acknowledgement
    // leaves two outstanding, so exactly one more goes out.
    while (sendQueue().outstandingAcks.size() < maxFramesInFlight && !sendQueue().frames.empty()) {
        Frame frame = std::move(sendQueue().frames.front());
        sendQueue().frames.pop_front();
        sendQueue().outstandingAcks.insert(frame.sequence());
        sendQueue().sentKinds[frame.sequence()] = frame.messageType();
        if (!send(frame)) {
            sendQueue().outstandingAcks.clear();
            sendQueue().frames.clear();
            return;
        }
        awaitAnswer(frame.sequence());
    }
}

// Frames already written are not touched: they still hold their places until acknowledged.
void DeviceLink::dropQueued(const std::function<bool(const Frame&)>& picks) {
    std::erase_if(sendQueue().frames, picks);
}

std::optional<MessageType> DeviceLink::sentKind(uint16_t seq) const {
    auto kind = queue().sentKinds.find(seq);
    if (kind == queue().sentKinds.end()) return std::nullopt;
    return kind->second;
}

void DeviceLink::sendHeartbeat() {
    if (!state_.state.isCompatible() || !state_.serialPort) return;
    uint16_t seq = takeSequence();
    // Noted before the write and taken back if it throws, so a ping that never left is not waited
    // for. Its number stays used up.
    sendQueue().heartbeatSequences.insert(seq);
    try {
        state_.serialPort->write(Frame{seq, PingPayload{seq}});
    } catch (const std::exception& error) {
        sendQueue().heartbeatSequences.erase(seq);
        log(LogEntry::Direction::system, std::string("Heartbeat failed: ") + error.what());
        return;
    }
    awaitAnswer(seq);
}

void DeviceLink::awaitAnswer(uint16_t seq) {
    sendQueue().awaitedSince[seq] = clock_.now();
    // One timer serves all waiting numbers; checkAnswers sets it again for as long as something is
    // unanswered.
    if (!answerWatch_.active())
        answerWatch_ = scheduler_.after(kAnswerLimit, [this] { checkAnswers(); });
}

void DeviceLink::checkAnswers() {
    std::erase_if(sendQueue().awaitedSince, [this](const auto& entry) {
        return !sendQueue().outstandingAcks.contains(entry.first) &&
               !sendQueue().heartbeatSequences.contains(entry.first);
    });
    if (sendQueue().awaitedSince.empty()) return;
    const auto oldest =
        std::min_element(sendQueue().awaitedSince.begin(), sendQueue().awaitedSince.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    const Duration waited = clock_.now() - oldest->second;
    // A firmware transfer keeps the device busy and has time limits of its own.
    if (firmware_.isUpdating() || waited < kAnswerLimit) {
        // If the first frame was answered and the oldest left has waited 2 s, the next check comes
        // in 3 s, just as that one reaches the limit. During a firmware update an overdue frame
        // gets another full 5 s.
        const Duration wait = waited < kAnswerLimit ? kAnswerLimit - waited : kAnswerLimit;
        answerWatch_ = scheduler_.after(wait, [this] { checkAnswers(); });
        return;
    }
    const uint16_t seq = oldest->first;
    std::string kind = "frame";
    if (sendQueue().heartbeatSequences.contains(seq))
        kind = "ping";
    else if (auto sent = sendQueue().sentKinds.find(seq); sent != sendQueue().sentKinds.end())
        kind = messageTypeName(sent->second);
    // Cleared before the callback so these frames are not reported again. The number and kind were
    // copied first, because clearing invalidates the iterator they came from.
    sendQueue().awaitedSince.clear();
    if (onUnanswered)
        onUnanswered("No acknowledgement of " + kind + " #" + std::to_string(seq) + " for " +
                     std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kAnswerLimit)
                                        .count()) +
                     " s");
}

bool DeviceLink::takeHeartbeatAck(uint16_t seq) {
    return sendQueue().heartbeatSequences.erase(seq) > 0;
}

void DeviceLink::handleAck(uint16_t seq) {
    // A repeated or unknown acknowledgement stops here, so it cannot release a second frame.
    if (sendQueue().outstandingAcks.erase(seq) == 0) return;
    sendQueue().sentKinds.erase(seq);
    pumpQueue();
}

}  // namespace tarn
