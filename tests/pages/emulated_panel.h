#pragma once
// The emulated device's current page slot, fed the way the app feeds it:
// operation lists cut into patch frames, framed and sent over the line. Every
// refusal the device answers with is kept as "op <index>: <reason>".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/emulated_device.h"
#include "pages/screen_builder.h"
#include "support/emulated_line.h"
#include "support/manual_scheduler.h"

namespace tarn {

struct EmulatedPanel {
    ManualScheduler clock;
    EmulatedDevice device{clock};
    FrameParser parser;
    std::vector<std::string> refusals;
    uint16_t seq = 1;

    EmulatedPanel() {
        device.transmit = [this](std::vector<uint8_t> bytes) {
            for (auto& event : parser.feed(bytes))
                if (auto* frame = std::get_if<Frame>(&event))
                    if (auto* refused = frame->get<RejectedPayload>())
                        refusals.push_back("op " + std::to_string(refused->index) + ": " +
                                           refused->reason);
        };
    }

    void apply(const std::vector<PatchOp>& ops) {
        for (auto& batch : ScreenBuilder::patchBatches(ops))
            sendOverLine(device, Frame{seq++, PatchPayload{std::move(batch)}});
        clock.runPending();
    }
    void apply(const std::vector<std::vector<PatchOp>>& lists) {
        for (const auto& ops : lists) apply(ops);
    }

    const NodeTree& tree() const { return device.tree(PageSlot::current); }
};

}  // namespace tarn
