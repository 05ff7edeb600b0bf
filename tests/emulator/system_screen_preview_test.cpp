// The sample System screen as the emulated panel draws it: the device lays
// each card value out at its own width, and the preview must show it whole.
#include <gtest/gtest.h>

#include "emulator/panel/panel_painter.h"
#include "pages/page_vocabulary.h"
#include "pages/screen_builder.h"
#include "screens/custom_screen_renderer.h"
#include "screens/screen_parser.h"
#include "screens/screen_template.h"
#include "support/emulated_line.h"
#include "support/gui_app_test.h"
#include "support/manual_scheduler.h"
#include "support/panel_pixels.h"

namespace tarn {
namespace {

class SystemScreenPreview : public GuiAppTest {
protected:
    ManualScheduler clock;
    EmulatedDevice device{clock};
    uint16_t sequence = 1;

    // Sends the operations as one frame with the next sequence number. The refusal check looks at
    // the device's sent frames after each patch; FAIL leaves only this helper, so the test goes on
    // with the failure recorded.
    void patch(std::vector<PatchOp> ops) {
        sendOverLine(device, Frame{sequence++, PatchPayload{std::move(ops)}});
        for (const auto& frame : device.sent(MessageType::rejected))
            FAIL() << "refused: " << frame.get<RejectedPayload>()->reason;
    }
    // Throws if the node lacks the property or holds it as another type, which ends the test
    // instead of measuring a made-up box.
    int intAt(const NodeTree::Node& node, std::string_view key) {
        return std::get<int32_t>(node.props.at(std::string(key)).value);
    }
};

TEST_F(SystemScreenPreview, ShowsEveryCardValueWhole) {
    const ScreenTemplate& sample = ScreenTemplate::catalog().front();
    ASSERT_EQ(sample.id, "system");
    const auto parsed = ScreenParser::parse(sample.json, sample.id, sample.id + ".json");
    ASSERT_TRUE(parsed.screen);
    // Wide readings of each kind the sources give.
    const Template::Values values{{"host", "studio"},  {"load", "12.48"}, {"memory", "100%"},
                                  {"battery", "100%"}, {"btc", "104250"}, {"disk", "999G"}};
    const auto ops = CustomScreenRenderer::pageOps(*parsed.screen, values,
                                                   PageIndicator{1, 0, false}, "12:58 PM");
    for (auto& batch : ScreenBuilder::patchBatches(ops)) patch(std::move(batch));
    const QImage drawn = paintPanel(device);

    // Texts as drawn, not as supplied: the btc value 104250 appears as $104250. Memory and battery
    // both read 100%, so four texts stand for five cards.
    const std::set<std::string> shown{"12.48", "100%", "$104250", "999G"};
    int checked = 0;
    for (size_t i = 0; i < parsed.screen->widgets.size(); ++i) {
        const uint32_t id = CustomScreenRenderer::widgetNode(i);
        const NodeTree::Node* node = device.tree(PageSlot::current).find(id);
        if (!node || node->kind != "label" || !shown.contains(node->text)) continue;
        ++checked;
        // Copied before the patches below change w and h, so the original size can be put back.
        const QRect box(intAt(*node, PropKey::x), intAt(*node, PropKey::y),
                        intAt(*node, PropKey::w), intAt(*node, PropKey::h));
        // The pixel just left of the box's top edge lies on the card, which gives its fill without
        // knowing the card's colour. More than 20 pixels differing from it show that text was
        // drawn at all.
        const uint32_t cardFill = pixelAt(drawn, box.left() - 1, box.top());
        EXPECT_GT(differingPixels(drawn, box, cardFill), 20) << node->text;
        // Given room to spare, a value drawn whole draws the same pixels.
        patch({PatchOp::setProps(
            id, {intProp(PropKey::w, box.width() + 100), intProp(PropKey::h, box.height() + 40)})});
        EXPECT_TRUE(paintPanel(device) == drawn) << node->text << " is cut";
        // Restores the size, so that drawn is still the right picture to compare with for the next
        // card.
        patch({PatchOp::setProps(
            id, {intProp(PropKey::w, box.width()), intProp(PropKey::h, box.height())})});
    }
    // Without this count the test would pass even if no label matched.
    EXPECT_EQ(checked, 5);  // load, memory, battery, bitcoin, disk
}

}  // namespace
}  // namespace tarn
