/*
 * Offers an incoming touch to one claimant after another until one takes it. The lock comes first,
 * then the toast filter, then a running drag or call hold, and last the tracker, whose gesture
 * becomes a grid turn, a page change or a tap. Turns the device made by itself take a second path:
 * the paging state judges the report, outdated queued frames are dropped, and the app follows with
 * a refresh. Both paths share the tracker, which a followed turn clears so that the finger behind
 * it does not also tap.
 */
#include "device/touch_dispatcher.h"

#include "base/overloaded.h"
#include "pages/page_vocabulary.h"

namespace tarn {
namespace {

using Direction = LogEntry::Direction;

}  // namespace

void TouchDispatcher::handleTouch(const TouchPayload& touch) {
    // Nothing reacts while the computer is locked with the screensaver on lock,
    // not even to the release of a press that came while it was.
    if (screensaver_.lockedWithScreensaver()) {
        // A press or move under the lock still has its release to come, perhaps after unlocking,
        // and that one must do nothing. An up is the release itself, so the flag goes back to
        // false.
        touches_.suppressTouchUp = touch.phase != TouchPhase::up;
        touches_.touchStart.reset();
        return;
    }

    // Only pass lets the touch reach the page. A tap on the toast counts as an interaction, a
    // swallowed touch does not.
    switch (toasts_.filterTouch(touch)) {
        case ToastTouchFilter::Outcome::tap:
            stampInteraction();
            toasts_.dismiss();
            return;
        case ToastTouchFilter::Outcome::swallow:
            return;
        case ToastTouchFilter::Outcome::pass:
            break;
    }

    const TouchPoint at{touch.x, touch.y};
    const bool turnsGrids = page_.hasKeyGrids();
    switch (touch.phase) {
        case TouchPhase::cancel:
            // A cancelled touch must leave nothing pending, so the tracker, the drag and the call
            // hold are all cleared without acting.
            touches_.touchStart.reset();
            touches_.suppressTouchUp = false;
            nowPlaying_.cancelDrag();
            calls_.endCallHold();
            return;
        case TouchPhase::move:
            if (handleHeld(touch)) return;
            act(touches_.move(at, turnsGrids, state_.session.paging.isOn));
            return;
        case TouchPhase::up:
            if (handleHeld(touch)) return;
            act(touches_.release(at, turnsGrids, state_.session.paging.isOn));
            return;
        case TouchPhase::down:
            handleDown(touch);
            return;
    }
}

bool TouchDispatcher::handleHeld(const TouchPayload& touch) {
    // The drag is asked first; when it takes the touch, the call hold is not asked.
    return nowPlaying_.continueDrag(touch) || calls_.continueHold(touch);
}

void TouchDispatcher::handleDown(const TouchPayload& touch) {
    // Waking the screensaver notes the interaction too, at the same time.
    stampInteraction();
    switch (page_.press(touch)) {
        case PagePress::tracked:
            touches_.press({touch.x, touch.y});
            return;
        case PagePress::held:
            // The page follows this press itself, so an older start must not turn its release into
            // a tap.
            touches_.touchStart.reset();
            return;
        case PagePress::woke:
            // The touch that woke the device does nothing more: its release is swallowed instead
            // of tapping what is now on show.
            touches_.suppressTouchUp = true;
            return;
    }
}

void TouchDispatcher::act(const TouchTracker::Gesture& gesture) {
    // Each alternative of Gesture needs a handler here; a new one without a handler does not
    // compile.
    std::visit(Overloaded{
                   [](const TouchTracker::Nothing&) {},
                   [this](const TouchTracker::GridTurn& turn) { grids_.turnGrid(turn.step); },
                   [this](const TouchTracker::PageSwipe& swipe) {
                       const auto order = navigator_.screenOrder();
                       // A swipe without a target leaves the page as it is.
                       if (auto target = DeviceScreen::swipeTarget(
                               swipe.dx, swipe.dy, order, navigator_.fields().activeScreen))
                           navigator_.show(*target);
                   },
                   [this](const TouchTracker::Tap& tapped) { page_.tap(tapped.at); },
               },
               gesture);
}

void TouchDispatcher::handlePageTurn(const PageTurnPayload& turn) {
    DevicePaging& paging = state_.session.paging;
    if (!paging.isOn) return;
    const auto outcome = paging.applyTurn(turn, navigator_.fields().activeScreen,
                                          static_cast<int>(profiles_.activeProfile().currentGrid));
    if (std::holds_alternative<DevicePaging::Ignore>(outcome)) return;
    // This must follow applyTurn, since it compares queued frames with the generation the paging
    // state now holds, and come before the refreshes below queue new ones.
    dropStaleFrames();
    state_.onChange();

    if (auto* moved = std::get_if<DevicePaging::Moved>(&outcome)) {
        link_.log(Direction::system, "Swiped to " + navigator_.screenTitle(moved->screen));
        if (state_.session.pageRoot.hasToast) removeToastFrom(moved->kept);
        // With no start pending, the release of the swiping finger yields Nothing, so it cannot
        // tap the new page.
        touches_.touchStart.reset();
        touches_.suppressTouchUp = false;
        stampInteraction();
        navigator_.followTurn(moved->screen);
        screen_.refreshScreen({moved->refill}, {PageSlot::up, PageSlot::down});
    } else if (auto* grid = std::get_if<DevicePaging::MovedGrid>(&outcome)) {
        if (state_.session.pageRoot.hasToast) removeToastFrom(grid->kept);
        touches_.touchStart.reset();
        touches_.suppressTouchUp = false;
        stampInteraction();
        grids_.cancelHomeRefresh();
        profiles_.selectGrid(static_cast<size_t>(grid->grid));
        // The index counts from 0 and the log from 1: index 0 of three grids reads "Grid 1 of 3".
        link_.log(Direction::system, "Grid " + std::to_string(grid->grid + 1) + " of " +
                                         std::to_string(profiles_.activeProfile().grids.size()));
        screen_.refreshScreen({}, {grid->refill});
    } else {
        // Neither page nor grid moved, so the app keeps its place and refreshes the whole screen.
        link_.log(Direction::system, "Device paging: generation " + std::to_string(turn.gen) +
                                         "; sending the pages again");
        screen_.refreshScreen();
    }
}

void TouchDispatcher::dropStaleFrames() {
    const uint16_t generation = state_.session.paging.generation;
    link_.dropQueued([generation](const Frame& frame) {
        // True means drop. At generation 7, a patch of generation 6 for the up slot goes, while
        // one for the chrome slot stays whatever its generation.
        if (auto* patch = frame.get<PagePatchPayload>())
            return patch->slot != PageSlot::chrome && patch->gen != generation;
        if (auto* dots = frame.get<PageIndicatorPayload>()) return dots->gen != generation;
        if (auto* grids = frame.get<GridIndicatorPayload>()) return grids->gen != generation;
        if (auto* guard = frame.get<PageGuardPayload>()) return guard->gen != generation;
        return false;
    });
}

void TouchDispatcher::removeToastFrom(PageSlot slot) {
    // The patch carries the current generation, so dropStaleFrames spares it until the generation
    // changes again.
    link_.enqueue(
        {Frame{link_.takeSequence(),
               PagePatchPayload{
                   slot, state_.session.paging.generation, {PatchOp::remove(NodeId::toastRoot)}}}});
}

}  // namespace tarn
