/*
 * Keeps two screens in step: the one on show and the one to return to after the screensaver. The
 * user's operations refuse what is not allowed before touching either field, then write the
 * fields, emit onChange and redraw, in that order, so listeners and the redraw both see the
 * finished state. The features' operations stop after onChange. The computer's lock is asked for
 * at each user operation that could uncover a page, not stored here.
 */
#include "device/screen_navigator.h"

#include <algorithm>

#include "base/unicode.h"

namespace tarn {

std::vector<std::string> ScreenNavigator::approvedIDs() const {
    std::vector<std::string> ids;
    // The list is returned by value, so moving the IDs out of it does not touch the source.
    for (auto& screen : sources_.approvedScreens()) ids.push_back(std::move(screen.id));
    return ids;
}

void ScreenNavigator::stampInteraction() {
    screensaver_.noteInteraction(clock_.wallNow());
}

std::vector<DeviceScreen> ScreenNavigator::screenChoices() const {
    // The qualifier is needed because the member of the same name hides the free function.
    return tarn::screenChoices(approvedIDs());
}

std::vector<ScreenNavigator::TitledScreen> ScreenNavigator::titledScreenChoices() const {
    std::vector<TitledScreen> choices;
    for (DeviceScreen& screen : screenChoices()) {
        // Taken before the next line moves the screen away.
        std::string title = screenTitle(screen);
        choices.push_back({std::move(screen), std::move(title)});
    }
    return choices;
}

std::vector<DeviceScreen> ScreenNavigator::screenOrder() const {
    return tarn::screenOrder(sources_.inCall(), approvedIDs());
}

std::string ScreenNavigator::screenTitle(const DeviceScreen& screen) const {
    if (screen.isCustom()) {
        // A custom screen that is not in the approved list falls through to its title without a
        // stored name.
        for (const auto& approved : sources_.approvedScreens())
            if (approved.id == screen.customID()) return screen.title(approved.title);
    }
    return screen.title();
}

PageIndicator ScreenNavigator::pageIndicator(const DeviceScreen& screen,
                                             const std::vector<DeviceScreen>& order) const {
    std::optional<int> active;
    // Stays empty when the screen is not in the order, so no dot is marked as active.
    if (auto index = indexOfScreen(screen, order)) active = static_cast<int>(*index);
    return {static_cast<int>(order.size()), active, state_.session.chrome.isOn};
}

void ScreenNavigator::show(const DeviceScreen& screen) {
    if (screen == fields_.activeScreen || lockedWithScreensaver()) return;
    // Showing the screensaver leaves the return screen as it is and does not count as an
    // interaction.
    if (screen != DeviceScreen::screensaver()) {
        if (screen.isCustom()) {
            const auto ids = approvedIDs();
            if (std::find(ids.begin(), ids.end(), screen.customID()) == ids.end()) return;
        }
        fields_.lastInteractiveScreen = screen;
        stampInteraction();
    }
    fields_.activeScreen = screen;
    onChange();
    screen_.refreshScreen();
}

void ScreenNavigator::showHome() {
    fields_.lastInteractiveScreen = DeviceScreen::home();
    // While locked, the page on show stays and only the return screen changes, so home appears
    // once the screensaver can be dismissed.
    if (!lockedWithScreensaver()) fields_.activeScreen = DeviceScreen::home();
    stampInteraction();
    onChange();
    screen_.refreshScreen();
}

void ScreenNavigator::dismissScreensaver() {
    if (fields_.activeScreen != DeviceScreen::screensaver() || lockedWithScreensaver()) return;
    fields_.activeScreen = fields_.lastInteractiveScreen;
    stampInteraction();
    onChange();
    screen_.refreshScreen();
}

void ScreenNavigator::showInitialScreen() {
    const auto stored = settings_.string(initialScreenKey).value;
    DeviceScreen screen = DeviceScreen::home();
    if (stored) {
        // Matched against the present order, so a stored screen that has since dropped out of it
        // gives home.
        const auto order = screenOrder();
        if (auto match = screenWithKey(*stored, order)) screen = *match;
    }
    fields_.activeScreen = screen;
    fields_.lastInteractiveScreen = screen;
    stampInteraction();
    // Comes after both fields are set, so the screensaver covers the start screen: if the computer
    // is locked, dismissing it later leads to the stored page.
    if (lockedWithScreensaver() ||
        (stored && unicode::equalsIgnoringCase(*stored, DeviceScreen::screensaver().key())))
        fields_.activeScreen = DeviceScreen::screensaver();
    onChange();
    screen_.refreshScreen();
}

void ScreenNavigator::startScreensaver() {
    // Without this test a second start would record the screensaver as its own return screen, and
    // dismissing it would lead nowhere.
    if (fields_.activeScreen != DeviceScreen::screensaver()) {
        fields_.lastInteractiveScreen = fields_.activeScreen;
        fields_.activeScreen = DeviceScreen::screensaver();
        onChange();
    }
    screen_.refreshScreen();
}

// The device has already turned, so neither approval nor the lock is checked and the signal is
// emitted even for the same screen.
void ScreenNavigator::followTurn(const DeviceScreen& screen) {
    fields_.lastInteractiveScreen = screen;
    fields_.activeScreen = screen;
    onChange();
}

DeviceScreen ScreenNavigator::enterCall() {
    // Worked out before the fields are overwritten. If the call page is already on show, the
    // answer is the call page itself, so a caller that keeps the first answer must not replace it
    // with a second.
    DeviceScreen covered = fields_.activeScreen == DeviceScreen::screensaver()
                               ? fields_.lastInteractiveScreen
                               : fields_.activeScreen;
    const Fields before = fields_;
    // Both fields are set, so a screensaver started during the call returns to the call page.
    fields_ = {DeviceScreen::call(), DeviceScreen::call()};
    if (fields_ != before) onChange();
    return covered;
}

void ScreenNavigator::leaveCall(const DeviceScreen& back) {
    if (fields_.activeScreen == DeviceScreen::call()) {
        fields_.activeScreen = back;
        fields_.lastInteractiveScreen = back;
    } else if (fields_.lastInteractiveScreen == DeviceScreen::call()) {
        // The screensaver stays up and only what lies under it changes. If the call page is in
        // neither field, the user has moved on and nothing is emitted.
        fields_.lastInteractiveScreen = back;
    } else {
        return;
    }
    onChange();
}

void ScreenNavigator::settle(const DeviceScreen& callReturn) {
    const Fields before = fields_;
    DeviceScreen& active = fields_.activeScreen;
    if (active == DeviceScreen::call() && !sources_.inCall()) {
        active = callReturn;
        if (fields_.lastInteractiveScreen == DeviceScreen::call())
            fields_.lastInteractiveScreen = active;
    }
    // Must follow the call step: callReturn may itself be a custom screen that has lost its
    // approval, and active refers to the field just changed.
    if (active.isCustom() && !sources_.isApproved(active.customID())) {
        active = DeviceScreen::home();
        fields_.lastInteractiveScreen = DeviceScreen::home();
    }
    // Compared with the starting state, so both steps together emit at most one signal.
    if (fields_ != before) onChange();
}

// Leaves the active screen alone, even if it is the one that is gone; settle replaces that before
// the next whole page is drawn.
void ScreenNavigator::customScreensChanged() {
    const DeviceScreen& last = fields_.lastInteractiveScreen;
    if (last.isCustom() && !sources_.isApproved(last.customID())) {
        fields_.lastInteractiveScreen = DeviceScreen::home();
        onChange();
    }
}

}  // namespace tarn
