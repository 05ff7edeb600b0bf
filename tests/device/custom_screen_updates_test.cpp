// The custom screen on show as its values change and its animation runs:
// only the differences reach the emulated device, in virtual time.
#include <fstream>

#include "emulator_link_fixture.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using Client = ScreenDataSources::Client;
using S = DeviceScreen;

class CustomScreenUpdatesTest : public EmulatorLinkTest {
protected:
    void SetUp() override {
        link(withFirmware("0.2.0"));  // plain patches: the app draws the whole panel
        settle();
    }

    // Writes the screen file and shows it once the store has read it.
    void showScreen(const std::string& id, const std::string& json) {
        CustomScreenStore& store = services.customScreens;
        std::filesystem::create_directories(store.folder());
        std::ofstream(store.folder() / (id + ".json")) << json;
        store.reload();
        manager().navigator().show(S::custom(id));
        settle();
        ASSERT_EQ(manager().navigator().fields().activeScreen, S::custom(id));
    }

    void push(const std::string& name, const std::string& value) {
        ASSERT_EQ(manager().pushedValues().set(name, value, services.scheduler.wallNow()),
                  std::nullopt);
    }

    // Patches the device received after the first `from` of them.
    std::vector<EmulatedDevice::Record> patchesSince(size_t from) const {
        std::vector<EmulatedDevice::Record> out;
        for (const auto& record : device->received())
            if (record.frame.messageType() == MessageType::patch) out.push_back(record);
        out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(from));
        return out;
    }
    size_t patchCount() const { return patchesSince(0).size(); }

    std::string labelText() const {
        const auto* node =
            device->tree(PageSlot::current).find(CustomScreenRenderer::widgetNode(0));
        return node ? node->text : "(none)";
    }

    void settle() { services.scheduler.advance(1ms); }
};

const std::string kThermometer =
    R"({"title": "Thermometer", "sources": {"t": {"push": "temp"}},
        "widgets": [{"type": "text", "x": 10, "y": 40, "text": "{{t}} C"}]})";

TEST_F(CustomScreenUpdatesTest, ValueChangesAreGatheredFor50Milliseconds) {
    showScreen("thermo", kThermometer);
    EXPECT_TRUE(services.screenData->clients.contains(Client::device));
    const size_t drawn = patchCount();

    push("temp", "21");
    services.scheduler.advance(10ms);
    push("temp", "22");
    services.scheduler.advance(39ms);
    EXPECT_EQ(patchCount(), drawn);
    services.scheduler.advance(1ms);  // 50 ms after the first change
    const auto update = patchesSince(drawn);
    ASSERT_EQ(update.size(), 1u);
    EXPECT_EQ(
        update[0].frame.get<PatchPayload>()->ops,
        (std::vector<PatchOp>{PatchOp::setText(CustomScreenRenderer::widgetNode(0), "22 C")}));
    EXPECT_EQ(labelText(), "22 C");

    services.scheduler.advance(10ms);  // 60 ms after the first
    push("temp", "23");
    services.scheduler.advance(50ms);
    EXPECT_EQ(patchCount(), drawn + 2);
    EXPECT_EQ(labelText(), "23 C");
    EXPECT_TRUE(device->sent(MessageType::rejected).empty());
}

TEST_F(CustomScreenUpdatesTest, NothingIsSentWithoutAChangeOnTheScreenTheDeviceHolds) {
    showScreen("thermo", kThermometer);
    auto& fields = manager().customUpdates().fields();
    const size_t drawn = patchCount();

    // The same values lay out the same: no frame, yet the layout is the new one.
    fields.layout->buttons.emplace_back();
    manager().applyCustomValues();
    settle();
    EXPECT_EQ(patchCount(), drawn);
    EXPECT_TRUE(fields.layout->buttons.empty());

    // Another screen's values; the page before any whole draw of it.
    manager().customUpdates().scheduleUpdate("other");
    EXPECT_FALSE(fields.updateTask.active());
    fields.layout.reset();
    push("temp", "30");
    services.scheduler.advance(100ms);
    EXPECT_EQ(patchCount(), drawn);

    // Home shows: the data sources stop and nothing is scheduled.
    manager().navigator().showHome();
    settle();
    EXPECT_FALSE(services.screenData->clients.contains(Client::device));
    manager().customUpdates().scheduleUpdate("thermo");
    EXPECT_FALSE(fields.updateTask.active());
}

TEST_F(CustomScreenUpdatesTest, AfterAnUnplugUpdatesAreScheduledButSendNothing) {
    showScreen("thermo", kThermometer);
    const size_t received = device->received().size();
    manager().disconnect();
    EXPECT_FALSE(manager().customUpdates().fields().layout);
    EXPECT_FALSE(services.screenData->clients.contains(Client::device));

    manager().customUpdates().scheduleUpdate("thermo");
    EXPECT_TRUE(manager().customUpdates().fields().updateTask.active());
    services.scheduler.advance(100ms);
    EXPECT_EQ(device->received().size(), received);
}

TEST_F(CustomScreenUpdatesTest, AnAnimationIsRedrawnJustAfterEachFrameBoundary) {
    showScreen("blink", R"({"title": "Blink", "widgets": [{"type": "box", "x": 0, "y": 40,
        "w": 100, "h": 40, "frames": [{"for": 0.5, "y": 40}, {"for": 0.5, "y": 70},
                   {"for": 0.5, "y": 100}]}]})");
    const MonoTime shown = services.scheduler.now() - 1ms;  // settle() ran after the draw
    const size_t drawn = patchCount();
    services.scheduler.advance(1600ms);
    std::vector<Duration> at;
    for (const auto& record : patchesSince(drawn)) at.push_back(record.at - shown);
    EXPECT_EQ(at, (std::vector<Duration>{505ms, 1005ms, 1505ms}));
    const auto* box = device->tree(PageSlot::current).find(CustomScreenRenderer::widgetNode(0));
    EXPECT_EQ(box->props.at("y"), PropValue::int32(40));  // the fourth frame is the first again

    // While frames wait in the queue a redraw is skipped, and the next one is still due.
    device->withholdAcks(EmulatedDevice::anyFrame());
    for (int i = 0; i < 4; ++i)
        manager().enqueue({Frame{manager().takeSequence(), BacklightPayload{100}}});
    services.scheduler.advance(500ms);  // past 2.005 s
    EXPECT_EQ(patchCount(), drawn + 3);
    EXPECT_TRUE(manager().customUpdates().fields().animationTask.active());
    device->clearAckRules();
    device->releaseWithheldAcks();
    services.scheduler.advance(500ms);  // past 2.505 s
    EXPECT_EQ(patchCount(), drawn + 4);
    EXPECT_TRUE(device->sent(MessageType::rejected).empty());
}

}  // namespace
}  // namespace tarn
