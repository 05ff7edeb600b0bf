#include "emulator/panel/panel_painter.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <filesystem>

#include "emulator/panel/panel_preview.h"
#include "link/crc32.h"
#include "pages/home_grid.h"
#include "pages/montserrat_metrics.h"
#include "pages/page_vocabulary.h"
#include "pages/screen_builder.h"
#include "support/emulated_line.h"
#include "support/manual_scheduler.h"
#include "support/panel_pixels.h"
#include "support/temp_dir.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace tarn {
namespace {

// Fonts need an application object while a test draws.
class GuiTest : public ::testing::Test {
protected:
    int argc = 1;
    char name[16] = "emulator_tests";
    char* argv[2] = {name, nullptr};
    QGuiApplication app{argc, argv};
};
using PanelDrawing = GuiTest;
using PanelPreviewFile = GuiTest;

// The device fed with frames as the app encodes them.
struct Panel {
    ManualScheduler clock;
    EmulatedDevice device{clock};
    uint16_t q = 1;

    void send(Frame::Payload payload) {
        sendOverLine(device, Frame{q++, std::move(payload)});
        for (const auto& frame : device.sent(MessageType::rejected))
            FAIL() << "refused: " << frame.get<RejectedPayload>()->reason;
    }
    void patch(std::vector<PatchOp> ops) { send(PatchPayload{std::move(ops)}); }
    void chrome(std::vector<PatchOp> ops) {
        send(PagePatchPayload{PageSlot::chrome, 0, std::move(ops)});
    }
    QImage paint() { return paintPanel(device); }
};

PatchOp props(uint32_t id, std::vector<PropEntry> entries) {
    return PatchOp::setProps(id, std::move(entries));
}
std::vector<PropEntry> geometry(int x, int y, int w, int h) {
    return {intProp(PropKey::x, x), intProp(PropKey::y, y), intProp(PropKey::w, w),
            intProp(PropKey::h, h)};
}
std::vector<PropEntry> box(int x, int y, int w, int h, uint32_t bg, int borderWidth = 0,
                           uint32_t border = 0, int radius = 0) {
    auto entries = geometry(x, y, w, h);
    entries.push_back(colorProp(PropKey::bg, bg));
    entries.push_back(colorProp(PropKey::borderColor, border));
    entries.push_back(intProp(PropKey::borderWidth, borderWidth));
    entries.push_back(intProp(PropKey::radius, radius));
    return entries;
}

// A 4 x 2 asset with an alpha plane: the left half opaque red, the right half
// fully transparent green.
std::vector<uint8_t> halfRedAsset() {
    std::vector<uint8_t> bytes;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            uint16_t v = x < 2 ? 0xF800 : 0x07E0;
            bytes.push_back(v & 0xFF);
            bytes.push_back(v >> 8);
        }
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) bytes.push_back(x < 2 ? 0xFF : 0x00);
    return bytes;
}

// The page frame, an idle key (200) with a label, an active key (201) with an
// image, a hidden box with a visible child, and a box that reaches past its
// key and past the panel.
void sendHandMadePage(Panel& panel) {
    const auto asset = halfRedAsset();
    panel.send(AssetBeginPayload{16, static_cast<uint32_t>(asset.size()), "rgb565a8le:4x2"});
    panel.send(AssetChunkPayload{16, 0, asset});
    panel.send(AssetEndPayload{16, crc32(asset)});
    panel.patch({
        props(0, {colorProp(PropKey::bg, Palette::bg)}),
        PatchOp::create(100, "cont", 0, 0),
        props(100, box(0, 0, 480, 320, Palette::bg)),
        PatchOp::create(200, "btn", 100, 0),
        props(200, box(20, 40, 100, 80, Palette::surface, 1, Palette::border, 8)),
        PatchOp::create(300, "label", 200, 0),
        props(300, {intProp(PropKey::x, 10), intProp(PropKey::y, 10), intProp(PropKey::w, 80),
                    intProp(PropKey::h, 24), colorProp(PropKey::textColor, Palette::text),
                    intProp(PropKey::fontSize, 18)}),
        PatchOp::setText(300, "Mail"),
        PatchOp::create(201, "btn", 100, 1),
        props(201, box(140, 40, 100, 80, Palette::accentFill, 2, Palette::accent, 8)),
        PatchOp::create(401, "image", 201, 0),
        props(401,
              {intProp(PropKey::x, 30), intProp(PropKey::y, 30), intProp(PropKey::assetId, 16)}),
        PatchOp::create(202, "cont", 100, 2),
        props(202, box(260, 40, 100, 80, Palette::up)),
        props(202, {boolProp(PropKey::hidden, true)}),
        PatchOp::create(203, "cont", 202, 0),
        props(203, box(10, 10, 20, 20, Palette::down)),
        PatchOp::create(204, "cont", 200, 1),
        props(204, box(90, 60, 40, 10, Palette::down)),
        PatchOp::create(205, "cont", 100, 3),
        props(205, box(470, 310, 50, 50, Palette::textDim)),
    });
}

