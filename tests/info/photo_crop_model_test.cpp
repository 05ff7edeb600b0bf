/*
 * Drives the model behind a photo crop editor with drags, pinches, zoom settings, turns and
 * mirroring, and checks the framing it holds. Drag and pinch amounts are totals since the gesture
 * began, so the model keeps the starting framing until endDrag or endPinch; without that call the
 * next gesture would still count from the old start. Each change is limited so that the crop stays
 * inside the picture. Saving is judged against the framing the model was opened with, resetting
 * against the default one.
 */
#include "info/photo_crop_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace tarn {
namespace {

constexpr double kNear = 1e-9;

void expectCentre(const PhotoAdjustment& adjustment, double x, double y, const char* what) {
    EXPECT_NEAR(adjustment.centerX, x, kNear) << what;
    EXPECT_NEAR(adjustment.centerY, y, kNear) << what;
}

// The two flags state on which axes the drag is expected to change the centre; the direction is
// checked only for an axis that moves.
struct DragCase {
    const char* what;
    int width, height;
    double zoom;
    double dx, dy;
    bool movesAcross, movesUpDown;
};

// At zoom 1 the crop fills one axis, so only the other can move.
const DragCase kDrags[] = {
    {"3:2 right", 3000, 2000, 1, 200, 0, false, false},
    {"3:2 diagonal", 3000, 2000, 1, -150, 90, false, false},
    {"wider, across", 4000, 2000, 1, 100, 0, true, false},
    {"wider, diagonal", 4000, 2000, 1, 100, 60, true, false},
    {"taller, down", 2000, 3000, 1, 0, 40, false, true},
    {"taller, diagonal", 2000, 3000, 1, 70, -40, false, true},
    {"3:2 zoomed in", 3000, 2000, 2, 30, -20, true, true},
};

TEST(PhotoCropModel, DragMovesOnlyWhereTheCropHasRoom) {
    for (const DragCase& c : kDrags) {
        PhotoCropModel model(c.width, c.height, {.zoom = c.zoom});
        model.drag(c.dx, c.dy);
        const PhotoAdjustment& a = model.adjustment();
        // The margin of 1e-6 keeps floating-point rounding from counting as movement.
        EXPECT_EQ(std::abs(a.centerX - 0.5) > 1e-6, c.movesAcross) << c.what;
        EXPECT_EQ(std::abs(a.centerY - 0.5) > 1e-6, c.movesUpDown) << c.what;
        // The picture follows the pointer: dragging right shows more of the left.
        if (c.movesAcross) {
            EXPECT_EQ(a.centerX < 0.5, c.dx > 0) << c.what;
        }
        if (c.movesUpDown) {
            EXPECT_EQ(a.centerY < 0.5, c.dy > 0) << c.what;
        }
    }
}

TEST(PhotoCropModel, DragFollowsThePointerExactly) {
    // 4000 x 2000 at zoom 1: a 3000 px crop over 480 points, 6.25 px a point.
    PhotoCropModel model(4000, 2000, {});
    // 16 points are 100 px, and 100 / 4000 moves the centre by 0.025 to 0.525. The next call gives
    // 0.55; were it added to this one, the result would be 0.575.
    model.drag(-16, 0);
    expectCentre(model.adjustment(), 0.5 + 16 * 6.25 / 4000, 0.5, "16 points left");
    model.drag(-32, 0);  // from the drag's start, not from the last step
    expectCentre(model.adjustment(), 0.5 + 32 * 6.25 / 4000, 0.5, "32 points left");
}

TEST(PhotoCropModel, DragPastAnEdgeStopsThereAndReversingMovesAtOnce) {
    PhotoCropModel model(4000, 2000, {});
    model.drag(-5000, 0);
    // The crop is 3000 px wide, so its centre can go no further right than 4000 - 1500 = 2500 px,
    // which is 0.625.
    expectCentre(model.adjustment(), 2500.0 / 4000, 0.5, "stopped at the right edge");
    model.drag(-5000 + 1, 0);  // would still be past the edge
    expectCentre(model.adjustment(), 2500.0 / 4000, 0.5, "still at the edge");
    // Back to 60 points left of the start: no overshoot was stored.
    model.drag(-60, 0);
    // 60 * 6.25 = 375 px puts the centre at 0.59375, inside the limit. Had the overshoot been
    // kept, the pointer would have to travel all the way back before the picture moved.
    expectCentre(model.adjustment(), 0.5 + 60 * 6.25 / 4000, 0.5, "moving again");
    model.endDrag();
    // The next drag starts from where this one ended.
    model.drag(60, 0);
    // 60 points the other way cancel the 60 that endDrag made permanent. Counted from the first
    // drag's start, they would end left of the middle.
    expectCentre(model.adjustment(), 0.5, 0.5, "second drag");
}

TEST(PhotoCropModel, PinchAndSliderStopAtOneAndFour) {
    struct Case {
        const char* what;
        double start, magnification, zoom;
    };
    const Case cases[] = {
        {"doubles", 1, 2, 2},     {"past four", 2, 3, 4}, {"below one", 2, 0.25, 1},
        {"halves", 3, 0.5, 1.5},  {"zero", 2, 0, 1},
    };
    for (const Case& c : cases) {
        PhotoCropModel model(3000, 2000, {.zoom = c.start});
        // The half-way step shows whether the start is kept. In "halves", 3 * 0.25 is held at 1,
        // yet the full pinch must still give 3 * 0.5 = 1.5; counted from the held value it would
        // stay at 1.
        model.pinch(c.magnification * 0.5);
        model.pinch(c.magnification);  // relative to the pinch's start
        EXPECT_DOUBLE_EQ(model.adjustment().zoom, c.zoom) << c.what;
    }
    PhotoCropModel model(3000, 2000, {});
    model.setZoom(9);
    EXPECT_EQ(model.adjustment().zoom, 4);
    model.setZoom(0.2);
    EXPECT_EQ(model.adjustment().zoom, 1);
}

TEST(PhotoCropModel, ZoomingOutNearAnEdgePullsTheCentreInside) {
    PhotoCropModel model(3000, 2000, {.zoom = 4, .centerX = 0.9, .centerY = 0.1});
    model.setZoom(2);
    // A 1500 x 1000 crop reaches centres 0.25...0.75 on both axes.
    expectCentre(model.adjustment(), 0.75, 0.25, "pulled back");
    // 2 * 1.5 = 3, which endPinch makes the new starting zoom. Without it, the magnification of 1
    // would return to 2.
    model.pinch(1.5);
    model.endPinch();
    model.pinch(1);  // a new pinch starts from the zoom the last one left
    EXPECT_DOUBLE_EQ(model.adjustment().zoom, 3);
}

using Step = std::function<void(PhotoCropModel&)>;

TEST(PhotoCropModel, TurnsBackAndFourTurnsRestoreTheFraming) {
    const Step left = [](PhotoCropModel& m) { m.rotateLeft(); };
    const Step right = [](PhotoCropModel& m) { m.rotateRight(); };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"left, right", {left, right}},
        {"right, left", {right, left}},
        {"four left", {left, left, left, left}},
        {"four right", {right, right, right, right}},
    };
    for (const bool mirrored : {false, true}) {
        for (const int turns : {0, 1}) {
            for (const Case& c : cases) {
                // The zoom and the centred position must survive even though a quarter turn swaps
                // the sides of this 4000 x 3000 picture. The turn count must come back as exactly
                // 0 or 1, so four turns may not be stored as 4 or -4.
                const PhotoAdjustment start{.zoom = 1.5, .quarterTurns = turns, .mirrored = mirrored};
                PhotoCropModel model(4000, 3000, start);
                for (const Step& step : c.steps) step(model);
                const PhotoAdjustment& a = model.adjustment();
                EXPECT_EQ(a.quarterTurns, turns) << c.what << " mirrored " << mirrored;
                EXPECT_EQ(a.mirrored, mirrored) << c.what;
                EXPECT_EQ(a.zoom, 1.5) << c.what;
                expectCentre(a, 0.5, 0.5, c.what);
            }
        }
    }
}

