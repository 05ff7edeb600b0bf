/*
 * Runs the screensaver's patches through an emulated panel, first to see that they are accepted
 * and then to see what gets drawn. The first test sends a create patch and two updates per style
 * and corner and expects no refusals. The second uploads a faded photo as an asset, applies the
 * page, paints the panel and measures light pixels inside the label boxes. The layout's own nodes
 * supply those boxes, so drawing and layout are checked against each other.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QRect>

#include "emulator/panel/panel_painter.h"
#include "info/screensaver_photo_layout.h"
#include "link/crc32.h"
#include "pages/emulated_panel.h"
#include "photo_pixels.h"

namespace tarn {
namespace {

using namespace std::chrono;

const DateLocale kNewYork{"en_US", "America/New_York"};
const WallTime kNineFortyOne = WallTime(seconds(1749562860));

TEST(ScreensaverPageOnPanel, EveryStylesPageAndUpdateIsAccepted) {
    // Each combination gets a fresh panel, because a create patch adds nodes and the updates that
    // follow rely on them.
    for (auto style : kAllScreensaverStyles) {
        for (auto corner : {ScreensaverCorner::bottomLeft, ScreensaverCorner::topRight}) {
            EmulatedPanel panel;
            const ScreensaverPhotoLayout layout{style, corner};
            panel.apply(
                std::get<PatchPayload>(layout.createPatch(1, kNineFortyOne, kNewYork).p).ops);
            // updatePatch returns nothing for a style without a clock, so there may be no second
            // or third patch to apply.
            if (auto update = layout.updatePatch(2, kNineFortyOne + minutes(1), kNewYork))
                panel.apply(std::get<PatchPayload>(update->p).ops);
            // A new photo may bring another corner: the labels move in place.
            const ScreensaverPhotoLayout moved{style, ScreensaverCorner::topLeft};
            if (auto update = moved.updatePatch(3, kNineFortyOne + minutes(2), kNewYork))
                panel.apply(std::get<PatchPayload>(update->p).ops);
            EXPECT_EQ(panel.refusals, std::vector<std::string>{})
                << screensaverStyleRawValue(style) << " " << screensaverCornerRawValue(corner);
        }
    }
}

// Fonts need an application object while the panel is drawn.
class ScreensaverPageDrawing : public ::testing::Test {
protected:
    // QGuiApplication holds argc by reference and needs argv for its whole life. These members are
    // declared before app, so they are built first and destroyed last.
    int argc = 1;
    char name[16] = "info_tests";
    char* argv[2] = {name, nullptr};
    QGuiApplication app{argc, argv};
};

// Light pixels: the overlay's text over a dark, faded photo.
int inkIn(const QImage& image, const QRect& box) {
    // QRect's bottom() and right() are the last row and column inside the box, hence the <= in
    // both loops. The photo's grey is about 66, far below the limit of 150, so it adds nothing to
    // the count.
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) count += qGray(image.pixel(x, y)) > 150;
    return count;
}

TEST_F(ScreensaverPageDrawing, CornerLabelsShowOverTheFadedPhoto) {
    for (auto corner : {ScreensaverCorner::topRight, ScreensaverCorner::bottomLeft}) {
        EmulatedPanel panel;
        const ScreensaverPhotoLayout layout{ScreensaverStyle::quietCorner, corner};
        auto photo = photoOf(0x4208);  // dark grey
        const auto fade = overlayMetrics(layout.style, layout.corner);
        // The fade is applied to the photo's bytes before the upload; the page itself only adds
        // labels on top.
        applyFade(fade.edge, fade.band, photo, fade.strength);
        panel.device.receive([&] {
            std::vector<uint8_t> wire;
            auto add = [&](Frame::Payload payload) {
                // Each frame takes the next sequence number, then is COBS-encoded. That encoding
                // contains no zero bytes, so the zero pushed after it can mark the frame's end.
                auto bytes = Frame{panel.seq++, std::move(payload)}.encode();
                ASSERT_TRUE(bytes.ok());
                auto framed = Cobs::encode(*bytes);
                wire.insert(wire.end(), framed.begin(), framed.end());
                wire.push_back(0);
            };
            // Asset 2 is the id that the page's image node refers to. The 307200 bytes go out as
            // 75 chunks of 4096, each with its offset, and the end frame carries a checksum of the
            // whole photo.
            add(AssetBeginPayload{2, static_cast<uint32_t>(photo.size()), "rgb565le:480x320"});
            for (uint32_t at = 0; at < photo.size(); at += 4096) {
                const auto end = std::min<size_t>(at + 4096, photo.size());
                add(AssetChunkPayload{2, at, {photo.begin() + at, photo.begin() + end}});
            }
            add(AssetEndPayload{2, crc32(photo)});
            return wire;
        }());
        panel.apply(std::get<PatchPayload>(layout.createPatch(1, kNineFortyOne, kNewYork).p).ops);
        ASSERT_EQ(panel.refusals, std::vector<std::string>{});
        ASSERT_TRUE(panel.device.sent(MessageType::rejected).empty());

        const QImage image = paintPanel(panel.device);
        const auto name = screensaverCornerRawValue(corner);
        const auto other = corner == ScreensaverCorner::topRight ? ScreensaverCorner::bottomLeft
                                                                 : ScreensaverCorner::topRight;
        // These are the boxes that the diagonally opposite corner would use. They must hold no
        // light pixel, which shows that the labels are drawn in their own corner only.
        const auto elsewhere =
            ScreensaverPhotoLayout{layout.style, other}.nodes(kNineFortyOne, kNewYork);
        for (const auto& node : layout.nodes(kNineFortyOne, kNewYork)) {
            // In this style the labels are children of the full-size page, so node coordinates can
            // be used directly as image coordinates.
            const QRect box(node.x, node.y, node.w, node.h);
            EXPECT_EQ(box.center().x() > 240, isRight(corner)) << name << " " << node.id;
            EXPECT_EQ(box.center().y() < 160, isTop(corner)) << name << " " << node.id;
            EXPECT_GT(inkIn(image, QRect(node.x, node.y, node.w, node.h)), 20)
                << name << " " << node.id;
        }
        for (const auto& node : elsewhere)
            EXPECT_EQ(inkIn(image, QRect(node.x, node.y, node.w, node.h)), 0)
                << name << " " << node.id;
        // The photo shows between the labels, darkened towards the corner's edge.
        const int edgeRow = isTop(corner) ? 0 : 319;
        // Row 160 lies outside both possible bands, rows 0 to 119 and 200 to 319, so it shows the
        // photo's unfaded grey.
        EXPECT_LT(qGray(image.pixel(240, edgeRow)), qGray(image.pixel(240, 160)));
        EXPECT_GT(qGray(image.pixel(240, 160)), 40);
    }
}

}  // namespace
}  // namespace tarn