TEST_F(PanelDrawing, DrawsBoxesLabelsImagesAndLeavesHiddenNodesOut) {
    Panel panel;
    sendHandMadePage(panel);
    const QImage image = panel.paint();
    ASSERT_EQ(image.size(), QSize(480, 320));

    // Idle key: its fill at the centre, a one-pixel border, corners cut round.
    EXPECT_EQ(pixelAt(image, 70, 100), Palette::surface);
    EXPECT_EQ(pixelAt(image, 20, 80), Palette::border);
    EXPECT_EQ(pixelAt(image, 21, 80), Palette::surface);
    EXPECT_EQ(pixelAt(image, 20, 40), Palette::bg);
    // Active key: a two-pixel border around its fill.
    EXPECT_EQ(pixelAt(image, 141, 80), Palette::accent);
    EXPECT_EQ(pixelAt(image, 142, 80), Palette::accentFill);
    EXPECT_EQ(pixelAt(image, 190, 100), Palette::accentFill);

    // The label's text is drawn inside its box and nowhere else on the key.
    EXPECT_GT(differingPixels(image, QRect(30, 50, 80, 24), Palette::surface), 20);
    EXPECT_EQ(differingPixels(image, QRect(30, 76, 80, 20), Palette::surface), 0);

    // The image's opaque half covers the key; its transparent half does not.
    EXPECT_EQ(pixelAt(image, 170, 70), 0xFF0000u);
    EXPECT_EQ(pixelAt(image, 171, 71), 0xFF0000u);
    EXPECT_EQ(pixelAt(image, 172, 70), Palette::accentFill);
    EXPECT_EQ(pixelAt(image, 174, 70), Palette::accentFill);

    // Neither the hidden box nor its child shows.
    EXPECT_EQ(differingPixels(image, QRect(260, 40, 100, 80), Palette::bg), 0);

    // A child is cut at its parent's edge; the panel's edge cuts the rest.
    EXPECT_EQ(pixelAt(image, 115, 105), Palette::down);
    EXPECT_EQ(pixelAt(image, 125, 105), Palette::bg);
    EXPECT_EQ(pixelAt(image, 479, 319), Palette::textDim);
}

TEST_F(PanelDrawing, DrawsTheChromeOnTopAndTheDevicesOwnPageDots) {
    Panel panel;
    sendHandMadePage(panel);
    panel.patch(
        {PatchOp::create(206, "cont", 100, 4), props(206, box(0, 0, 480, 30, Palette::up))});
    panel.chrome(
        {props(0, {colorProp(PropKey::bg, Palette::down)}), PatchOp::create(1, "label", 0, 0),
         props(1, {intProp(PropKey::x, 12), intProp(PropKey::y, 5), intProp(PropKey::w, 100),
                   intProp(PropKey::h, 18), colorProp(PropKey::textColor, Palette::text),
                   intProp(PropKey::fontSize, 14)}),
         PatchOp::setText(1, "9:41 AM"), PatchOp::create(2, "label", 0, 1),
         props(2, {intProp(PropKey::x, 450), intProp(PropKey::y, 5),
                   colorProp(PropKey::textColor, Palette::accent)}),
         PatchOp::setText(2, "USB"), props(2, {boolProp(PropKey::hidden, true)})});
    panel.send(PageIndicatorPayload{3, 1, true, 0});
    QImage image = panel.paint();

    // The chrome's root paints nothing; its clock is drawn over the page.
    EXPECT_EQ(pixelAt(image, 300, 10), Palette::up);
    EXPECT_GT(differingPixels(image, QRect(12, 5, 100, 18), Palette::up), 20);
    EXPECT_EQ(differingPixels(image, QRect(440, 0, 40, 30), Palette::up), 0);
    // Three dots centred on the panel, the second one active and wide.
    EXPECT_EQ(pixelAt(image, 240, 308), Palette::accent);
    EXPECT_EQ(pixelAt(image, 231, 308), Palette::accent);
    EXPECT_EQ(pixelAt(image, 216, 308), Palette::border);
    EXPECT_EQ(pixelAt(image, 264, 308), Palette::border);

    panel.send(PageIndicatorPayload{3, 1, false, 0});
    panel.chrome({props(1, {boolProp(PropKey::hidden, true)})});
    image = panel.paint();
    EXPECT_EQ(pixelAt(image, 240, 308), Palette::bg);
    EXPECT_EQ(differingPixels(image, QRect(0, 0, 480, 30), Palette::up), 0);

    // Replacing the page leaves the root's colour until the new one comes.
    panel.patch({PatchOp::remove(100)});
    EXPECT_EQ(differingPixels(panel.paint(), QRect(0, 0, 480, 320), Palette::bg), 0);
}