TEST(PhotoCropModel, TurnsAsSeenInThePreview) {
    // Mirrored, a turn as seen is stored as the opposite turn.
    struct Case {
        const char* what;
        PhotoAdjustment start;
        Step step;
        int turns;
        double centerX, centerY;
    };
    // One left turn is stored as 3, the same as -1. It carries the centre's 0.25 across to 0.75
    // down, and a right turn carries it to 0.25 down. Mirroring swaps the stored 1 and 3 but not
    // the centres, because the turn looks the same on screen. The mirror case changes only x, to 1
    // - 0.25 = 0.75.
    const Case cases[] = {
        {"left", {.zoom = 4, .centerX = 0.25, .centerY = 0.5}, [](auto& m) { m.rotateLeft(); }, 3,
         0.5, 0.75},
        {"right", {.zoom = 4, .centerX = 0.25, .centerY = 0.5}, [](auto& m) { m.rotateRight(); },
         1, 0.5, 0.25},
        {"left, mirrored", {.zoom = 4, .centerX = 0.25, .centerY = 0.5, .mirrored = true},
         [](auto& m) { m.rotateLeft(); }, 1, 0.5, 0.75},
        {"right, mirrored", {.zoom = 4, .centerX = 0.25, .centerY = 0.5, .mirrored = true},
         [](auto& m) { m.rotateRight(); }, 3, 0.5, 0.25},
        {"mirror", {.zoom = 4, .centerX = 0.25, .centerY = 0.4}, [](auto& m) { m.mirror(); }, 0,
         0.75, 0.4},
    };
    for (const Case& c : cases) {
        // A square picture at zoom 4 leaves room around these centres in every orientation, so the
        // limits do not alter the expected values.
        PhotoCropModel model(3000, 3000, c.start);
        c.step(model);
        EXPECT_EQ(model.adjustment().quarterTurns, c.turns) << c.what;
        expectCentre(model.adjustment(), c.centerX, c.centerY, c.what);
    }
}

