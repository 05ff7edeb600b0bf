#pragma once
// The call page shown during a Microsoft Teams call: the meeting title with
// the call's running time, the presence, a large microphone button (muted or
// live), camera, hand, reactions and leave buttons, and the reactions tray.
// Switching the camera on and leaving act after a hold, drawn as a bar
// filling the button. The whole page, the update of its controls, the hold
// progress, the hit test, and the timer and title texts.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/scheduler.h"
#include "link/frame.h"
#include "link/patch_op.h"
#include "pages/page_indicator.h"
#include "pages/page_vocabulary.h"
#include "pages/teams_call_state.h"

namespace tarn {

namespace NodeId {
inline constexpr uint32_t callTitle = 1501;
inline constexpr uint32_t callPresence = 1502;
inline constexpr uint32_t callClock = 1503;
inline constexpr uint32_t callUsb = 1504;
inline constexpr uint32_t callMic = 1510;
inline constexpr uint32_t callMicCapsule = 1511;
inline constexpr uint32_t callMicStem = 1512;
inline constexpr uint32_t callMicBase = 1513;
inline constexpr uint32_t callMicState = 1514;
inline constexpr uint32_t callMicHint = 1515;
inline constexpr uint32_t callCamera = 1520;
inline constexpr uint32_t callCameraLabel = 1521;
inline constexpr uint32_t callCameraBar = 1522;
inline constexpr uint32_t callHand = 1530;
inline constexpr uint32_t callHandLabel = 1531;
inline constexpr uint32_t callReact = 1535;
inline constexpr uint32_t callReactLabel = 1536;
inline constexpr uint32_t callLeave = 1540;
inline constexpr uint32_t callLeaveBar = 1541;
inline constexpr uint32_t callLeaveLabel = 1542;
inline constexpr uint32_t callDots = 1560;
// The 35 dots of the red slash across a muted microphone.
inline constexpr uint32_t callMicSlash = 1600;
inline constexpr uint32_t callTray = 1700;
// Reaction buttons 1701 to 1705 (their images + 10), then the close button.
inline constexpr uint32_t callTrayButtons = 1701;
inline constexpr uint32_t callTrayClose = 1706;
inline constexpr uint32_t callTrayCloseGlyph = 1716;
inline constexpr uint32_t callTrayHint = 1720;
}  // namespace NodeId

namespace ScreenBuilder {

// The image assets of the reactions, in the order of TeamsReaction.
inline constexpr uint32_t firstReactionAsset = 96;
inline constexpr int micSlashDots = 35;
// Below the header, the band of the controls and the reactions' tray: the
// device starts no swipe where a hold may begin.
inline constexpr PanelRect callSwipeGuard{0, 60, kPanelWidth, 232};

// What a touch on the call page means.
struct CallControl {
    enum class Kind { reaction, mic, camera, hand, leave, react, closeReactions };
    Kind kind = Kind::mic;
    TeamsReaction reactionKind = TeamsReaction::like;  // only for reaction

    static CallControl reaction(TeamsReaction r) { return {Kind::reaction, r}; }
    static CallControl of(Kind kind) { return {kind, TeamsReaction::like}; }

    friend bool operator==(const CallControl& a, const CallControl& b) {
        return a.kind == b.kind && (a.kind != Kind::reaction || a.reactionKind == b.reactionKind);
    }
};

// The controls that act after a hold.
enum class HeldControl { leave, cameraOn };

// The whole page, as one list of operations in a list (the caller cuts it into
// batches). The status bar is left out, and the dots drawn by the device,
// when the indicator says the device draws the chrome. leaveProgress is the
// hold progress of the leave button (0 when none).
std::vector<std::vector<PatchOp>> callPage(const TeamsCallState& state,
                                           const std::string& timerText,
                                           const std::string& clockText,
                                           const PageIndicator& indicator, double leaveProgress,
                                           bool reactionsEnabled, bool reactionsOpen);
// The 52 operations that bring the controls, the presence and the title's
// width to a new state; the title text is left to callTitleLine.
Frame callControls(const TeamsCallState& state, uint16_t seq, bool reactionsEnabled);
// The held button's bar at the progress and its label's colour; a progress of
// 0 or less hides the bar and restores the label.
Frame holdProgressFrame(HeldControl control, uint16_t seq, double progress);
// The control under a touch (panel pixels), or none.
std::optional<CallControl> callControlAt(uint16_t x, uint16_t y, bool reactionsEnabled,
                                         bool reactionsOpen);
// "mm:ss" below an hour, else "h:mm:ss"; no start counts from now.
std::string callTimerText(std::optional<WallTime> start, WallTime now);
// The title ("Teams" when none), folded for the device font and shortened
// with "..." to leave room for the presence, then two spaces and the suffix.
// The presence itself is folded and kept to half the header's width.
std::string callTitleLine(const TeamsCallState& state, const std::string& suffix);

}  // namespace ScreenBuilder
}  // namespace tarn
