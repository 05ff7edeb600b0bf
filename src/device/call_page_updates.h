#pragma once
// The call page while a Teams call runs: entered when the call starts (unless
// the lock screensaver holds the device) and left for the screen it replaced
// when it ends, the call time in its header, its reaction icons and reactions
// tray, the lit state of the Teams keys on home, and the call controls a
// touch holds there or on a Teams key of home. It keeps its fields and the
// hold of a control, and tells of changes to each. A hello decides whether the
// device has reactions. The page composer draws the page through it. Main
// thread only.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/lifetime.h"
#include "base/scheduler.h"
#include "device/call_touches.h"
#include "device/device_feature.h"
#include "device/device_link.h"
#include "device/device_state.h"
#include "device/page_images.h"
#include "device/screen_navigator.h"
#include "device/screen_refresh.h"
#include "device/screensaver_watch.h"
#include "macros/profile_store.h"
#include "media/teams_call.h"
#include "pages/page_indicator.h"

namespace tarn {

class BackgroundExecutor;

class CallPageUpdates final : public DeviceFeature, public CallTouches {
public:
    static constexpr std::string_view kReactionsMinimumFirmware = "0.6.1";

    // The call as the last change left it; the screen to return to when a
    // Teams call ends; the task that keeps the call time on the page current
    // and the time the page shows; whether the reaction tray is open, and the
    // task that closes it. Reactions need firmware 0.6.1 and the key grids;
    // their icons are sent once per hello.
    struct Fields {
        TeamsCallState lastTeamsState;
        std::optional<DeviceScreen> callReturnScreen;
        TaskHandle callTimerTask;
        std::string callTimeShown;
        bool reactionsOpen = false;
        TaskHandle reactionsCloseTask;
        bool callReactions = false;
        bool reactionIconsSent = false;
    };

    // Reactions are pressed in Teams on the executor; none: on the main thread.
    CallPageUpdates(const DeviceState& state, Scheduler& scheduler, DeviceLink& link,
                    TeamsCall& teams, ProfileStore& profiles, PageImages& images,
                    ScreenNavigator& navigator, ScreenRefresh& screen,
                    ScreensaverWatch& screensaver, BackgroundExecutor* executor)
        : state_(state),
          scheduler_(scheduler),
          link_(link),
          teams_(teams),
          profiles_(profiles),
          images_(images),
          navigator_(navigator),
          screen_(screen),
          screensaver_(screensaver),
          executor_(executor) {}
    CallPageUpdates(const CallPageUpdates&) = delete;
    CallPageUpdates& operator=(const CallPageUpdates&) = delete;

    // Emitted when the tray opens or closes, the call ends and a device says
    // hello.
    Signal<> onChange;
    const Fields& fields() const { return fields_; }
    // Tests arrange the fields directly.
    Fields& fields() { return fields_; }

    void hello(const HelloPayload& hello) override;

    // The call changed: its start or end, else its controls on the page (or
    // the held page) and the Teams keys.
    void teamsCallChanged();
    void callStarted();
    void callEnded();

    // The page's operations for the page refresh; a page put on show (not
    // held) opens with the tray closed and notes the call time it shows.
    std::vector<std::vector<PatchOp>> page(const std::string& clockText,
                                           const PageIndicator& indicator, WallTime now, bool held);
    // The five reaction icons, once per link while reactions are available;
    // an emoji that cannot be drawn is left out until the next link.
    void sendReactionIcons();
    // Patches the call time in the header 20 ms after each whole second of
    // the call, for as long as the call page is on show.
    void startCallTimer();
    // Opens or closes the reactions tray; an open tray closes by itself after 6 s.
    void setReactionsOpen(bool open);
    // The control of the call page under a point, with the tray as it is.
    std::optional<ScreenBuilder::CallControl> controlAt(uint16_t x, uint16_t y) const override;

    // The lit state of the Teams keys on home, or home held again when it is
    // not on show.
    void refreshTeamsKeys();
    bool teamsKeyLit(TeamsControl control) const;

    // The call control held by the current touch and the home key it began
    // on; the push-to-talk timer or the hold in progress; whether the
    // microphone is open as push-to-talk, or was unmuted by this touch going
    // down; the hold that acts once complete (camera on or leave), and the lit
    // state last sent for the home key under the touch.
    struct Hold {
        std::optional<ScreenBuilder::CallControl> control;
        std::optional<int> homeKey;
        TaskHandle task;
        bool pushToTalk = false;
        bool unmutedOnPress = false;
        std::optional<ScreenBuilder::HeldControl> held;
        std::optional<bool> keyLit;
    };
    const Hold& hold() const { return hold_; }
    // Emitted when a touch starts or stops holding a control.
    Signal<> onHoldChange;

    // The touch going down on a control, its later moves and release, and its
    // end (a cancelled touch or the call ending), which mutes again a
    // microphone the touch unmuted. The first keeps the home key of the
    // touch before.
    void beginCallHold(const ScreenBuilder::CallControl& control);
    void beginCallHold(const ScreenBuilder::CallControl& control,
                       std::optional<int> homeKey) override {
        hold_.homeKey = homeKey;
        beginCallHold(control);
    }
    bool continueHold(const TouchPayload& touch) override {
        if (!hold_.control) return false;
        handleCallButton(*hold_.control, touch);
        return true;
    }
    void handleCallButton(const ScreenBuilder::CallControl& control, const TouchPayload& touch);
    void endCallHold() override;
    // The hold of a control that acts once held for length: its progress is
    // shown at once and every 80 ms, and the action runs when it is complete.
    void startHold(ScreenBuilder::HeldControl held, Duration length, std::function<void()> action);
    void showHoldProgress(ScreenBuilder::HeldControl held, double fraction);

private:
    // One call timer step after the delay, then the next.
    void scheduleCallTime();
    // Presses the reaction in Teams off the main thread; the outcome is not waited for.
    void sendReaction(TeamsReaction reaction);
    void log(std::string text) { link_.log(LogEntry::Direction::system, std::move(text)); }

    const DeviceState& state_;
    Scheduler& scheduler_;
    DeviceLink& link_;
    TeamsCall& teams_;
    ProfileStore& profiles_;
    PageImages& images_;
    ScreenNavigator& navigator_;
    ScreenRefresh& screen_;
    ScreensaverWatch& screensaver_;
    BackgroundExecutor* executor_;
    Fields fields_;
    Hold hold_;
    LifetimeGuard guard_;
};

}  // namespace tarn
