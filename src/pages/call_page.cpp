/*
 * Turns the state of a Teams call into drawing operations for the device, and touches back into
 * controls. callPage builds the nodes; callControls and holdProgressFrame patch those same nodes
 * by NodeId, so they need a page built by callPage first. CallLook holds the colours and wording
 * that both the build and the update use, which keeps the two in step. The rectangles laid out in
 * callPage appear again as panel coordinates in callControlAt, and the presence width narrows both
 * the title's node and the text from callTitleLine, so a change on one side needs its match on the
 * other.
 */
#include "pages/call_page.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "pages/device_text_folding.h"
#include "pages/montserrat_metrics.h"
#include "pages/page_ops.h"
#include "pages/page_vocabulary.h"
#include "pages/screen_builder.h"

namespace tarn::ScreenBuilder {
namespace {

using namespace PropKey;
using PageOps::addLabel;
using PageOps::addNode;
using PageOps::placed;

constexpr uint32_t kRed = 0xEF4444;
constexpr uint32_t kDarkRed = 0x2A0B0B;
constexpr uint32_t kGreen = 0x22C55E;
constexpr uint32_t kPaleRed = 0xFFD9DA;
constexpr uint32_t kWhite = 0xFFFFFF;

// Inside a button's 1-pixel border.
constexpr int kWideContent = 214;
// For the hand and react buttons that share one row: 104 + 8 (gap) + 104 = 216, the width of a
// full button, and 104 - 2 = 102 remain inside the border.
constexpr int kNarrowContent = 102;
// 64 - 2. The tray's square buttons use it as their content width as well.
constexpr int kButtonContentHeight = 62;

// Private-use code points, which have a shape only in a font that defines them. They are measured
// like text when centred.
const std::string kVideoGlyph = "\uF008";
const std::string kCloseGlyph = "\uF00D";

// The title and the presence share the header's width.
constexpr int kHeaderWidth = 436;
// The presence comes from the call and may be any length: it keeps to half
// the header, so the title always has room and no header node goes negative.
constexpr int kPresenceRoom = kHeaderWidth / 2;

// The presence as the device draws it: folded, shortened to its room.
std::string presenceText(const TeamsCallState& state) {
    // No presence gives an empty text of width 0; presenceGeometry still keeps a node for it.
    return state.presence ? textFit(*state.presence, 14, kPresenceRoom) : std::string();
}

int presenceWidth(const std::string& presence) {
    return MontserratMetrics::width(presence, 14);
}

// A label of its text's width, centred in `room` (at 0 when wider), one line high.
std::vector<PropEntry> centred(const std::string& text, int size, int room, int y,
                               std::initializer_list<PropEntry> style) {
    // The width comes from the text itself, so a label whose text changes needs new geometry along
    // with the new text. In a room of 214, a text 100 wide gets x = 57.
    const int width = MontserratMetrics::width(text, size);
    const int x = width > room ? 0 : (room - width) / 2;
    return placed(x, y, width, lineHeight(size), style);
}

// As centred, also centred vertically in a 64-high button.
std::vector<PropEntry> centredInButton(const std::string& text, int size, int room,
                                       std::initializer_list<PropEntry> style) {
    return centred(text, size, room, (kButtonContentHeight - lineHeight(size)) / 2, style);
}

struct CallLook {
    bool live;
    bool cameraOn;
    bool handRaised;
    bool reactions;

    // The microphone is live only when micMuted equals false; anything else is drawn as muted.
    // Likewise camera and hand count as on only when they equal true.
    explicit CallLook(const TeamsCallState& s, bool reactionsEnabled)
        : live(s.micMuted == false),
          cameraOn(s.cameraOn == true),
          handRaised(s.handRaised == true),
          reactions(reactionsEnabled) {}

