// The home and stocks pages as the device manager sends them to the emulated
// device, checked on the drawn panel.
#include <QGuiApplication>

#include "emulator/panel/panel_painter.h"
#include "emulator_link_fixture.h"
#include "pages/home_grid.h"
#include "pages/page_vocabulary.h"
#include "support/panel_pixels.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using S = DeviceScreen;

// Drawn past the panel's edges, so that anything reaching outside shows.
constexpr int kMargin = 40;

MacroButton key(std::string label, KeyTint tint = KeyTint::neutral, bool active = false) {
    MacroButton button;
    button.label = std::move(label);
    button.action = MacroAction::typeText("x");
    button.tint = tint;
    button.isToggle = active;
    button.isActive = active;
    return button;
}

class PagesOnPanelTest : public EmulatorLinkTest {
protected:
    // The panel as the device shows it, drawn on a canvas larger than the panel.
    QImage paint() {
        const auto& options = device->options();
        return paintPanel(PanelContent{
            device->tree(PageSlot::current), device->tree(PageSlot::chrome), device->assets(),
            device->pageIndicator(), options.panelWidth + kMargin, options.panelHeight + kMargin});
    }

    // A node's box on the panel.
    QRect boxOf(PageSlot slot, uint32_t id) const {
        const NodeTree& tree = device->tree(slot);
        const NodeTree::Node* node = tree.find(id);
        if (!node) return {};
        auto number = [](const NodeTree::Node& n, std::string_view key) {
            auto it = n.props.find(std::string(key));
            return it == n.props.end() ? 0 : std::get<int32_t>(it->second.value);
        };
        QRect box(0, 0, number(*node, PropKey::w), number(*node, PropKey::h));
        for (uint32_t at = id; at != NodeTree::kRoot;) {
            const NodeTree::Node& n = *tree.find(at);
            box.translate(number(n, PropKey::x), number(n, PropKey::y));
            at = n.parent;
        }
        return box;
    }

    // Nothing but the page's background beyond the panel's right and bottom edges.
    void expectNothingOutsideThePanel(const QImage& image) {
        ASSERT_EQ(image.size(), QSize(480 + kMargin, 320 + kMargin));
        EXPECT_EQ(differingPixels(image, QRect(480, 0, kMargin, 320 + kMargin), Palette::bg), 0);
        EXPECT_EQ(differingPixels(image, QRect(0, 320, 480, kMargin), Palette::bg), 0);
    }

    void settle() { services.scheduler.advance(10ms); }

    int argc = 1;
    char name[16] = "device_tests";
    char* argv[2] = {name, nullptr};
    QGuiApplication app{argc, argv};
};

TEST_F(PagesOnPanelTest, HomeAndStocksAsTheAppSendsThem) {
    MacroProfile profile = services.profiles.activeProfile();
    MacroButton emoji = key("Party");
    emoji.emoji = "\U0001F389";
    profile.grids = {{key("Mail"), emoji, key("", KeyTint::blue, true)}};
    profile.currentGrid = 0;
    services.profiles.applyEdit(profile, "Edit");
    StockQuote apple{"AAPL", "Apple", 190.5, 1.25, true, {}};
    for (int i = 0; i < 12; ++i) apple.chart.push_back(180 + i);
    services.stocks.quotes = {apple};

    link();  // the device draws the chrome and the page dots
    settle();
    ASSERT_EQ(manager().navigator().fields().activeScreen, S::home());
    ASSERT_TRUE(device->sent(MessageType::rejected).empty());
    QImage image = paint();

    // Keys at x 8 + 118 k, y 36, 110 x 77: the latched blue key's fill at its
    // centre and its border at its edge.
    EXPECT_EQ(pixelAt(image, 244 + 55, 36 + 38), KeyTintPalette::blue.activeFill);
    EXPECT_EQ(pixelAt(image, 244, 36 + 38), KeyTintPalette::blue.activeBorder);
    // "Mail" drawn inside its label, the idle fill above it.
    const QRect mail = boxOf(PageSlot::current, NodeId::homeKeyLabels + 0);
    ASSERT_TRUE(QRect(8, 36, 110, 77).contains(mail));
    EXPECT_GT(differingPixels(image, mail, Palette::surface), 20);
    EXPECT_EQ(pixelAt(image, 8 + 55, mail.top() - 4), Palette::surface);
    // The emoji's bitmap in its place, not the key's fill.
    const QRect bitmap = boxOf(PageSlot::current, NodeId::homeKeyImages + 1);
    EXPECT_EQ(bitmap.size(), QSize(28, 28));
    EXPECT_GT(differingPixels(image, bitmap, Palette::surface), 28 * 28 / 2);
    // An empty key is a gap; the clock of the chrome and the dots are drawn.
    EXPECT_EQ(differingPixels(image, QRect(8 + 118 * 3, 36, 110, 77), Palette::bg), 0);
    EXPECT_GT(differingPixels(image, QRect(0, 0, 160, 30), Palette::bg), 20);
    EXPECT_GT(differingPixels(image, QRect(200, 300, 80, 16), Palette::bg), 20);
    expectNothingOutsideThePanel(image);

    manager().navigator().show(S::stocks());
    settle();
    ASSERT_EQ(manager().navigator().fields().activeScreen, S::stocks());
    ASSERT_TRUE(device->sent(MessageType::rejected).empty());
    image = paint();

    // Cards at x 16 and 244, y 62 and 172, 220 x 102; the title above them.
    EXPECT_GT(differingPixels(image, boxOf(PageSlot::current, 603), Palette::bg), 20);  // "Markets"
    EXPECT_EQ(pixelAt(image, 244 + 110, 172 + 80), Palette::surface);  // a card without a quote
    // Apple's price drawn, and its rising chart ending in the colour of a rise.
    EXPECT_GT(differingPixels(image, boxOf(PageSlot::current, 613), Palette::surface), 20);
    const NodeTree::Node* card = device->tree(PageSlot::current).find(610);
    ASSERT_NE(card, nullptr);
    const QRect lastBar = boxOf(PageSlot::current, card->children.back());
    ASSERT_EQ(lastBar.height(), 2);
    EXPECT_EQ(pixelAt(image, lastBar.center().x(), lastBar.center().y()), Palette::up);
    expectNothingOutsideThePanel(image);
}

}  // namespace
}  // namespace tarn
