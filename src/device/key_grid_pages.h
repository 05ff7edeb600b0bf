#pragma once
// The home page's key grid as the page composer draws it: the active
// profile's grid with the live state only the device side knows (Teams keys
// lit from the call, app icons only for installed apps, the image group of
// the grid's bitmaps), operation groups cut into numbered patch frames, and
// the move to a neighbouring grid. Main thread only; a collaborator of the device
// manager over its state.
#include <array>
#include <string>
#include <vector>

#include "base/scheduler.h"
#include "device/device_link.h"
#include "device/device_state.h"
#include "device/screen_refresh.h"
#include "device/screensaver_watch.h"
#include "macros/profile_store.h"
#include "media/teams_call.h"
#include "pages/home_grid.h"
#include "platform/workspace.h"

namespace tarn {

class KeyGridPages {
public:
    // Groups of more operations than this are cut into batches.
    static constexpr size_t maxOpsPerGroupFrame = 64;

    // The workspace finds the apps whose icons keys show (none: no app is
    // installed); screen redraws home for a new grid.
    KeyGridPages(DeviceState& state, DeviceLink& link, const Clock& clock, ProfileStore& profiles,
                 const TeamsCall& teams, Workspace* workspace, ScreenRefresh& screen,
                 ScreensaverWatch& screensaver)
        : state_(state),
          link_(link),
          clock_(clock),
          profiles_(profiles),
          teams_(teams),
          workspace_(workspace),
          screen_(screen),
          screensaver_(screensaver) {}

    // One patch frame per group of at most 64 operations, larger groups cut
    // by the batch rule; empty batches give no frame. Frames are numbered
    // from the link's counter in order.
    std::vector<Frame> makePatchFrames(const std::vector<std::vector<PatchOp>>& groups);
    // The home page for that grid of the active profile (clamped into range),
    // as the builder's three groups.
    std::array<std::vector<PatchOp>, 3> homeGridPatches(int grid, const std::string& clockText,
                                                        const PageIndicator& indicator) const;
    // The active profile's current grid plus step, when there is one; a step
    // past either end is ignored without a word.
    void turnGrid(int step);

    // 0 unless the device holds the neighbouring grids, else the grid modulo
    // 3, so a grid and the two beside it never share an image.
    int imageGroup(int grid) const;
    // The key as the page shows it: its app's icon only while the app is
    // installed, else it falls back to its emoji, glyph or label. The page,
    // the key images and the key's highlight all follow this one answer.
    MacroButton shownButton(MacroButton button) const;
    // The key as the home page shows it.
    static HomeKey homeKey(const MacroButton& button);
    // Whether a Teams key is lit by the call state.
    static bool teamsKeyLit(TeamsControl control, const TeamsCall::State& call);

    // The debounced home redraw after a profile change, replacing the one
    // pending; a turn to another grid, which draws home anyway, drops it.
    void setHomeRefresh(TaskHandle task) { homeRefresh_ = std::move(task); }
    void cancelHomeRefresh() { homeRefresh_.cancel(); }

private:
    DeviceState& state_;
    DeviceLink& link_;
    const Clock& clock_;
    ProfileStore& profiles_;
    const TeamsCall& teams_;
    Workspace* workspace_;
    ScreenRefresh& screen_;
    ScreensaverWatch& screensaver_;
    TaskHandle homeRefresh_;
};

}  // namespace tarn
