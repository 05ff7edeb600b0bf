/*
 * Drives the crop dialog with made-up mouse, wheel, key and accessibility events and checks the
 * framing it arrives at. Input lands on the preview or a control, changes the PhotoAdjustment in
 * the editor's model, and shows again in the slider, the buttons and the rendered picture;
 * accepting hands that adjustment to the save callback. Each test builds its own bitmap and
 * editor, so no framing carries over. The expected numbers rest on a preview 480 points wide, an
 * image of 960 x 640 and a crop of three to two.
 */
#include "views/photo_crop_editor.h"

#include <gtest/gtest.h>

#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <vector>

#include "info/photo_crop_model.h"
#include "support/accessibility_checks.h"
#include "support/pane_fixture.h"
#include "support/window_geometry_checks.h"
#include "views/photo_crop_preview.h"

namespace tarn {
namespace {

struct Colour {
    uint8_t r, g, b;
};
constexpr Colour kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// Red, green / blue, white in the four quarters.
RgbaBitmap quarters(int width, int height) {
    RgbaBitmap bitmap{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2, bottom = y >= height / 2;
            const Colour c = bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed);
            // At width 300, the pixel x = 1, y = 2 starts at byte (2 * 300 + 1) * 4 = 2404.
            uint8_t* p = &bitmap.pixels[(size_t(y) * width + x) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
        }
    return bitmap;
}

// Keeps each adjustment handed to the save callback, so a test can tell none, one and a repeated
// save apart.
struct Saves {
    std::vector<PhotoAdjustment> received;
    PhotoCropEditor::SaveAction action() {
        // Captures this, so a Saves has to outlive its editor and stay where it is; the tests
        // declare it first.
        return [this](const PhotoAdjustment& a) { received.push_back(a); };
    }
};

void send(QWidget& widget, QEvent::Type type, QPointF at) {
    // Qt reports the buttons held after the event, so a release carries none while a press or a
    // move has the left one down.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// Steps are offsets from the press point, not from one another, and the release repeats the last
// one, so there has to be at least one.
void dragBy(QWidget& preview, QPointF from, std::vector<QPointF> steps) {
    send(preview, QEvent::MouseButtonPress, from);
    for (QPointF step : steps) send(preview, QEvent::MouseMove, from + step);
    send(preview, QEvent::MouseButtonRelease, from + steps.back());
}

constexpr auto kOriginal = PhotoCropEditor::SourceKind::original;

class PhotoCropEditorTest : public ::testing::Test {
protected:
    PhotoCropEditorTest() { paneApplication(); }
};

TEST_F(PhotoCropEditorTest, SaveHandsBackTheSettledFramingOnce) {
    Saves saves;
    PhotoCropEditor editor("Beach", quarters(400, 200), kOriginal, {}, saves.action());
    editor.show();
    EXPECT_FALSE(editor.saveButton().isEnabled());
    EXPECT_FALSE(editor.resetButton().isEnabled());
    EXPECT_EQ(editor.preview().accessibleName(), "Crop preview of Beach");

    // 40 points right, then far past the left edge and back to 40: 300 of
    // 400 px over 480 points is 0.625 px a point.
    dragBy(editor.preview(), {200, 100}, {{0.5, 0}, {40, 0}, {5000, 0}, {40, 0}});
    // The crop is three to two, so 200 px of height show 300 across. 40 points are 25 px, and 25 /
    // 400 = 0.0625 takes the centre from 0.5 to 0.4375: the picture goes right, the centre left.
    // The pass to 5000 meets the edge at 150 / 400 = 0.375, but offsets count from the press, so
    // coming back to 40 undoes it.
    const PhotoAdjustment moved{1, 0.5 - 40 * 0.625 / 400, 0.5, 0, false};
    EXPECT_EQ(editor.model().adjustment(), moved) << "a half point is not yet a drag";
    EXPECT_TRUE(editor.saveButton().isEnabled());
    EXPECT_TRUE(editor.resetButton().isEnabled());

    QTest::keyClick(&editor, Qt::Key_Return);
    // Return has saved and closed already. A second press on the button must not add another
    // entry.
    editor.saveButton().click();
    ASSERT_EQ(saves.received.size(), 1u);
    EXPECT_EQ(saves.received[0], moved);
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_FALSE(editor.isVisible());
}

TEST_F(PhotoCropEditorTest, CancelAndEscapeHandBackNothing) {
    for (const bool escape : {false, true}) {
        Saves saves;
        PhotoCropEditor editor("Beach", quarters(300, 200), kOriginal, {}, saves.action());
        editor.show();
        // A turn leaves something to save, so an empty list below shows that the change was
        // dropped, not that there was none.
        editor.rotateRightButton().click();
        ASSERT_TRUE(editor.saveButton().isEnabled());
        if (escape)
            QTest::keyClick(&editor, Qt::Key_Escape);
        else
            editor.cancelButton().click();
        EXPECT_TRUE(saves.received.empty()) << escape;
        EXPECT_EQ(editor.result(), QDialog::Rejected);
        EXPECT_FALSE(editor.isVisible());
    }
}

// A screen reader presses a button through its accessibility action, which
// clicks it a moment later.
TEST_F(PhotoCropEditorTest, TurnsMirrorAndResetActWhenPressedThroughAccessibility) {
    PhotoCropEditor editor("Beach", quarters(300, 200), kOriginal, {}, {});
    editor.show();
    struct Row {
        const char* name;
        QAbstractButton& button;
        int quarterTurns;
        bool mirrored;
    };
    // Each row goes on from the one before, so the order matters: right gives 1 turn, the mirror
    // keeps it, and left then gives 2, not 0, because a mirrored picture turns the other way in
    // the stored terms.
    const Row rows[] = {
        {"rotate right", editor.rotateRightButton(), 1, false},
        {"mirror", editor.mirrorButton(), 1, true},
        {"rotate left", editor.rotateLeftButton(), 2, true},
        {"reset", editor.resetButton(), 0, false},
    };
    for (const Row& row : rows) {
        const PhotoAdjustment before = editor.model().adjustment();
        ASSERT_TRUE(doAccessibleAction(row.button, QAccessibleActionInterface::pressAction()))
            << row.name;
        EXPECT_TRUE(QTest::qWaitFor([&] { return editor.model().adjustment() != before; }, 2000))
            << row.name;
        EXPECT_EQ(editor.model().adjustment().quarterTurns, row.quarterTurns) << row.name;
        EXPECT_EQ(editor.model().adjustment().mirrored, row.mirrored) << row.name;
    }
}

TEST_F(PhotoCropEditorTest, ZoomSliderAndCtrlWheelStayWithinOneToFour) {
    PhotoCropEditor editor("Beach", quarters(300, 200), kOriginal, {.zoom = 3.5}, {});
    EXPECT_EQ(editor.zoomSlider().value(), 350);
    EXPECT_EQ(editor.zoomSlider().accessibleName(), "Zoom");
    editor.zoomSlider().setValue(250);
    EXPECT_DOUBLE_EQ(editor.model().adjustment().zoom, 2.5);
    // More notches than the way from 2.5 to 4 takes, so the last ones push against the limit.
    for (int notch = 0; notch < 20; ++notch) {
        QWheelEvent wheel({240, 160}, editor.preview().mapToGlobal(QPointF(240, 160)), {}, {0, 120},
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&editor.preview(), &wheel);
    }
    EXPECT_EQ(editor.model().adjustment().zoom, 4);
    EXPECT_EQ(editor.zoomSlider().value(), 400) << "the slider shows the clamped zoom";
    editor.resetButton().click();
    EXPECT_EQ(editor.model().adjustment(), PhotoAdjustment{});
    EXPECT_EQ(editor.zoomSlider().value(), 100);
    EXPECT_FALSE(editor.resetButton().isEnabled());
}

// Without a mouse: the sheet opens with the preview focused and ringed, each
// arrow moves the picture as a drag of 10 points that way, and + and - zoom
// a wheel notch at a time.
TEST_F(PhotoCropEditorTest, TheKeyboardPansAndZoomsTheFocusedPreview) {
    PhotoCropEditor editor("Beach", quarters(400, 200), kOriginal, {}, {});
    EXPECT_EQ(editor.windowTitle(), "Crop Beach");
    editor.show();
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    PhotoCropPreview& preview = editor.preview();
    EXPECT_EQ(QApplication::focusWidget(), &preview);
    const QColor ring = preview.palette().color(QPalette::Highlight);
    EXPECT_EQ(preview.grab().toImage().pixelColor(240, 2).name(), ring.name());
    editor.zoomSlider().setFocus();
    EXPECT_NE(preview.grab().toImage().pixelColor(240, 2).name(), ring.name());
    preview.setFocus();

    // 10 points are 6.25 of the 300 px the 400 x 200 picture shows across.
    QTest::keyClick(&preview, Qt::Key_Left);
    QTest::keyClick(&preview, Qt::Key_Left);
    // The picture goes left, so the centre goes right: 6.25 px is 10 * 0.625, and twice that is
    // 12.5 / 400, which gives 0.53125.
    EXPECT_DOUBLE_EQ(editor.model().adjustment().centerX, 0.5 + 2 * 6.25 / 400);
    QTest::keyClick(&preview, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(editor.model().adjustment().centerX, 0.5 + 6.25 / 400);
    // Sent with Shift, as plus is typed on many keyboards; the modifier must not keep the key from
    // zooming.
    QTest::keyClick(&preview, Qt::Key_Plus, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(editor.model().adjustment().zoom, 1.1);
    QTest::keyClick(&preview, Qt::Key_Minus);
    // From 1.1 the first press reaches 1, and this one stays there, as 1 is the lower limit.
    QTest::keyClick(&preview, Qt::Key_Minus);
    EXPECT_DOUBLE_EQ(editor.model().adjustment().zoom, 1);
    // The zoom is back at 1 but the centre is still moved by one arrow, so there is something to
    // save.
    EXPECT_TRUE(editor.saveButton().isEnabled());
}

// The note says why zooming blurs: a photo kept without its original, or
// an original that is small itself.
TEST_F(PhotoCropEditorTest, NoteShowsForSourcesUpTo480PixelsWide) {
    // 480 is the widest picture that gets the note; 481, further down, gets none, and note() is
    // then null.
    PhotoCropEditor old("Old", quarters(480, 320), PhotoCropEditor::SourceKind::panelPicture, {},
                        {});
    ASSERT_NE(old.note(), nullptr);
    EXPECT_EQ(old.note()->text(),
              "This photo was added before Tarn kept originals, so zooming enlarges its 480 × 320 "
              "pixels. Add it again for a sharp crop.");
    PhotoCropEditor small("Small", quarters(400, 300), kOriginal, {}, {});
    ASSERT_NE(small.note(), nullptr);
    EXPECT_EQ(small.note()->text(),
              "This photo is only 400 × 300 pixels, so zooming enlarges its pixels; add a larger "
              "picture for a sharp crop.");
    // Whole, at the sheet's width; the turn buttons stand apart.
    old.show();
    QApplication::processEvents();
    expectWindowFits(old, "crop sheet with its note");
    EXPECT_GT(old.note()->width(), 400);
    EXPECT_GT(old.rotateRightButton().x(), old.rotateLeftButton().geometry().right() + 1);
    EXPECT_GT(old.mirrorButton().x(), old.rotateRightButton().geometry().right() + 1);
    PhotoCropEditor kept("Kept", quarters(481, 320), kOriginal, {}, {});
    EXPECT_EQ(kept.note(), nullptr);
}

// Takes pixels of the rendered image, two to a point of the preview, and fetches the image anew,
// so it can be called after each change.
QColor at(const PhotoCropEditor& editor, int x, int y) {
    return editor.preview().image().pixelColor(x, y);
}

TEST_F(PhotoCropEditorTest, PreviewShowsTheTurnedAndMirroredPicture) {
    struct Case {
        const char* what;
        QToolButton& (PhotoCropEditor::*button)() const;
        Colour topLeft, topRight, bottomLeft, bottomRight;
    };
    // Worked from red, green over blue, white. Turned right, the left column read upwards becomes
    // the top row: blue, red. Turned left, the right column read downwards does: green, white. The
    // mirror swaps the columns.
    const Case cases[] = {
        {"rotate right", &PhotoCropEditor::rotateRightButton, kBlue, kRed, kWhite, kGreen},
        {"rotate left", &PhotoCropEditor::rotateLeftButton, kGreen, kWhite, kRed, kBlue},
        {"mirror", &PhotoCropEditor::mirrorButton, kGreen, kRed, kWhite, kBlue},
    };
    for (const Case& c : cases) {
        PhotoCropEditor editor("Quarters", quarters(300, 200), kOriginal, {}, {});
        const QImage& image = editor.preview().image();
        ASSERT_EQ(image.size(), QSize(960, 640));
        EXPECT_EQ(at(editor, 240, 160), QColor(255, 0, 0)) << "upright";
        (editor.*c.button)().click();
        // The centres of the four quarters, well away from the seams, where scaling can mix
        // neighbouring colours.
        const std::pair<QPoint, Colour> samples[] = {{{240, 160}, c.topLeft},
                                                     {{720, 160}, c.topRight},
                                                     {{240, 480}, c.bottomLeft},
                                                     {{720, 480}, c.bottomRight}};
        for (const auto& [point, colour] : samples)
            EXPECT_EQ(at(editor, point.x(), point.y()), QColor(colour.r, colour.g, colour.b))
                << c.what << " at " << point.x() << "," << point.y();
    }
}

TEST_F(PhotoCropEditorTest, AnUnreadableSourceIsBlackAndStillSaves) {
    RgbaBitmap unreadable{300, 200, {}};  // no pixels behind the size
    Saves saves;
    PhotoCropEditor editor("Broken", unreadable, kOriginal, {}, saves.action());
    for (const QPoint point : {QPoint(0, 0), QPoint(480, 320), QPoint(959, 639)})
        EXPECT_EQ(at(editor, point.x(), point.y()), QColor(Qt::black));
    editor.mirrorButton().click();
    EXPECT_EQ(at(editor, 480, 320), QColor(Qt::black));
    editor.saveButton().click();
    ASSERT_EQ(saves.received.size(), 1u);
    EXPECT_TRUE(saves.received[0].mirrored);
}

}  // namespace
}  // namespace tarn