TEST(PhotoCropModel, SaveIsOffAtTheOriginalAndResetAtTheIdentity) {
    PhotoCropModel model(3000, 2000, {});
    // The opening framing is also the default one here, so both flags start off. They compare
    // values and do not record that an edit took place, which is why undoing a change by hand
    // turns saving off again.
    EXPECT_FALSE(model.canSave());
    EXPECT_FALSE(model.canReset());
    model.rotateLeft();
    EXPECT_TRUE(model.canSave());
    EXPECT_TRUE(model.canReset());
    model.rotateRight();
    EXPECT_FALSE(model.canSave()) << "back at the original";
    model.mirror();
    model.mirror();
    EXPECT_FALSE(model.canSave()) << "mirrored and back";

    const PhotoAdjustment framed{.zoom = 2, .centerX = 0.3, .centerY = 0.6, .quarterTurns = 1};
    PhotoCropModel edited(3000, 2000, framed);
    EXPECT_FALSE(edited.canSave());
    EXPECT_TRUE(edited.canReset());
    // Reset goes to the default framing and not to the one the model was opened with, so the two
    // flags swap: there is nothing left to reset, but the result differs from the original and can
    // be saved.
    edited.reset();
    EXPECT_EQ(edited.adjustment(), PhotoAdjustment{});
    EXPECT_FALSE(edited.canReset());
    EXPECT_TRUE(edited.canSave());
}

TEST(PhotoCropModel, AZeroSizeSourceKeepsTheFramingItWasGiven) {
    const PhotoAdjustment given{.zoom = 2, .centerX = 0.3, .centerY = 0.6, .quarterTurns = 1};
    for (const auto& [width, height] :
         std::initializer_list<std::pair<int, int>>{{0, 2000}, {3000, 0}, {0, 0}}) {
        PhotoCropModel model(width, height, given);
        // A side of 0 leaves no crop to work out, so each edit is ignored. The turns would cancel
        // out anyway, but the zoom and the single mirror would show if they were applied. Reset
        // still works, as it needs no picture size.
        model.drag(50, 50);
        model.endDrag();
        model.pinch(2);
        model.setZoom(3);
        model.rotateLeft();
        model.rotateRight();
        model.mirror();
        EXPECT_EQ(model.adjustment(), given) << width << " x " << height;
        EXPECT_FALSE(model.canSave());
        model.reset();
        EXPECT_EQ(model.adjustment(), PhotoAdjustment{});
    }
}

}  // namespace
}  // namespace tarn
