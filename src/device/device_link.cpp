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
    state_.nextSequence = static_cast<uint16_t>(seq + 1);
    // A ping the device never acknowledged must not claim the acknowledgement
    // of the frame that reuses its number after the counter wrapped.
    queue_.heartbeatSequences.erase(seq);
    return seq;
}

bool DeviceLink::send(const Frame& frame) {
    if (!state_.serialPort) {
        log(LogEntry::Direction::system, "Cannot send while disconnected");
        return false;
    }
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
    state_.diagnostics.sent(frame, describeFrame(frame), clock_.wallNow());
    state_.onChange();
    return true;
}

FirmwareUpdater::Sent DeviceLink::sendFirmwareFrame(const Frame& frame) {
    using Sent = FirmwareUpdater::Sent;
    if (!state_.serialPort) return Sent::failed;
    try {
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
    if (state_.paging.isOn) {
        for (Frame& frame : frames) {
            if (auto* patch = std::get_if<PatchPayload>(&frame.p)) {
                frame.p = PagePatchPayload{PageSlot::current, state_.paging.generation,
                                           std::move(patch->ops)};
            }
        }
    }
    // What the page on show holds follows the frames that change it.
    for (const Frame& frame : frames) {
        if (auto* patch = frame.get<PatchPayload>())
            state_.pageRoot.follow(patch->ops);
        else if (auto* paged = frame.get<PagePatchPayload>();
                 paged && paged->slot == PageSlot::current)
            state_.pageRoot.follow(paged->ops);
    }
    for (Frame& frame : frames) queue_.frames.push_back(std::move(frame));
    pumpQueue();
}

void DeviceLink::pumpQueue() {
    while (queue_.outstandingAcks.size() < maxFramesInFlight && !queue_.frames.empty()) {
        Frame frame = std::move(queue_.frames.front());
        queue_.frames.pop_front();
        queue_.outstandingAcks.insert(frame.sequence());
        queue_.sentKinds[frame.sequence()] = frame.messageType();
        if (!send(frame)) {
            queue_.outstandingAcks.clear();
            queue_.frames.clear();
            return;
        }
        awaitAnswer(frame.sequence());
    }
}

void DeviceLink::dropQueued(const std::function<bool(const Frame&)>& picks) {
    std::erase_if(queue_.frames, picks);
}

void DeviceLink::reset() {
    queue_ = Queue{};
    answerWatch_.cancel();
}

std::optional<MessageType> DeviceLink::sentKind(uint16_t seq) const {
    auto kind = queue_.sentKinds.find(seq);
    if (kind == queue_.sentKinds.end()) return std::nullopt;
    return kind->second;
}

void DeviceLink::sendHeartbeat() {
    if (!state_.state.isCompatible() || !state_.serialPort) return;
    uint16_t seq = takeSequence();
    queue_.heartbeatSequences.insert(seq);
    try {
        state_.serialPort->write(Frame{seq, PingPayload{seq}});
    } catch (const std::exception& error) {
        queue_.heartbeatSequences.erase(seq);
        log(LogEntry::Direction::system, std::string("Heartbeat failed: ") + error.what());
        return;
    }
    awaitAnswer(seq);
}

void DeviceLink::awaitAnswer(uint16_t seq) {
    queue_.awaitedSince[seq] = clock_.now();
    if (!answerWatch_.active())
        answerWatch_ = scheduler_.after(kAnswerLimit, [this] { checkAnswers(); });
}

void DeviceLink::checkAnswers() {
    std::erase_if(queue_.awaitedSince, [this](const auto& entry) {
        return !queue_.outstandingAcks.contains(entry.first) &&
               !queue_.heartbeatSequences.contains(entry.first);
    });
    if (queue_.awaitedSince.empty()) return;
    const auto oldest = std::min_element(
        queue_.awaitedSince.begin(), queue_.awaitedSince.end(),
        [](const auto& a, const auto& b) { return a.second < b.second; });
    const Duration waited = clock_.now() - oldest->second;
    // A firmware transfer keeps the device busy and has time limits of its own.
    if (firmware_.isUpdating() || waited < kAnswerLimit) {
        const Duration wait = waited < kAnswerLimit ? kAnswerLimit - waited : kAnswerLimit;
        answerWatch_ = scheduler_.after(wait, [this] { checkAnswers(); });
        return;
    }
    const uint16_t seq = oldest->first;
    std::string kind = "frame";
    if (queue_.heartbeatSequences.contains(seq))
        kind = "ping";
    else if (auto sent = queue_.sentKinds.find(seq); sent != queue_.sentKinds.end())
        kind = messageTypeName(sent->second);
    queue_.awaitedSince.clear();
    if (onUnanswered)
        onUnanswered("No acknowledgement of " + kind + " #" + std::to_string(seq) + " for " +
                     std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kAnswerLimit)
                                        .count()) +
                     " s");
}

bool DeviceLink::takeHeartbeatAck(uint16_t seq) {
    return queue_.heartbeatSequences.erase(seq) > 0;
}

void DeviceLink::handleAck(uint16_t seq) {
    if (queue_.outstandingAcks.erase(seq) == 0) return;
    queue_.sentKinds.erase(seq);
    pumpQueue();
}

}  // namespace tarn
