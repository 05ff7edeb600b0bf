/*
 * Checks the now-playing page as exact lists of patch ops, then as the node tree those ops build.
 * The full page comes first; update, scrub and volume frames then change its nodes by id, so they
 * rely on the page having been built with the same indicator and the same kind of volume. The hit
 * tests go the other way, from touch coordinates back to seek fractions, volume levels and
 * transport keys, over the same pixel layout. Most tests share the track from playing(), whose
 * round numbers make the expected pixels easy to work out.
 */
#include "pages/now_playing_page.h"

#include <gtest/gtest.h>

#include <functional>

#include "emulator/node_tree.h"
#include "held_points.h"
#include "pages/device_icon.h"
#include "pages/montserrat_metrics.h"
#include "pages/page_vocabulary.h"
#include "pages/screen_builder.h"
#include "support/page_tree.h"

namespace tarn {
namespace {

using namespace ScreenBuilder;

// `active` counts from zero, so 1 lights the middle dot, node 851 of 850 to 852.
const PageIndicator kSecondOfThree{.count = 3, .active = 1};
// With `drawnByDevice` set the page must create neither the status bar nor the dots, and updates
// must not address them.
const PageIndicator kNowPlayingChrome{.count = 3, .active = 1, .drawnByDevice = true};
const VolumeSnapshot kLoud{.level = 100, .isMuted = false, .outputName = "Speakers"};
// No level means the output can't be controlled; the row then shows a label in place of bar, knob
// and percentage.
const VolumeSnapshot kNoControl{.level = std::nullopt, .isMuted = false, .outputName = "HDMI"};

// Elapsed is half the duration, so the 240-pixel bar fills to 120 and both times read 1:40. The
// accent differs from the page's fixed colours, which shows where it is applied.
NowPlayingState playing() {
    NowPlayingState state;
    state.title = "Blue in Green";
    state.artist = "Miles Davis";
    state.duration = 200;
    state.elapsed = 100;
    state.isPlaying = true;
    state.source = NowPlayingState::Source::spotify();
    state.accent = 0x3366CC;
    return state;
}

std::string glyph(DeviceIcon::Value icon) {
    return DeviceIcon(icon).glyph();
}

// The ids in the order the page creates them.
std::vector<uint32_t> createdIDs(const std::vector<PatchOp>& ops) {
    std::vector<uint32_t> ids;
    for (const auto& op : ops)
        if (const auto* create = std::get_if<PatchOp::Create>(&op.op)) ids.push_back(create->id);
    return ids;
}

// Pins the layout, the order of creation and the nesting. Props are compared as ordered lists, so
// a changed order fails as well as a changed value.
TEST(NowPlayingPage, BuildsTheNodesOfTheTable) {
    const auto ops = nowPlayingPage(playing(), "9:41 AM", kSecondOfThree, kLoud);
    // Glyph and percentage widths come from the metrics because positions depend on them: the
    // cover glyph is centred in the 202 pixels inside its box's border, and the percentage ends at
    // x 468.
    const int gw = MontserratMetrics::width(glyph(DeviceIcon::audio), 34);
    const int vw = MontserratMetrics::width(glyph(DeviceIcon::volumeMax), 18);
    const int pw = MontserratMetrics::width("100%", 14);
    struct Row {
        uint32_t id;
        std::vector<PropEntry> props;
    };
    // The right column spans x 228 to 468. The three keys fill it with 8-pixel gaps: 60 + 8 + 96 +
    // 8 + 68 = 240. Their 24-pixel icons are centred, hence x 18, 36 and 22. A knob is 12 pixels
    // wide and centred on the end of its fill: 228 + 120 - 6 = 342 for progress, 260 + 160 - 6 =
    // 414 for volume.
    const Row kRows[] = {
        {815,
         {intProp("x", 0), intProp("y", 0), intProp("w", 480), intProp("h", 320),
          intProp("assetId", 2), boolProp("hidden", true)}},
        {812,
         {intProp("x", 8), intProp("y", 36), intProp("w", 204), intProp("h", 204),
          colorProp("bg", 0x15171A), colorProp("borderColor", 0x2A2E34), intProp("borderWidth", 1),
          intProp("radius", 8), boolProp("hidden", false)}},
        {813,
         {intProp("x", (202 - gw) / 2), intProp("y", (202 - 38) / 2), intProp("w", gw),
          intProp("h", 38), colorProp("textColor", 0x4A525C), intProp("fontSize", 34)}},
        {801,
         {intProp("x", 228), intProp("y", 46), intProp("w", 240), intProp("h", 30),
          colorProp("textColor", 0xF2F4F6), intProp("fontSize", 24)}},
        {802,
         {intProp("x", 228), intProp("y", 82), intProp("w", 240), intProp("h", 24),
          colorProp("textColor", 0x9AA3AD), intProp("fontSize", 18)}},
        {814,
         {intProp("x", 228), intProp("y", 124), intProp("w", 240), intProp("h", 6),
          colorProp("bg", 0x2A2E34), intProp("borderWidth", 0), intProp("radius", 3)}},
        {803,
         {intProp("x", 228), intProp("y", 124), intProp("w", 120), intProp("h", 6),
          colorProp("bg", 0x3366CC), intProp("borderWidth", 0), intProp("radius", 3)}},
        {804,
         {intProp("x", 228), intProp("y", 138), intProp("w", 80), intProp("h", 18),
          colorProp("textColor", 0x6B747E), intProp("fontSize", 14)}},
        {805,
         {intProp("x", 418), intProp("y", 138), intProp("w", 50), intProp("h", 18),
          colorProp("textColor", 0x6B747E), intProp("fontSize", 14)}},
        {820,
         {intProp("x", 228), intProp("y", 176), intProp("w", 60), intProp("h", 60),
          colorProp("bg", 0x15171A), colorProp("borderColor", 0x2A2E34), intProp("borderWidth", 1),
          intProp("radius", 8)}},
        {821,
         {intProp("x", 296), intProp("y", 176), intProp("w", 96), intProp("h", 60),
          colorProp("bg", 0x3366CC), colorProp("borderColor", 0x3366CC), intProp("borderWidth", 1),
          intProp("radius", 8)}},
        {822,
         {intProp("x", 400), intProp("y", 176), intProp("w", 68), intProp("h", 60),
          colorProp("bg", 0x15171A), colorProp("borderColor", 0x2A2E34), intProp("borderWidth", 1),
          intProp("radius", 8)}},
        {830,
         {intProp("x", 18), intProp("y", 16), intProp("w", 24), intProp("h", 27),
          colorProp("textColor", 0xF2F4F6), intProp("fontSize", 24)}},
        {831,
         {intProp("x", 36), intProp("y", 16), intProp("w", 24), intProp("h", 27),
          colorProp("textColor", 0x0A0B0C), intProp("fontSize", 24)}},
        {832,
         {intProp("x", 22), intProp("y", 16), intProp("w", 24), intProp("h", 27),
          colorProp("textColor", 0xF2F4F6), intProp("fontSize", 24)}},
        {806,
         {intProp("x", 342), intProp("y", 121), intProp("w", 12), intProp("h", 12),
          colorProp("bg", 0xF2F4F6), intProp("borderWidth", 0), intProp("radius", 6),
          boolProp("hidden", true)}},
        {870,
         {intProp("x", 228), intProp("y", 255), intProp("w", vw), intProp("h", 21),
          colorProp("textColor", 0xF2F4F6), intProp("fontSize", 18)}},
        {871,
         {intProp("x", 260), intProp("y", 263), intProp("w", 160), intProp("h", 6),
          colorProp("bg", 0x2A2E34), intProp("borderWidth", 0), intProp("radius", 3)}},
        {872,
         {intProp("x", 260), intProp("y", 263), intProp("w", 160), intProp("h", 6),
          colorProp("bg", 0x3366CC), intProp("borderWidth", 0), intProp("radius", 3)}},
        {873,
         {intProp("x", 414), intProp("y", 260), intProp("w", 12), intProp("h", 12),
          colorProp("bg", 0xF2F4F6), intProp("borderWidth", 0), intProp("radius", 6)}},
        {874,
         {intProp("x", 468 - pw), intProp("y", 257), intProp("w", pw), intProp("h", 18),
          colorProp("textColor", 0x6B747E), intProp("fontSize", 14)}},
    };
    for (const auto& row : kRows) EXPECT_EQ(propsOf(ops, row.id), row.props) << row.id;

    // The page frame first, the active dot re-coloured right after the dots.
    EXPECT_EQ(std::vector<PatchOp>(ops.begin(), ops.begin() + 3), pageFrameOps());
    const auto activeDot =
        std::find(ops.begin(), ops.end(), PatchOp::setProps(851, {colorProp("bg", 0x3366CC)}));
    // Must stop the test here, since the next line reads the op after the one found.
    ASSERT_NE(activeDot, ops.end());
    // The progress knob is created after the dots, apart from its bar, so it comes late in the
    // list of children too.
    EXPECT_EQ(std::get<PatchOp::Create>((activeDot + 1)->op).id, 806u);

    const NodeTree tree = pageTree(ops);
    // Children keep the order in which they were created. The backdrop 815 comes first and each
    // knob follows its bar; the icons are missing here because they belong to their keys.
    EXPECT_EQ(tree.find(100)->children,
              (std::vector<uint32_t>{815, 810, 811, 812, 801, 802, 814, 803, 804, 805, 820,
                                     821, 822, 850, 851, 852, 806, 870, 871, 872, 873, 874}));
    EXPECT_EQ(tree.find(812)->children, (std::vector<uint32_t>{813}));
    EXPECT_EQ(tree.find(821)->children, (std::vector<uint32_t>{831}));
    EXPECT_EQ(tree.find(810)->text, "9:41 AM");
    EXPECT_EQ(tree.find(813)->text, glyph(DeviceIcon::audio));
    EXPECT_EQ(tree.find(801)->text, "Blue in Green");
    EXPECT_EQ(tree.find(802)->text, "Miles Davis");
    EXPECT_EQ(tree.find(804)->text, "1:40");
    // Remaining time carries a minus sign: 200 - 100 = 100 seconds, shown as -1:40.
    EXPECT_EQ(tree.find(805)->text, "-1:40");
    EXPECT_EQ(tree.find(830)->text, glyph(DeviceIcon::prev));
    EXPECT_EQ(tree.find(831)->text, glyph(DeviceIcon::pause));
    EXPECT_EQ(tree.find(832)->text, glyph(DeviceIcon::next));
    EXPECT_EQ(tree.find(870)->text, glyph(DeviceIcon::volumeMax));
    EXPECT_EQ(tree.find(874)->text, "100%");
    // The active dot takes the accent of the track while the others keep the neutral grey.
    EXPECT_EQ(tree.find(851)->props.at("bg"), PropValue::color(0x3366CC));
    EXPECT_EQ(tree.find(850)->props.at("bg"), PropValue::color(0x2A2E34));
}

TEST(NowPlayingPage, LeavesOutStatusBarAndDotsUnderTheChrome) {
    const auto ops = nowPlayingPage(playing(), "9:41 AM", kNowPlayingChrome, kNoControl);
    // Compared with the full page, 810, 811 and the dots 850 to 852 are gone, and 875 stands in
    // for 871 to 874. Each icon is created straight after its key, which has to exist first.
    EXPECT_EQ(createdIDs(ops),
              (std::vector<uint32_t>{100, 815, 812, 813, 801, 802, 814, 803, 804, 805, 820, 830,
                                     821, 831, 822, 832, 806, 870, 875}));
    const NodeTree tree = pageTree(ops);
    EXPECT_EQ(tree.find(875)->text, "No volume control\nHDMI");
    // The label takes the room of bar and percentage, 468 - 260 = 208 pixels, and is 32 high for
    // its two lines.
    EXPECT_EQ(propsOf(ops, 875),
              (std::vector<PropEntry>{intProp("x", 260), intProp("y", 249), intProp("w", 208),
                                      intProp("h", 32), colorProp("textColor", 0x6B747E),
                                      intProp("fontSize", 14)}));
    // Without a snapshot there is no volume row at all.
    const auto bare = nowPlayingPage(playing(), "9:41 AM", kNowPlayingChrome, std::nullopt);
    // The scrub knob is then the last node created, so neither the speaker glyph nor the label
    // follows it.
    EXPECT_EQ(createdIDs(bare).back(), 806u);
}

// Backdrop and cover box swap: exactly one of them is hidden. Over artwork the artist, time and
// percentage texts turn lighter.
TEST(NowPlayingPage, SwitchesBackdropAndTextColoursWithArtwork) {
    struct Case {
        bool hasArtwork;
        bool backdropHidden, boxHidden;
        uint32_t artist, secondary;
    };
    const Case kCases[] = {
        {true, false, true, 0xC9CED4, 0xA9B0B8},
        {false, true, false, 0x9AA3AD, 0x6B747E},
    };
    for (const auto& c : kCases) {
        NowPlayingState state = playing();
        state.hasArtwork = c.hasArtwork;
        const NodeTree tree = pageTree(nowPlayingPage(state, "", kSecondOfThree, kLoud));
        EXPECT_EQ(tree.find(815)->props.at("hidden"), PropValue::boolean(c.backdropHidden));
        EXPECT_EQ(tree.find(812)->props.at("hidden"), PropValue::boolean(c.boxHidden));
        EXPECT_EQ(tree.find(802)->props.at("textColor"), PropValue::color(c.artist));
        // Both times and the volume percentage share one colour and must change together.
        for (uint32_t id : {804u, 805u, 874u})
            EXPECT_EQ(tree.find(id)->props.at("textColor"), PropValue::color(c.secondary)) << id;
    }
}

// The hints of both routes show whole on the artist line, as the device's
// font measures them.
TEST(NowPlayingPage, ShowsTheNothingPlayingHintsWhole) {
    for (const char* hint :
         {NowPlayingState::kEveryAppHint, NowPlayingState::kMusicAndSpotifyHint}) {
        const NowPlayingState state = NowPlayingState::nothingPlaying(hint);
        const NodeTree tree = pageTree(nowPlayingPage(state, "", kSecondOfThree, kLoud));
        EXPECT_EQ(tree.find(801)->text, "Nothing Playing");
        EXPECT_EQ(tree.find(802)->text, hint);
        EXPECT_EQ(tree.find(802)->props.at("w"), PropValue::int32(240));
        // 240 is the width of the artist label and 18 its font size, so a longer hint would not
        // fit on the line.
        EXPECT_LE(MontserratMetrics::width(hint, 18), 240) << hint;
    }
}

TEST(NowPlayingPage, DrawsProgressFromElapsedAndDuration) {
    struct Case {
        double duration, elapsed;
        int width;
        const char *elapsedText, *remaining;
        int knobX;
    };
    // Fill is elapsed / duration * 240, rounded and held between 1 and 240; the knob sits at 228 +
    // fill - 6. Times drop the fraction instead: at 2.5 of 240 seconds the fill rounds to 3,
    // elapsed reads 0:02 and the remaining 237.5 reads -3:57. Past the end the elapsed text runs
    // on, while the bar stops and the remaining time stays at zero.
    const Case kCases[] = {
        {0, 0, 1, "0:00", "-0:00", 223},  // no duration: a 1-pixel fill
        {200, 100, 120, "1:40", "-1:40", 342},
        {100, 150, 240, "2:30", "-0:00", 462},  // beyond the end: full bar
        {240, 0.4, 1, "0:00", "-3:59", 223},    // never narrower than a pixel
        {240, 2.5, 3, "0:02", "-3:57", 225},    // half a pixel rounds away from zero
        {-5, 3, 1, "0:03", "-0:00", 223},
    };
    for (const auto& c : kCases) {
        NowPlayingState state = playing();
        state.duration = c.duration;
        state.elapsed = c.elapsed;
        // These ops leave knob 806 alone, so its position is checked on a full page below.
        EXPECT_EQ(progressOps(state),
                  (std::vector<PatchOp>{PatchOp::setProps(803, {intProp("w", c.width)}),
                                        PatchOp::setText(804, c.elapsedText),
                                        PatchOp::setText(805, c.remaining)}))
            << c.duration << " " << c.elapsed;
        const auto page = nowPlayingPage(state, "", kSecondOfThree, std::nullopt);
        // Reads the first prop, so x has to stay at the front of the knob's list.
        EXPECT_EQ(propsOf(page, 806).front(), intProp("x", c.knobX));
    }
}

// An update creates nothing: it sets texts, visibility, colours and progress on nodes already
// shown, in this order. Node 803 appears twice because its colour goes with the accent ops and its
// width with the progress ops. Paused playback shows the play glyph, the action a press would
// take.
TEST(NowPlayingPage, UpdatesTheShownPageInOneFrame) {
    NowPlayingState state = playing();
    state.hasArtwork = true;
    state.isPlaying = false;
    const Frame frame = nowPlayingUpdate(state, 41, kSecondOfThree);
    // The number passed in comes back unchanged as the frame's `q`.
    EXPECT_EQ(frame.q, 41);
    EXPECT_EQ(
        opsOf(frame),
        (std::vector<PatchOp>{
            PatchOp::setText(801, "Blue in Green"),
            PatchOp::setText(802, "Miles Davis"),
            PatchOp::setProps(815, {boolProp("hidden", false)}),
            PatchOp::setProps(812, {boolProp("hidden", true)}),
            PatchOp::setProps(802, {colorProp("textColor", 0xC9CED4)}),
            PatchOp::setProps(804, {colorProp("textColor", 0xA9B0B8)}),
            PatchOp::setProps(805, {colorProp("textColor", 0xA9B0B8)}),
            PatchOp::setProps(803, {colorProp("bg", 0x3366CC)}),
            PatchOp::setProps(821, {colorProp("bg", 0x3366CC), colorProp("borderColor", 0x3366CC)}),
            PatchOp::setProps(851, {colorProp("bg", 0x3366CC)}),
            PatchOp::setProps(803, {intProp("w", 120)}),
            PatchOp::setText(804, "1:40"),
            PatchOp::setText(805, "-1:40"),
            PatchOp::setText(831, glyph(DeviceIcon::play)),
        }));
    // Under the chrome the device colours its own dots.
    EXPECT_EQ(opsOf(nowPlayingUpdate(state, 41, kNowPlayingChrome)).size(), 13u);
}

// Times and fill come from the fraction, not from the state's elapsed: fraction 0 reads 0:00
// although the track stands at 1:40. Half of 200 seconds gives 100, hence 1:40 on both sides. The
// frame also reveals the knob, which the page creates hidden.
TEST(NowPlayingPage, ScrubFrameDrawsThePositionOfTheFraction) {
    struct Case {
        double fraction;
        int width, knobX;
        const char *elapsed, *remaining;
    };
    const Case kCases[] = {
        {0.5, 120, 342, "1:40", "-1:40"},
        {0, 1, 223, "0:00", "-3:20"},
        {1, 240, 462, "3:20", "-0:00"},
        {1.7, 240, 462, "3:20", "-0:00"},  // a finger past the end stays at the end
    };
    for (const auto& c : kCases) {
        const Frame frame = scrubFrame(playing(), 9, c.fraction);
        EXPECT_EQ(frame.q, 9);
        EXPECT_EQ(opsOf(frame),
                  (std::vector<PatchOp>{
                      PatchOp::setProps(803, {intProp("w", c.width)}),
                      PatchOp::setProps(806, {intProp("x", c.knobX), boolProp("hidden", false)}),
                      PatchOp::setText(804, c.elapsed),
                      PatchOp::setText(805, c.remaining),
                  }))
            << c.fraction;
    }
}

TEST(VolumeRow, ShowsGlyphFillKnobAndPercent) {
    struct Case {
        std::optional<int> level;
        bool muted;
        DeviceIcon::Value glyph;
        int fill;
        uint32_t fillColor;
        const char* text;
    };
    // Fill is level * 160 / 100 with the fraction dropped: 49 gives 78 and 1 gives 1. Levels are
    // held to 0 to 100, and an empty bar still shows one pixel. The glyph changes at 50 and at 0.
    // Mute overrides the glyph and greys the fill, but keeps level and percentage visible.
    const Case kCases[] = {
        {100, false, DeviceIcon::volumeMax, 160, 0x3366CC, "100%"},
        {50, false, DeviceIcon::volumeMax, 80, 0x3366CC, "50%"},
        {49, false, DeviceIcon::volumeMid, 78, 0x3366CC, "49%"},
        {1, false, DeviceIcon::volumeMid, 1, 0x3366CC, "1%"},
        {0, false, DeviceIcon::mute, 1, 0x3366CC, "0%"},
        {30, true, DeviceIcon::mute, 48, 0x6B747E, "30%"},
        {150, false, DeviceIcon::volumeMax, 160, 0x3366CC, "100%"},
        {-4, false, DeviceIcon::mute, 1, 0x3366CC, "0%"},
    };
    for (const auto& c : kCases) {
        // Both labels are resized for the new text; the percentage also moves, so that its right
        // edge stays at 468 as it grows from "1%" to "100%".
        const int glyphWidth = MontserratMetrics::width(glyph(c.glyph), 18);
        const int textWidth = MontserratMetrics::width(c.text, 14);
        const Frame frame = volumeRowFrame(c.level, c.muted, "Speakers", playing(), 5);
        EXPECT_EQ(opsOf(frame),
                  (std::vector<PatchOp>{
                      PatchOp::setProps(870, {intProp("x", 228), intProp("y", 255),
                                              intProp("w", glyphWidth), intProp("h", 21)}),
                      PatchOp::setText(870, glyph(c.glyph)),
                      PatchOp::setProps(872, {intProp("w", c.fill), colorProp("bg", c.fillColor)}),
                      PatchOp::setProps(873, {intProp("x", c.fill + 254)}),
                      PatchOp::setProps(874, {intProp("x", 468 - textWidth), intProp("y", 257),
                                              intProp("w", textWidth), intProp("h", 18)}),
                      PatchOp::setText(874, c.text),
                  }))
            << c.text << (c.muted ? " muted" : "");
    }
    // Without a level the row is three ops: place the glyph, set it, and set the label. Bar, knob
    // and percentage aren't addressed, as the page has no such nodes in that case. The glyph still
    // tells muted from unmuted.
    const Frame noControl = volumeRowFrame(std::nullopt, false, "", playing(), 6);
    EXPECT_EQ(opsOf(noControl)[1], PatchOp::setText(870, glyph(DeviceIcon::volumeMax)));
    EXPECT_EQ(opsOf(noControl)[2], PatchOp::setText(875, "No volume control"));
    EXPECT_EQ(opsOf(noControl).size(), 3u);
    EXPECT_EQ(opsOf(volumeRowFrame(std::nullopt, true, "", playing(), 6))[1],
              PatchOp::setText(870, glyph(DeviceIcon::mute)));
}

// The label is 208 pixels wide, so the name with its dots must measure less than 209. A name that
// fits is kept whole, and an empty one adds no second line.
TEST(VolumeRow, ShortensALongOutputNameUnder209Pixels) {
    EXPECT_EQ(noVolumeControlText(""), "No volume control");
    EXPECT_EQ(noVolumeControlText("MacBook Speakers"), "No volume control\nMacBook Speakers");

    const std::string name = "External Headphones on the USB Audio Interface";
    const std::string text = noVolumeControlText(name);
    const std::string head = "No volume control\n";
    // A match at position 0 means the text starts with the heading, so the rest can be cut off by
    // length.
    ASSERT_EQ(text.rfind(head, 0), 0u);
    const std::string shown = text.substr(head.size());
    // The device font has no glyph for the single-character ellipsis.
    ASSERT_TRUE(shown.ends_with("..."));
    const std::string kept = shown.substr(0, shown.size() - 3);
    EXPECT_EQ(kept, "External Headphones on th");
    EXPECT_LT(MontserratMetrics::width(shown, 14), 209);
    // The longest such prefix: one more character no longer fits.
    const std::string longer = name.substr(0, kept.size() + 1) + "...";
    EXPECT_GE(MontserratMetrics::width(longer, 14), 209);

    // Cut a whole character at a time, never below one.
    EXPECT_EQ(shortenedWithEllipsis("\u00C9W", 14, 1), "\u00C9...");
    // The letter and its combining accent are two code points but one visible character, so they
    // stay together even though a limit of 1 pixel leaves no room.
    EXPECT_EQ(shortenedWithEllipsis("e\u0301WW", 14, 1), "e\u0301...");
}

TEST(NowPlayingHitTests, SeekBarBandIncludesBothEnds) {
    struct Case {
        uint16_t x, y;
        std::optional<double> fraction;
    };
    // The touch band is larger than the 6-pixel bar: x 214 to 479 and y 110 to 167, both ends
    // included. The fraction is (x - 228) / 240, so 348 gives 0.5; touches in the margins are held
    // to 0 or 1 rather than refused.
    const Case kCases[] = {
        {228, 120, 0.0},          {348, 110, 0.5},          {468, 167, 1.0},
        {479, 140, 1.0},          {214, 140, 0.0},          {213, 140, std::nullopt},
        {480, 140, std::nullopt}, {300, 168, std::nullopt}, {300, 109, std::nullopt},
    };
    for (const auto& c : kCases) EXPECT_EQ(seekFraction(c.x, c.y), c.fraction) << c.x << "," << c.y;
}

TEST(NowPlayingHitTests, VolumeRowTogglesMuteOrSetsTheLevel) {
    // Percent is (x - 260) / 160 * 100, rounded and held to 0 to 100: 261 gives 0.6, so 1, and 264
    // gives 2.5, so 3. Drawing the fill drops the fraction instead.
    const std::pair<uint16_t, int> kPercents[] = {
        {0, 0}, {260, 0}, {261, 1}, {264, 3}, {300, 25}, {340, 50}, {420, 100}, {479, 100},
    };
    for (auto [x, percent] : kPercents) EXPECT_EQ(volumePercent(x), percent) << x;

    struct Case {
        uint16_t x, y;
        std::optional<int> level;
        std::optional<VolumeTouch> touch;
    };
    // The band covers y 244 to 291. From x 214 to 255 a touch toggles mute, even with no level;
    // from 256 on it sets one, which needs a level to exist. 256 is still left of the bar, so it
    // gives 0.
    const Case kCases[] = {
        {240, 260, std::nullopt, VolumeTouch::toggleMute()},
        {240, 260, 50, VolumeTouch::toggleMute()},
        {214, 244, 50, VolumeTouch::toggleMute()},
        {255, 291, 50, VolumeTouch::toggleMute()},
        {256, 260, 50, VolumeTouch::setLevel(0)},
        {300, 260, 50, VolumeTouch::setLevel(25)},
        {300, 260, std::nullopt, std::nullopt},
        {213, 260, 50, std::nullopt},
        {300, 243, 50, std::nullopt},
        {300, 292, 50, std::nullopt},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(volumeRowTouch(c.x, c.y, c.level), c.touch) << c.x << "," << c.y;
}

TEST(NowPlayingHitTests, TransportKeysIncludeTheirEdges) {
    struct Case {
        uint16_t x, y;
        std::optional<MediaControl> control;
    };
    // A key covers its left and top edge but stops one pixel before x + width and y + height: the
    // first spans 228 to 287 and y 176 to 235. The 8-pixel gaps between keys, such as 288 to 295,
    // belong to none.
    const Case kCases[] = {
        {228, 176, MediaControl::previous},
        {287, 235, MediaControl::previous},
        {296, 200, MediaControl::playPause},
        {391, 200, MediaControl::playPause},
        {400, 200, MediaControl::next},
        {467, 235, MediaControl::next},
        {292, 200, std::nullopt},
        {288, 200, std::nullopt},
        {468, 200, std::nullopt},
        {227, 200, std::nullopt},
        {300, 175, std::nullopt},
        {300, 236, std::nullopt},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(transportButtonAt(c.x, c.y), c.control) << c.x << "," << c.y;
}

// A drag that begins anywhere the page follows it cannot slide the page away.
TEST(NowPlayingPage, HoldsPressesOnlyInsideItsSwipeGuard) {
    // `holds` tells whether a press at that point starts something the page follows while the
    // finger moves.
    struct Case {
        const char* press;
        std::function<bool(uint16_t, uint16_t)> holds;
    };
    const Case kCases[] = {
        {"seek", [](uint16_t x, uint16_t y) { return seekFraction(x, y).has_value(); }},
        {"volume",
         [](uint16_t x, uint16_t y) {
             // A level has to be given: without one no touch sets the volume, and the check would
             // pass without testing anything. Mute is left out because it is a tap, not a drag.
             const auto touch = volumeRowTouch(x, y, 50);
             return touch && touch->kind == VolumeTouch::Kind::setLevel;
         }},
    };
    // An empty string means no held point was found outside the guard.
    for (const auto& c : kCases)
        EXPECT_EQ(heldOutside(NowPlayingGeometry::swipeGuard, c.holds), "") << c.press;
}

// Runs full pages and later frames through the tree for each pairing of indicator and volume, so
// an op aimed at a node which that variant lacks would show up.
TEST(NowPlayingPage, PageAndEveryUpdateAreValidOnTheDevice) {
    for (const auto& indicator : {kSecondOfThree, kNowPlayingChrome, PageIndicator{}}) {
        for (const auto& volume : {std::optional(kLoud), std::optional(kNoControl)}) {
            // Starts empty for each pairing, so nodes from one variant can't hide a gap in the
            // next.
            NodeTree tree;
            // Replacing whatever page the device held, batch by batch.
            const auto ops = nowPlayingPage(playing(), "9:41 AM", indicator, volume);
            std::vector<Frame> frames;
            // Each batch travels in a frame of its own; the frames are then arranged as a page
            // replacement before being applied.
            for (auto& batch : patchBatches(ops)) frames.push_back({1, PatchPayload{batch}});
            for (const auto& frame : pageReplacementFrames(frames, 0, true))
                applyToTree(tree, frame);
            // The updates reuse the indicator and level the page was built with, because these
            // decide whether dots, bar or label exist.
            applyToTree(tree, nowPlayingUpdate(playing(), 2, indicator));
            applyToTree(tree, scrubFrame(playing(), 3, 0.25));
            applyToTree(tree, volumeRowFrame(volume->level, true, "HDMI", playing(), 4));
        }
    }
}

}  // namespace
}  // namespace tarn
