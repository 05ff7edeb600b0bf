#include "device/screen_navigator.h"

#include <algorithm>

#include "base/unicode.h"

namespace tarn {

std::vector<std::string> ScreenNavigator::approvedIDs() const {
    std::vector<std::string> ids;
    for (auto& screen : sources_.approvedScreens()) ids.push_back(std::move(screen.id));
    return ids;
}

void ScreenNavigator::stampInteraction() {
    screensaver_.noteInteraction(clock_.wallNow());
}

std::vector<DeviceScreen> ScreenNavigator::screenChoices() const {
    return tarn::screenChoices(approvedIDs());
}

std::vector<ScreenNavigator::TitledScreen> ScreenNavigator::titledScreenChoices() const {
    std::vector<TitledScreen> choices;
    for (DeviceScreen& screen : screenChoices()) {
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
        for (const auto& approved : sources_.approvedScreens())
            if (approved.id == screen.customID()) return screen.title(approved.title);
    }
    return screen.title();
}

PageIndicator ScreenNavigator::pageIndicator(const DeviceScreen& screen,
                                             const std::vector<DeviceScreen>& order) const {
    std::optional<int> active;
    if (auto index = indexOfScreen(screen, order)) active = static_cast<int>(*index);
    return {static_cast<int>(order.size()), active, state_.chrome.isOn};
}

void ScreenNavigator::show(const DeviceScreen& screen) {
    if (screen == state_.activeScreen || lockedWithScreensaver()) return;
    if (screen != DeviceScreen::screensaver()) {
        if (screen.isCustom()) {
            const auto ids = approvedIDs();
            if (std::find(ids.begin(), ids.end(), screen.customID()) == ids.end()) return;
        }
        state_.lastInteractiveScreen = screen;
        stampInteraction();
    }
    state_.activeScreen = screen;
    state_.onChange();
    screen_.refreshScreen();
}

void ScreenNavigator::showHome() {
    state_.lastInteractiveScreen = DeviceScreen::home();
    if (!lockedWithScreensaver()) state_.activeScreen = DeviceScreen::home();
    stampInteraction();
    state_.onChange();
    screen_.refreshScreen();
}

void ScreenNavigator::dismissScreensaver() {
    if (state_.activeScreen != DeviceScreen::screensaver() || lockedWithScreensaver()) return;
    state_.activeScreen = state_.lastInteractiveScreen;
    stampInteraction();
    state_.onChange();
    screen_.refreshScreen();
}

void ScreenNavigator::showInitialScreen() {
    const auto stored = settings_.string(initialScreenKey).value;
    DeviceScreen screen = DeviceScreen::home();
    if (stored) {
        const auto order = screenOrder();
        if (auto match = screenWithKey(*stored, order)) screen = *match;
    }
    state_.activeScreen = screen;
    state_.lastInteractiveScreen = screen;
    stampInteraction();
    if (lockedWithScreensaver() ||
        (stored && unicode::equalsIgnoringCase(*stored, DeviceScreen::screensaver().key())))
        state_.activeScreen = DeviceScreen::screensaver();
    state_.onChange();
    screen_.refreshScreen();
}

}  // namespace tarn
