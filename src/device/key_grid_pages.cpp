/*
 * Turns the active profile's grid into patch operations for the home page, and operation groups
 * into numbered frames. Each stored key is copied, loses its app icon if the app cannot be
 * located, takes its light from the call if it is a Teams key, and is then reduced to what the
 * screen builder draws. Moving to another grid goes through the profile store first, and the page
 * is redrawn only when the store accepts the move.
 */
#include "device/key_grid_pages.h"

#include <algorithm>

#include "pages/screen_builder.h"

namespace tarn {
namespace {

KeyTintColors tintColors(KeyTint tint) {
    switch (tint) {
        case KeyTint::neutral:
            return KeyTintPalette::neutral;
        case KeyTint::amber:
            return KeyTintPalette::amber;
        case KeyTint::blue:
            return KeyTintPalette::blue;
        case KeyTint::green:
            return KeyTintPalette::green;
        case KeyTint::red:
            return KeyTintPalette::red;
    }
    // Reached by a value that no case names; such a key is drawn neutral.
    return KeyTintPalette::neutral;
}

}  // namespace

std::vector<Frame> KeyGridPages::makePatchFrames(const std::vector<std::vector<PatchOp>>& groups) {
    std::vector<Frame> frames;
    for (const auto& group : groups) {
        std::vector<std::vector<PatchOp>> batches;
        // A group of 64 operations stays whole, one of 65 is cut.
        if (group.size() > maxOpsPerGroupFrame)
            batches = ScreenBuilder::patchBatches(group);
        else
            batches.push_back(group);
        // An empty group arrives here as one empty batch. The sequence number is taken only for a
        // batch that becomes a frame, so skipped ones leave no gap in the numbering.
        for (auto& batch : batches)
            if (!batch.empty())
                frames.push_back(Frame{link_.takeSequence(), PatchPayload{std::move(batch)}});
    }
    return frames;
}

// The call's states may be unknown, and an unknown one equals neither true nor false, so its key
// stays dark. The mute key is lit while the microphone is live, not while it is muted.
bool KeyGridPages::teamsKeyLit(TeamsControl control, const TeamsCall::State& call) {
    switch (control) {
        case TeamsControl::mute:
            return call.inCall && call.micMuted == false;
        case TeamsControl::camera:
            return call.cameraOn == true;
        case TeamsControl::hand:
            return call.handRaised == true;
        case TeamsControl::leave:
            return false;
    }
    return false;
}

HomeKey KeyGridPages::homeKey(const MacroButton& button) {
    HomeKey key;
    key.assigned = button.action.kind() != MacroAction::Kind::unassigned;
    key.label = button.label;
    const AppTarget* app = button.action.app();
    // A bitmap face wins over a glyph. An app icon counts only with a non-empty app ID; failing
    // that, a non-empty emoji also gives a bitmap. With none of the three the face keeps its
    // default.
    if ((button.appIcon && app && !app->appID.empty()) ||
        (button.emoji && !button.emoji->empty()))
        key.face = HomeKey::Face::bitmap;
    else if (button.icon) {
        key.face = HomeKey::Face::icon;
        key.icon = *button.icon;
    }
    key.tint = tintColors(button.tint);
    key.isActive = button.isActive;
    return key;
}

MacroButton KeyGridPages::shownButton(MacroButton button) const {
    if (const AppTarget* app = button.action.app();
        button.appIcon && app && !app->appID.empty() &&
        !(workspace_ && workspace_->applicationLocation(app->appID)))
        button.appIcon = false;
    return button;
}

int KeyGridPages::imageGroup(int grid) const {
    // With the grids held, grid 4 uses group 1 while grids 3 and 5 use 0 and 2.
    return state_.session.paging.holdsGrids ? grid % 3 : 0;
}

std::array<std::vector<PatchOp>, 3> KeyGridPages::homeGridPatches(
    int grid, const std::string& clockText, const PageIndicator& indicator) const {
    const MacroProfile& profile = profiles_.activeProfile();
    const int count = static_cast<int>(profile.grids.size());
    // With 3 grids, a request for 7 shows grid 2 and one for -1 shows grid 0. The inner max keeps
    // the upper bound at 0 for a profile without grids, as clamp needs its bounds in order.
    const int shown = std::clamp(grid, 0, std::max(count - 1, 0));

    HomeGridPage page{{}, count, shown};
    if (count > 0) {
        const TeamsCall::State& call = teams_.state;
        for (const MacroButton& stored : profile.grids[static_cast<size_t>(shown)]) {
            MacroButton button = shownButton(stored);
            if (const TeamsControl* control = button.action.teamsControl())
                button.isActive = teamsKeyLit(*control, call);
            page.keys.push_back(homeKey(button));
        }
    }
    return ScreenBuilder::homeGrid(page, clockText, indicator, imageGroup(shown),
                                   !state_.session.paging.holdsGrids);
}

void KeyGridPages::turnGrid(int step) {
    const MacroProfile& profile = profiles_.activeProfile();
    // Signed arithmetic, so that a step of -1 from grid 0 gives -1 and is turned away below
    // instead of wrapping to a huge index.
    const auto target = static_cast<long long>(profile.currentGrid) + step;
    if (target < 0 || !profiles_.selectGrid(static_cast<size_t>(target))) return;
    screensaver_.noteInteraction(clock_.wallNow());
    cancelHomeRefresh();
    link_.log(LogEntry::Direction::system,
              "Grid " + std::to_string(target + 1) + " of " +
                  std::to_string(profiles_.activeProfile().grids.size()));
    // Home for the new grid, and both grids beside it when the device holds them.
    screen_.refreshScreen({}, ScreenRefresh::gridSlots);
}

}  // namespace tarn