TEST_F(PanelDrawing, DrawsTheHomePageAsItsBuilderSendsIt) {
    Panel panel;
    // Key 1 shows a bitmap: an opaque 28 x 28 asset of pure blue.
    const uint32_t assetId = ScreenBuilder::homeKeyAssetID(0, 1);
    std::vector<uint8_t> blue;
    for (int i = 0; i < 28 * 28; ++i) blue.insert(blue.end(), {0x1F, 0x00});
    for (int i = 0; i < 28 * 28; ++i) blue.push_back(0xFF);
    panel.send(AssetBeginPayload{assetId, static_cast<uint32_t>(blue.size()), "rgb565a8le:28x28"});
    panel.send(AssetChunkPayload{assetId, 0, blue});
    panel.send(AssetEndPayload{assetId, crc32(blue)});

    auto key = [](std::string label, HomeKey::Face face, bool active = false) {
        HomeKey k;
        k.label = std::move(label);
        k.face = face;
        k.isActive = active;
        return k;
    };
    HomeGridPage page{{key("Mail", HomeKey::Face::label), key("Music", HomeKey::Face::bitmap),
                       key("", HomeKey::Face::label, true), key("", HomeKey::Face::label)},
                      1,
                      0};
    for (const auto& ops :
         ScreenBuilder::homeGrid(page, "9:41 AM", PageIndicator{3, 0, false}, 0, false))
        for (const auto& batch : ScreenBuilder::patchBatches(ops)) panel.patch(batch);
    const QImage image = panel.paint();

    // Keys sit at x 8 + 118 k, y 36, 110 x 77.
    EXPECT_EQ(pixelAt(image, 8 + 118 * 3 + 55, 36 + 38), Palette::surface);
    EXPECT_EQ(pixelAt(image, 8 + 118 * 2 + 55, 36 + 38), KeyTintPalette::neutral.activeFill);
    EXPECT_EQ(pixelAt(image, 8 + 118 * 2, 36 + 38), KeyTintPalette::neutral.activeBorder);
    EXPECT_GT(differingPixels(image, QRect(8, 36, 110, 77), Palette::surface), 100);  // "Mail"
    EXPECT_EQ(pixelAt(image, 126 + 40 + 14, 36 + 20), 0x0000FFu);                     // the bitmap
    EXPECT_GT(differingPixels(image, QRect(0, 0, 160, 30), Palette::bg), 20);         // the clock
    EXPECT_EQ(pixelAt(image, 216, 308), Palette::accent);  // the first of three dots
    EXPECT_EQ(pixelAt(image, 240, 308), Palette::border);
}

