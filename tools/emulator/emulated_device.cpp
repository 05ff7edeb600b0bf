/*
 * Plays the device's end of the link: bytes from the app become frames in the parser, and handle()
 * records each one, applies it to the device's state and answers it. Replies leave through
 * write(), which encodes, records and transmits them. Ack rules can delay, withhold or refuse the
 * answer to chosen app frames. A verified firmware image silences the device until reboot() runs,
 * either from the scheduler or called directly. Scripted touches and page turns send frames the
 * same way, and a page turn also shifts the page slots.
 */
#include "emulator/emulated_device.h"

#include <algorithm>

#include "link/cobs.h"

namespace tarn {
namespace {

// The frame cases list the device's eleven kinds first, then the app's.
constexpr size_t kFirstAppCase = 11;

// Judged by position in the payload variant, so indexes 0 to 10 are the device's and 11 upward the
// app's. Reordering the variant's cases without changing the constant would make the device answer
// the wrong frames.
bool isAppFrame(const Frame& frame) {
    return frame.p.index() >= kFirstAppCase;
}

}  // namespace

EmulatedDevice::EmulatedDevice(Scheduler& scheduler, EmulatorOptions options)
    : scheduler_(scheduler), options_(std::move(options)) {
    // The limits come from options_, because the options parameter has already been moved from
    // here.
    trees_.fill(NodeTree(options_.limits));
}

void EmulatedDevice::lineOpened() {
    lineOpen_ = true;
    // A fresh parser drops any half frame from the previous session, which would otherwise be
    // joined to the first bytes of this one.
    parser_ = FrameParser();
    if (onLine) onLine(true);
    // A device restarting into new firmware, or stuck doing so, says nothing.
    if (options_.helloOnOpen && !restarting_) sendHello();
}

void EmulatedDevice::lineClosed() {
    lineOpen_ = false;
    parser_ = FrameParser();
    if (onLine) onLine(false);
}

// Clears what the device would lose with its power, including a half-received firmware image. The
// ack rules, the recorded frames and nextSequence_ stay, so sequence numbers run on across a
// restart.
void EmulatedDevice::reboot() {
    for (auto& tree : trees_) tree.clear();
    assets_.clear();
    pageIndicator_.reset();
    guards_ = {};
    generation_ = 0;
    withheld_.clear();
    delayed_.clear();
    parser_ = FrameParser();
    firmware_.reset();
    restarting_ = false;
}

void EmulatedDevice::receive(std::span<const uint8_t> bytes) {
    for (auto& event : parser_.feed(bytes)) {
        if (auto* dropped = std::get_if<FrameParser::Dropped>(&event)) {
            dropped_.push_back(dropped->reason);
            if (onDropped) onDropped(dropped->reason);
        } else {
            handle(std::get<Frame>(event));
        }
    }
}

void EmulatedDevice::handle(const Frame& frame) {
    // Recorded before any check, so frames that get no answer, such as those arriving during a
    // restart, still show up in received().
    received_.push_back({scheduler_.now(), frame});
    if (frame.get<HidEmitPayload>()) hidReports_.push_back(received_.back());
    if (onReceived) onReceived(received_.back());
    if (!isAppFrame(frame)) return;  // the device does not answer its own kinds
    if (restarting_) return;

    const AckRule* rule = nullptr;
    for (auto& candidate : rules_) {
        if (candidate.times == 0 || !candidate.which(frame)) continue;
        // Only counted rules use themselves up: times = 1 drops to 0 and the next match falls
        // through to later rules, while kAlways (-1) is left alone.
        if (candidate.times > 0) --candidate.times;
        rule = &candidate;
        break;
    }
    if (rule && rule->mode == AckMode::refuse) {
        // Refused as a whole: nothing of it is applied.
        sendRejected(frame.q, Refusal{0, rule->reason});
        // The rejection goes out before the acknowledgement, as it does for a frame that apply()
        // refuses.
        sendAck(frame.q);
        return;
    }
    // A refused frame is still acknowledged: only an acknowledgement frees its
    // place in the app's queue.
    if (auto refusal = apply(frame)) sendRejected(frame.q, *refusal);
    if (!rule) {
        sendAck(frame.q);
    } else if (rule->mode == AckMode::withhold) {
        withheld_.push_back(frame.q);
    } else {
        // Handles of acks already sent are dropped here so that the list does not grow with each
        // delayed frame.
        std::erase_if(delayed_, [](const TaskHandle& task) { return !task.active(); });
        // The sequence number is copied because the frame may be gone by the time the delayed task
        // runs.
        uint16_t seq = frame.q;
        delayed_.push_back(scheduler_.after(rule->delay, [this, seq] { sendAck(seq); }));
    }
    // These answers do not wait for the acknowledgement: a frame whose ack is delayed or withheld
    // still gets its firmware status or snapshot at once. A frame refused by a rule never gets
    // this far.
    answerFirmware(frame);
    if (auto* p = frame.get<SnapshotRequestPayload>()) answerSnapshot(p->id);
}

void EmulatedDevice::answerFirmware(const Frame& frame) {
    auto answer = firmware_.handle(frame, options_.firmwareMode);
    if (answer.status) sendPayload(*answer.status);
    if (!answer.restartInto) return;
    restarting_ = true;
    // Copied now, so a setFirmwareMode() call during the delay does not alter a restart already
    // under way.
    const auto comesBack = options_.firmwareMode.comesBack;
    // With never, restarting_ stays set and app frames go unanswered until someone calls reboot().
    if (comesBack == FirmwareMode::ComesBack::never) return;
    restart_ = scheduler_.after(options_.firmwareMode.restartDelay,
                                [this, comesBack, version = *answer.restartInto] {
                                    if (comesBack == FirmwareMode::ComesBack::withNewVersion)
                                        options_.firmware = version;
                                    reboot();
                                    restarting_ = false;
                                    // This hello depends only on the line being open, not on
                                    // helloOnOpen. If the line is closed, the next lineOpened()
                                    // can greet instead.
                                    if (lineOpen_) sendHello();
                                });
}

void EmulatedDevice::answerSnapshot(uint16_t id) {
    const size_t count = size_t{options_.panelWidth} * options_.panelHeight;
    std::vector<uint16_t> pixels = framebuffer ? framebuffer() : std::vector<uint16_t>(count, 0);
    // Pads a short frame buffer with black and cuts a long one, so the answer covers the panel
    // exactly: 480 x 320 gives 153600 pixels.
    pixels.resize(count, 0);
    for (auto& payload : snapshotAnswer(id, options_.panelWidth, options_.panelHeight, pixels,
                                        snapshotFault_))
        sendPayload(std::move(payload));
}

void EmulatedDevice::sendRejected(uint16_t seq, const Refusal& refusal) {
    sendPayload(RejectedPayload{seq, refusal.index, refusal.reason});
}

// Returns the refusal, or nothing when the frame was accepted. Kinds without a case here change no
// state and are simply acknowledged. Index 0 stands in for frames that carry no list of
// operations.
std::optional<EmulatedDevice::Refusal> EmulatedDevice::apply(const Frame& frame) {
    auto refused = [](std::optional<std::string> reason) -> std::optional<Refusal> {
        if (!reason) return std::nullopt;
        return Refusal{0, std::move(*reason)};
    };
    if (auto* p = frame.get<PatchPayload>()) return applyOps(PageSlot::current, p->ops);
    if (auto* p = frame.get<PagePatchPayload>()) return applyOps(p->slot, p->ops);
    if (auto* p = frame.get<AssetBeginPayload>()) return refused(assets_.begin(*p));
    if (auto* p = frame.get<AssetChunkPayload>()) return refused(assets_.chunk(*p));
    if (auto* p = frame.get<AssetEndPayload>()) return refused(assets_.end(*p));
    if (auto* p = frame.get<PageIndicatorPayload>()) pageIndicator_ = *p;
    if (auto* p = frame.get<PageGuardPayload>()) guards_[rawValue(p->slot)] = *p;
    return std::nullopt;
}

std::optional<EmulatedDevice::Refusal> EmulatedDevice::applyOps(PageSlot slot,
                                                                const std::vector<PatchOp>& ops) {
    // Operations before a refused one stay applied; those after it are skipped.
    NodeTree& tree = trees_[rawValue(slot)];
    for (size_t i = 0; i < ops.size(); ++i) {
        // The index tells the app how far the patch got: if the third of five operations is
        // refused, it is 2, and operations 0 and 1 remain in the tree.
        if (auto reason = tree.apply(ops[i])) return Refusal{static_cast<uint16_t>(i), *reason};
    }
    return std::nullopt;
}

void EmulatedDevice::sendAck(uint16_t seq) {
    // The ack takes its own number from the device's counter; the payload names the app frame it
    // answers.
    write(Frame{nextSequence_++, AckPayload{seq}});
}

void EmulatedDevice::sendHello() {
    sendPayload(HelloPayload{options_.firmware, options_.protocolVersion, options_.panelWidth,
                             options_.panelHeight, options_.psram});
}

void EmulatedDevice::sendTouch(uint16_t x, uint16_t y, TouchPhase phase) {
    sendPayload(TouchPayload{x, y, phase});
}

void EmulatedDevice::tap(uint16_t x, uint16_t y) {
    sendTouch(x, y, TouchPhase::down);
    sendTouch(x, y, TouchPhase::up);
}

void EmulatedDevice::swipe(SwipeDirection direction) {
    constexpr int kLength = 200;
    const bool horizontal = direction == SwipeDirection::left || direction == SwipeDirection::right;
    // The sign follows screen coordinates, where x grows to the right and y downward, so left and
    // up are negative.
    const int sign = direction == SwipeDirection::left || direction == SwipeDirection::up ? -1 : 1;
    const int width = options_.panelWidth;
    const int height = options_.panelHeight;
    // The path is centred on the panel. On 480 x 320 a left swipe starts at x = 240 + 100 = 340, y
    // = 308, and a down swipe at x = 240, y = 60.
    const int x0 = horizontal ? width / 2 - sign * kLength / 2 : width / 2;
    const int y0 = horizontal ? height - 12 : height / 2 - sign * kLength / 2;
    auto at = [&](int step) {
        // Multiplying before dividing makes the last step land on the full 200. The left swipe
        // above passes x = 274 and 207 and ends at 140.
        const int travel = sign * kLength * step / 3;
        // Clamping comes before the cast, since on a panel narrower than the swipe a negative
        // coordinate would wrap to a large unsigned one.
        return std::pair<uint16_t, uint16_t>(
            static_cast<uint16_t>(std::clamp(horizontal ? x0 + travel : x0, 0, width - 1)),
            static_cast<uint16_t>(std::clamp(horizontal ? y0 : y0 + travel, 0, height - 1)));
    };
    // The starting point is kept for turnPage(), which tests the guard against where the finger
    // went down, not where it was lifted.
    const auto [x, y] = at(0);
    sendTouch(x, y, TouchPhase::down);
    for (int step = 1; step <= 3; ++step) {
        const auto [mx, my] = at(step);
        sendTouch(mx, my, TouchPhase::move);
    }
    const auto [ux, uy] = at(3);
    sendTouch(ux, uy, TouchPhase::up);
    if (horizontal)
        turnPage(direction == SwipeDirection::left ? PageSlot::next : PageSlot::previous, x, y);
}

bool EmulatedDevice::turnPage(PageSlot to, uint16_t x, uint16_t y) {
    const PageGuardPayload& guard = guards_[rawValue(PageSlot::current)];
    // The right and bottom edges lie outside the guard, so one of zero width or height blocks
    // nothing.
    if (x >= guard.x && x < guard.x + guard.w && y >= guard.y && y < guard.y + guard.h)
        return false;
    const auto target = rawValue(to);
    if (trees_[target].size() <= 1) return false;  // nothing held there but the root
    const auto kept = rawValue(to == PageSlot::next ? PageSlot::previous : PageSlot::next);
    const auto current = rawValue(PageSlot::current);
    // The shown page slides out to the far side, the held one in; the slot
    // it came from is empty until the app fills it again.
    std::swap(trees_[kept], trees_[current]);
    // Turning to next with P, C, N in previous, current, next: the first swap gives C, P, N and
    // this one C, N, P. P is then cleared, leaving next empty. The guards must take the same steps
    // to stay with their pages.
    std::swap(trees_[current], trees_[target]);
    trees_[target].clear();
    std::swap(guards_[kept], guards_[current]);
    std::swap(guards_[current], guards_[target]);
    guards_[target] = {};
    // Raised before sending, so the pageTurn frame carries the generation of the page now shown.
    ++generation_;
    sendPayload(PageTurnPayload{to, generation_});
    return true;
}

void EmulatedDevice::sendButton(uint16_t id, ButtonPhase phase) {
    sendPayload(ButtonPayload{id, phase});
}

void EmulatedDevice::sendLog(DeviceLogLevel level, std::string text) {
    sendPayload(LogPayload{level, std::move(text)});
}

void EmulatedDevice::sendPayload(Frame::Payload payload) {
    write(Frame{nextSequence_++, std::move(payload)});
}

void EmulatedDevice::sendGarbage(std::span<const uint8_t> bytes) {
    // Bypasses write(), so the bytes get no sequence number, framing or entry in sent().
    if (transmit) transmit(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void EmulatedDevice::write(const Frame& frame) {
    auto encoded = frame.encode();
    if (!encoded) return;  // only over-long lists fail, and the device sends none
    std::vector<uint8_t> wire = Cobs::encode(*encoded);
    // COBS output contains no zero byte, which lets a single zero mark the end of the frame.
    wire.push_back(0);
    // Recorded before transmit is called and even when none is set, so sent() already lists a
    // frame when the app side reacts to it.
    sent_.push_back(frame);
    if (onSent) onSent(frame);
    if (transmit) transmit(std::move(wire));
}

void EmulatedDevice::delayAcks(FrameFilter which, Duration delay, int times) {
    // Rules are tried in the order they were added, so an anyFrame() rule without a count hides
    // every rule added after it.
    rules_.push_back({std::move(which), AckMode::delay, delay, {}, times});
}

void EmulatedDevice::withholdAcks(FrameFilter which, int times) {
    rules_.push_back({std::move(which), AckMode::withhold, {}, {}, times});
}

void EmulatedDevice::refuse(FrameFilter which, std::string reason, int times) {
    rules_.push_back({std::move(which), AckMode::refuse, {}, std::move(reason), times});
}

void EmulatedDevice::clearAckRules() {
    // Acks already withheld or scheduled are not affected; only frames still to come are.
    rules_.clear();
}

void EmulatedDevice::releaseWithheldAcks() {
    // The list is emptied before sending, so a frame withheld while these go out joins a new list
    // instead of changing the one being walked.
    for (uint16_t seq : std::exchange(withheld_, {})) sendAck(seq);
}

EmulatedDevice::FrameFilter EmulatedDevice::ofType(MessageType type) {
    return [type](const Frame& frame) { return frame.messageType() == type; };
}

EmulatedDevice::FrameFilter EmulatedDevice::anyFrame() {
    return [](const Frame&) { return true; };
}

std::vector<Frame> EmulatedDevice::received(MessageType type) const {
    std::vector<Frame> frames;
    for (const auto& record : received_)
        if (record.frame.messageType() == type) frames.push_back(record.frame);
    return frames;
}

std::vector<Frame> EmulatedDevice::sent(MessageType type) const {
    std::vector<Frame> frames;
    for (const auto& frame : sent_)
        if (frame.messageType() == type) frames.push_back(frame);
    return frames;
}

}  // namespace tarn
