#pragma once
// The emulated device in virtual time, read once it has taken every frame the
// manager queued: the page it holds and the photos it was sent.
#include "emulator_link_fixture.h"
#include "pages/clock_pages.h"
#include "pages/page_vocabulary.h"

namespace tarn {

class ScreensaverLinkTest : public EmulatorLinkTest {
protected:
    DeviceManager& m() { return *manager_; }
    void settle() {
        for (int i = 0; i < 1000; ++i) {
            services.scheduler.runPending();
            const DeviceLink::Queue& queue = manager_->link().queue();
            if (queue.frames.empty() && queue.outstandingAcks.empty()) return;
        }
        ADD_FAILURE() << "frames still queued";
    }
    const NodeTree& page() {
        settle();
        return device->tree(PageSlot::current);
    }
    bool showsPhotoPage() { return page().contains(NodeId::screensaverPhoto); }
    bool showsIdlePage() { return page().contains(NodeId::idleNote); }
    // Full-screen pictures (image asset 2) begun so far.
    size_t photoUploads() {
        settle();
        size_t count = 0;
        for (const Frame& f : device->received(MessageType::assetBegin))
            count += std::get<AssetBeginPayload>(f.p).id == 2;
        return count;
    }
};

}  // namespace tarn