// The app makes a label exactly as wide as the device's tables measure its
// text; Qt measures some of these a pixel or two wider. Each stays one line,
// its last word at the end of the box rather than on a second line cut off.
TEST_F(PanelDrawing, DrawsALabelAsWideAsItsTextOnOneLine) {
    struct Case {
        const char* text;
        int size;
    };
    constexpr Case kCases[] = {{"Backup done", 14}, {"4:59 AM", 14},    {"THU, DEC 17", 14},
                               {"Backup done", 18}, {"4:59 AM", 24},    {"THU, DEC 17", 18},
                               {"12:45 PM", 34},    {"Saved to Files", 14}};
    Panel panel;
    std::vector<PatchOp> ops{PatchOp::create(100, "cont", 0, 0),
                             props(100, box(0, 0, 480, 320, Palette::bg))};
    std::vector<QRect> boxes;
    int y = 4;
    uint32_t id = 300;
    for (const Case& c : kCases) {
        const int w = MontserratMetrics::width(c.text, c.size);
        const int h = MontserratMetrics::font(c.size).data.lineHeight;
        boxes.emplace_back(10, y, w, h);
        auto entries = geometry(10, y, w, h);
        entries.push_back(intProp(PropKey::fontSize, c.size));
        entries.push_back(colorProp(PropKey::textColor, Palette::text));
        ops.push_back(PatchOp::create(id, "label", 100, static_cast<uint16_t>(id - 300)));
        ops.push_back(props(id, entries));
        ops.push_back(PatchOp::setText(id, c.text));
        y += h + 4;
        ++id;
    }
    panel.patch(ops);
    const QImage image = panel.paint();
    for (size_t i = 0; i < boxes.size(); ++i) {
        const QRect& b = boxes[i];
        const QRect lastFifth(b.left() + b.width() * 4 / 5, b.top(), b.width() / 5, b.height());
        EXPECT_GT(differingPixels(image, lastFifth, Palette::bg), 0)
            << kCases[i].text << " at " << kCases[i].size;
    }
}

TEST_F(PanelDrawing, WidensRgb565AndRefusesBytesThatDoNotFit) {
    ImageAssets::Asset asset{1, "rgb565le:3x1", false, 3, 1, {0x00, 0xF8, 0xE0, 0x07, 0x10, 0x84}};
    QImage image = assetImage(asset);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(image.pixel(1, 0), qRgba(0, 255, 0, 255));
    EXPECT_EQ(image.pixel(2, 0), qRgba(132, 130, 132, 255));
    asset.bytes.pop_back();
    EXPECT_TRUE(assetImage(asset).isNull());
}

TEST_F(PanelPreviewFile, WritesAfterEachChangeAtMostTenTimesASecond) {
    TempDir dir;
    const fs::path file = dir.path() / "panel.png";
    ManualScheduler clock;
    uint32_t colour = Palette::bg;
    int paints = 0;
    PanelPreview preview(clock, file.string(), [&] {
        ++paints;
        QImage image(480, 320, QImage::Format_RGB32);
        image.fill(QColor::fromRgb(colour));
        return image;
    });

    preview.changed();
    EXPECT_EQ(paints, 0);  // drawn after the change under way
    clock.runPending();
    EXPECT_EQ(preview.writeCount(), 1u);
    QImage written(QString::fromStdString(file.string()));
    ASSERT_EQ(written.size(), QSize(480, 320));
    EXPECT_EQ(written.pixel(0, 0) & 0xFFFFFF, Palette::bg);

    // Changes within the interval are drawn once, when it is over.
    colour = Palette::accent;
    clock.advance(30ms);
    preview.changed();
    preview.changed();
    clock.advance(69ms);
    EXPECT_EQ(preview.writeCount(), 1u);
    clock.advance(1ms);
    EXPECT_EQ(preview.writeCount(), 2u);
    EXPECT_EQ(paints, 2);
    EXPECT_EQ(QImage(QString::fromStdString(file.string())).pixel(0, 0) & 0xFFFFFF,
              Palette::accent);

    // A drawing like the last one is not written again.
    clock.advance(1s);
    preview.changed();
    clock.runPending();
    EXPECT_EQ(paints, 3);
    EXPECT_EQ(preview.writeCount(), 2u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST_F(PanelPreviewFile, ReportsAFileItCannotWrite) {
    TempDir dir;
    ManualScheduler clock;
    PanelPreview preview(clock, (dir.path() / "missing" / "panel.png").string(), [] {
        QImage image(480, 320, QImage::Format_RGB32);
        image.fill(Qt::black);
        return image;
    });
    std::vector<std::string> errors;
    preview.onError = [&](const std::string& error) { errors.push_back(error); };
    preview.changed();
    clock.runPending();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("missing"), std::string::npos);
    EXPECT_EQ(preview.writeCount(), 0u);
}

}  // namespace
}  // namespace tarn