    uint32_t micDrawing() const { return live ? kWhite : Palette::textMute; }
    std::string micText() const { return live ? "LIVE" : "MUTED"; }
    uint32_t micTextColor() const { return live ? kWhite : Palette::textDim; }
    uint32_t micHintColor() const { return live ? kPaleRed : Palette::textMute; }
    std::string cameraText() const {
        return kVideoGlyph + "  " + (cameraOn ? "Camera on" : "Hold for camera");
    }
    uint32_t cameraTextColor() const { return cameraOn ? kGreen : Palette::text; }
    // With reactions enabled the hand button is less than half as wide, so its wording is shorter.
    std::string handText() const {
        if (reactions) return handRaised ? "Hand up" : "Hand";
        return handRaised ? "Hand raised" : "Raise hand";
    }
    uint32_t handTextColor() const { return handRaised ? Palette::accent : Palette::text; }
    // Must stay 2 more than handContent, the border on both sides, or the label is centred for the
    // wrong width.
    int handWidth() const { return reactions ? 104 : 216; }
    int handContent() const { return reactions ? kNarrowContent : kWideContent; }

    // Style without geometry, so callPage can append it to a position and callControls can send it
    // alone without moving the button.
    std::vector<PropEntry> micStyle() const {
        const uint32_t fill = live ? Palette::down : Palette::surface;
        const uint32_t edge = live ? Palette::down : Palette::border;
        return {colorProp(bg, fill), colorProp(borderColor, edge), intProp(borderWidth, 1),
                intProp(radius, 12)};
    }
};

// An active toggle differs by border only: the accent colour and 2 pixels instead of 1. The
// background stays the same.
std::vector<PropEntry> toggleStyle(bool on, uint32_t onColor) {
    return {colorProp(bg, Palette::surface), colorProp(borderColor, on ? onColor : Palette::border),
            intProp(borderWidth, on ? 2 : 1), intProp(radius, 8)};
}

// Takes the geometry by value and appends to that copy, so the same style list can serve several
// buttons, as plainButton does.
std::vector<PropEntry> withStyle(std::vector<PropEntry> geometry,
                                 const std::vector<PropEntry>& style) {
    geometry.insert(geometry.end(), style.begin(), style.end());
    return geometry;
}

// Rounded to the nearest pixel, halves away from zero, for k from 0 to 34.
int slashX(int k) {
    // 54 * k / 34 in integers: doubling both sides and adding 34, half of 68, rounds instead of
    // truncating. k = 1 gives 142 / 68 = 2, so 79; k = 34 gives 54, so 131.
    return 77 + (2 * 54 * k + 34) / 68;
}
int slashY(int k) {
    // The same with a height of 82: from 30 at k = 0 to 112 at k = 34. Neighbouring dots are 2 or
    // 3 pixels apart vertically and 7 pixels in size, so they overlap into one stroke.
    return 30 + (2 * 82 * k + 34) / 68;
}

// From 1 to 214 pixels: 0.5 gives 107, and anything above 1.0 is held at 214. The negated test
// also sends NaN to 1, before the conversion to int, which would be undefined for it.
int holdBarWidth(double progress) {
    if (!(progress > 0)) return 1;
    return std::max(1, static_cast<int>(std::round(std::min(progress, 1.0) * kWideContent)));
}

// Right-aligned at x = 464. An empty presence keeps a node 1 pixel wide at 463, so callControls
// can later widen it. The title, 436 - p wide from 16, ends 12 pixels before a presence of width
// p.
std::vector<PropEntry> presenceGeometry(int p) {
    const int q = std::max(1, p);
    return placed(464 - q, 40, q, 18);
}

// Half-open: `to` is the first pixel outside, so a button at x with width w is within(x, x + w).
bool within(int value, int from, int to) {
    return value >= from && value < to;
}

}  // namespace

// Parents are added before their children, and each addNode or addLabel names the child's index
// within its parent. Only the leave button takes a hold progress; the camera bar starts out
// hidden.
std::vector<std::vector<PatchOp>> callPage(const TeamsCallState& state,
                                           const std::string& timerText,
                                           const std::string& clockText,
                                           const PageIndicator& indicator, double leaveProgress,
                                           bool reactionsEnabled, bool reactionsOpen) {
    const uint32_t page = NodeId::pageRoot;
    const CallLook look(state, reactionsEnabled);
    const bool chrome = indicator.drawnByDevice;
    // First child index for the page's own nodes: the status bar, when drawn here, takes 0 and 1.
    const uint16_t c = chrome ? 0 : 2;
    const std::string presence = presenceText(state);
    const int p = presenceWidth(presence);

    auto ops = pageFrameOps();
    if (!chrome) {
        auto bar = statusBarOps(NodeId::callClock, NodeId::callUsb, 0, clockText);
        ops.insert(ops.end(), bar.begin(), bar.end());
    }
    addLabel(ops, NodeId::callTitle, page, c,
             placed(16, 36, kHeaderWidth - p, 24,
                    {colorProp(textColor, Palette::text), intProp(fontSize, 18)}),
             callTitleLine(state, timerText));
    addLabel(ops, NodeId::callPresence, page, c + 1,
             withStyle(presenceGeometry(p),
                       {colorProp(textColor, Palette::textDim), intProp(fontSize, 14)}),
             presence);

    const uint32_t mic = NodeId::callMic;
    const uint32_t m = look.micDrawing();
    addNode(ops, mic, NodeKind::btn, page, c + 2,
            withStyle(placed(16, 68, 216, 212), look.micStyle()));
    addNode(
        ops, NodeId::callMicCapsule, NodeKind::cont, mic, 0,
        placed(89, 36, 36, 60, {intProp(borderWidth, 0), intProp(radius, 18), colorProp(bg, m)}));
    addNode(
        ops, NodeId::callMicStem, NodeKind::cont, mic, 1,
        placed(105, 96, 4, 14, {intProp(borderWidth, 0), intProp(radius, 0), colorProp(bg, m)}));
    addNode(
        ops, NodeId::callMicBase, NodeKind::cont, mic, 2,
        placed(91, 110, 32, 4, {intProp(borderWidth, 0), intProp(radius, 2), colorProp(bg, m)}));
    addLabel(ops, NodeId::callMicState, mic, 3,
             centred(look.micText(), 24, kWideContent, 128,
                     {colorProp(textColor, look.micTextColor()), intProp(fontSize, 24)}),
             look.micText());
    const std::string hint = "Hold to talk";
    addLabel(ops, NodeId::callMicHint, mic, 4,
             centred(hint, 14, kWideContent, 170,
                     {colorProp(textColor, look.micHintColor()), intProp(fontSize, 14)}),
             hint);
    // The dots follow the five children at 0 to 4. They are created in the live state too, only
    // hidden, so callControls can mute or unmute by changing one property on each.
    for (int k = 0; k < micSlashDots; ++k)
        addNode(ops, NodeId::callMicSlash + k, NodeKind::cont, mic, static_cast<uint16_t>(5 + k),
                placed(slashX(k), slashY(k), 7, 7,
                       {colorProp(bg, Palette::down), intProp(borderWidth, 0), intProp(radius, 3),
                        boolProp(hidden, look.live)}));

    addNode(ops, NodeId::callCamera, NodeKind::btn, page, c + 3,
            withStyle(placed(248, 68, 216, 64), toggleStyle(look.cameraOn, kGreen)));
    // Child 0, before the label at 1, with radius 7 to sit inside the button's 1-pixel border of
    // radius 8. Only holdProgressFrame shows it.
    addNode(ops, NodeId::callCameraBar, NodeKind::cont, NodeId::callCamera, 0,
            placed(0, 0, 1, kButtonContentHeight,
                   {colorProp(bg, kGreen), intProp(borderWidth, 0), intProp(radius, 7),
                    boolProp(hidden, true)}));
    addLabel(ops, NodeId::callCameraLabel, NodeId::callCamera, 1,
             centredInButton(look.cameraText(), 18, kWideContent,
                             {colorProp(textColor, look.cameraTextColor()), intProp(fontSize, 18)}),
             look.cameraText());
    addNode(ops, NodeId::callHand, NodeKind::btn, page, c + 4,
            withStyle(placed(248, 142, look.handWidth(), 64),
                      toggleStyle(look.handRaised, Palette::accent)));
    addLabel(ops, NodeId::callHandLabel, NodeId::callHand, 0,
             centredInButton(look.handText(), 18, look.handContent(),
                             {colorProp(textColor, look.handTextColor()), intProp(fontSize, 18)}),
             look.handText());

    const std::vector<PropEntry> plainButton{colorProp(bg, Palette::surface),
                                             colorProp(borderColor, Palette::border),
                                             intProp(borderWidth, 1), intProp(radius, 8)};
    if (reactionsEnabled) {
        addNode(ops, NodeId::callReact, NodeKind::btn, page, c + 5,
                withStyle(placed(360, 142, 104, 64), plainButton));
        const std::string react = "React";
        addLabel(ops, NodeId::callReactLabel, NodeId::callReact, 0,
                 centredInButton(react, 18, kNarrowContent,
                                 {colorProp(textColor, Palette::text), intProp(fontSize, 18)}),
                 react);
    }

    // The react button, when present, takes c + 5 and pushes the leave button on by one. The tray
    // and the dots count on from l, so indexes stay without gaps in both layouts.
    const uint16_t l = reactionsEnabled ? c + 6 : c + 5;
    const bool holding = leaveProgress > 0;
    addNode(ops, NodeId::callLeave, NodeKind::btn, page, l,
            placed(248, 216, 216, 64,
                   {colorProp(bg, kDarkRed), colorProp(borderColor, kRed), intProp(borderWidth, 1),
                    intProp(radius, 8)}));
    addNode(ops, NodeId::callLeaveBar, NodeKind::cont, NodeId::callLeave, 0,
            placed(0, 0, holdBarWidth(leaveProgress), kButtonContentHeight,
                   {colorProp(bg, kRed), intProp(borderWidth, 0), intProp(radius, 7),
                    boolProp(hidden, !holding)}));
    const std::string leave = "Hold to leave";
    addLabel(
        ops, NodeId::callLeaveLabel, NodeId::callLeave, 1,
        centredInButton(leave, 18, kWideContent,
                        {colorProp(textColor, holding ? kWhite : kRed), intProp(fontSize, 18)}),
        leave);

    if (reactionsEnabled) {
        const uint32_t tray = NodeId::callTray;
        // Covers the same rectangle as the camera, hand, react and leave buttons, and comes after
        // them among the page's children. It is built even when closed, then hidden.
        addNode(ops, tray, NodeKind::cont, page, l + 1,
                placed(248, 68, 216, 212,
                       {colorProp(bg, Palette::bg), colorProp(borderColor, Palette::border),
                        intProp(borderWidth, 1), intProp(radius, 8),
                        boolProp(hidden, !reactionsOpen)}));
        // Relative to the inside of the tray's border: column 0 lies at panel x 248 + 1 + 5 = 254
        // and row 0 at y 68 + 1 + 11 = 80. callControlAt tests these panel values.
        constexpr int kColumns[] = {5, 75, 145};
        constexpr int kRows[] = {11, 85};
        for (int k = 0; k < 6; ++k) {
            const uint32_t button = NodeId::callTrayButtons + k;
            addNode(ops, button, NodeKind::btn, tray, static_cast<uint16_t>(k),
                    withStyle(placed(kColumns[k % 3], kRows[k / 3], 64, 64), plainButton));
            // True for k = 5, since 1701 + 5 = 1706; that slot gets the close glyph instead of an
            // image.
            if (button == NodeId::callTrayClose) {
                addLabel(ops, NodeId::callTrayCloseGlyph, button, 0,
                         centredInButton(
                             kCloseGlyph, 24, kButtonContentHeight,
                             {colorProp(textColor, Palette::textDim), intProp(fontSize, 24)}),
                         kCloseGlyph);
            } else {
                // k runs in the order of TeamsReaction, giving assets 96 to 100 and node ids 1711
                // to 1715. The image is centred in the 62 inner pixels: 17 + 28 + 17.
                addNode(ops, button + 10, NodeKind::image, button, 0,
                        placed(17, 17, 28, 28,
                               {intProp(assetId, static_cast<int32_t>(firstReactionAsset + k))}));
            }
        }
        const std::string tapToReact = "Tap to react";
        addLabel(ops, NodeId::callTrayHint, tray, 6,
                 centred(tapToReact, 14, kWideContent, 176,
                         {colorProp(textColor, Palette::textMute), intProp(fontSize, 14)}),
                 tapToReact);
    }

    // Last child of the page: after the tray when there is one, otherwise directly after the leave
    // button.
    auto dots = pageDots(indicator, NodeId::callDots, reactionsEnabled ? l + 2 : l + 1);
    ops.insert(ops.end(), dots.begin(), dots.end());
    return {std::move(ops)};
}

// Changes styles, labels and header widths but not the size of the hand button, so
// reactionsEnabled must be the value the page was built with. The leave button and the tray are
// left alone, so a leave hold keeps its bar.
Frame callControls(const TeamsCallState& state, uint16_t seq, bool reactionsEnabled) {
    const CallLook look(state, reactionsEnabled);
    const uint32_t m = look.micDrawing();
    const std::string presence = presenceText(state);
    const int p = presenceWidth(presence);
    std::vector<PatchOp> ops{
        PatchOp::setProps(NodeId::callMic, look.micStyle()),
        PatchOp::setProps(NodeId::callMicCapsule, {colorProp(bg, m)}),
        PatchOp::setProps(NodeId::callMicStem, {colorProp(bg, m)}),
        PatchOp::setProps(NodeId::callMicBase, {colorProp(bg, m)}),
        PatchOp::setProps(NodeId::callMicState,
                          centred(look.micText(), 24, kWideContent, 128,
                                  {colorProp(textColor, look.micTextColor())})),
        PatchOp::setText(NodeId::callMicState, look.micText()),
        PatchOp::setProps(NodeId::callMicHint, {colorProp(textColor, look.micHintColor())}),
    };
    for (int k = 0; k < micSlashDots; ++k)
        ops.push_back(PatchOp::setProps(NodeId::callMicSlash + k, {boolProp(hidden, look.live)}));
    ops.push_back(PatchOp::setProps(NodeId::callCamera, toggleStyle(look.cameraOn, kGreen)));
    // Puts the camera button back to its idle look. If a camera hold is running, its bar stays
    // hidden until the next holdProgressFrame.
    ops.push_back(
        PatchOp::setProps(NodeId::callCameraBar, {intProp(w, 1), boolProp(hidden, true)}));
    ops.push_back(PatchOp::setProps(
        NodeId::callCameraLabel, centredInButton(look.cameraText(), 18, kWideContent,
                                                 {colorProp(textColor, look.cameraTextColor())})));
    ops.push_back(PatchOp::setText(NodeId::callCameraLabel, look.cameraText()));
    ops.push_back(
        PatchOp::setProps(NodeId::callHand, toggleStyle(look.handRaised, Palette::accent)));
    // The label's position and width depend on its wording, so they are sent with the text.
    ops.push_back(PatchOp::setProps(NodeId::callHandLabel,
                                    centredInButton(look.handText(), 18, look.handContent(),
                                                    {colorProp(textColor, look.handTextColor())})));
    ops.push_back(PatchOp::setText(NodeId::callHandLabel, look.handText()));
    ops.push_back(PatchOp::setProps(NodeId::callPresence, presenceGeometry(p)));
    // The title gives up what the presence takes. Its text was fitted to the old width, so after a
    // presence change the caller needs a new one from callTitleLine.
    ops.push_back(PatchOp::setProps(NodeId::callTitle, {intProp(w, kHeaderWidth - p)}));
    ops.push_back(PatchOp::setText(NodeId::callPresence, presence));
    return Frame{seq, PatchPayload{std::move(ops)}};
}

Frame holdProgressFrame(HeldControl control, uint16_t seq, double progress) {
    const bool camera = control == HeldControl::cameraOn;
    const bool holding = progress > 0;
    // The colours callPage gives these labels at rest; for the camera that is the colour of a
    // camera that is off.
    const uint32_t idleColor = camera ? Palette::text : kRed;
    return Frame{
        seq,
        PatchPayload{{
            PatchOp::setProps(camera ? NodeId::callCameraBar : NodeId::callLeaveBar,
                              {intProp(w, holdBarWidth(progress)), boolProp(hidden, !holding)}),
            PatchOp::setProps(camera ? NodeId::callCameraLabel : NodeId::callLeaveLabel,
                              {colorProp(textColor, holding ? kWhite : idleColor)}),
        }}};
}

std::optional<CallControl> callControlAt(uint16_t x, uint16_t y, bool reactionsEnabled,
                                         bool reactionsOpen) {
    using Kind = CallControl::Kind;
    // Tested before the tray, so the microphone responds whether the tray is open or closed.
    if (within(x, 16, 232) && within(y, 68, 280)) return CallControl::of(Kind::mic);
    if (!within(x, 248, 464) || !within(y, 68, 280)) return std::nullopt;

    // Without reactions the page has no tray to open.
    if (!(reactionsEnabled && reactionsOpen)) {
        if (y < 132) return CallControl::of(Kind::camera);
        if (within(y, 142, 206)) {
            // The hand button ends at 248 + 104 = 352 and react starts at 360; a touch in the 8
            // pixels between them hits nothing. Without reactions the hand button fills the row.
            if (!reactionsEnabled || x < 352) return CallControl::of(Kind::hand);
            if (x >= 360) return CallControl::of(Kind::react);
            return std::nullopt;
        }
        if (within(y, 216, 280)) return CallControl::of(Kind::leave);
        return std::nullopt;
    }

    // An open tray takes over the whole right side: its gaps, edges and hint return none and never
    // reach the buttons beneath. -1 marks a touch outside the rows or columns.
    int row = -1;
    if (within(y, 80, 144)) row = 0;
    if (within(y, 154, 218)) row = 1;
    int column = -1;
    if (within(x, 254, 318)) column = 0;
    if (within(x, 324, 388)) column = 1;
    if (within(x, 394, 458)) column = 2;
    if (row < 0 || column < 0) return std::nullopt;
    // Numbered as in callPage: a touch at (330, 160) is row 1, column 1, so k = 4, the last
    // reaction. The cast relies on TeamsReaction running from 0 to 4 in tray order.
    const int k = row * 3 + column;
    if (k == 5) return CallControl::of(Kind::closeReactions);
    return CallControl::reaction(static_cast<TeamsReaction>(k));
}

std::string callTimerText(std::optional<WallTime> start, WallTime now) {
    using namespace std::chrono;
    // Without a start, now is subtracted from itself and the text is "00:00". A start later than
    // now gives a negative difference, which the next line raises to 0.
    const auto difference = duration_cast<seconds>(now - start.value_or(now)).count();
    const long long s = difference < 1 ? 0 : difference;
    char text[32];
    // 3599 seconds give "59:59" and 3600 give "1:00:00". Hours are not wrapped into days: 90061
    // seconds give "25:01:01".
    if (difference < 3600)
        std::snprintf(text, sizeof text, "%02lld:%02lld", s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

std::string callTitleLine(const TeamsCallState& state, const std::string& suffix) {
    constexpr int kSize = 18;
    // Meeting titles come from the call: folded before they are measured.
    const std::string title = DeviceTextFolding::fold(state.title.value_or("Teams"));
    const std::string tail = "  " + suffix;
    // The tail is measured first and only the title is shortened, so a long title never pushes out
    // the running time. With a presence 80 wide and a tail 60 wide, the title gets 436 - 80 - 60 =
    // 296.
    const int room =
        kHeaderWidth - presenceWidth(presenceText(state)) - MontserratMetrics::width(tail, kSize);
    if (MontserratMetrics::width(title, kSize) <= room) return title + tail;

    return shortenedWithEllipsis(title, kSize, room) + tail;
}

}  // namespace tarn::ScreenBuilder
