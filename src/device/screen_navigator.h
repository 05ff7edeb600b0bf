#pragma once
// Which page the device shows on the user's behalf: the catalogue offered in
// menus, the swipe order, titles, and the operations that change the active
// screen (show, showHome, dismissScreensaver and, once per connection,
// showInitialScreen). Each change ends in a redraw. A request that is not
// allowed (the same screen, the computer locked with the screensaver on lock, a
// custom screen that is missing or unapproved) is ignored without a word.
// Main thread only; a collaborator of the device manager over its state.
#include <string>
#include <vector>

#include "base/scheduler.h"
#include "base/settings.h"
#include "device/device_feature.h"
#include "device/device_state.h"
#include "device/screen_refresh.h"
#include "device/screensaver_watch.h"
#include "pages/page_indicator.h"

namespace tarn {

class ScreenNavigator final : public DeviceFeature {
public:
    // A custom screen that needs no approval or whose approval is current.
    struct ApprovedScreen {
        std::string id;
        std::string title;
    };
    // What the navigator reads of the rest of the app.
    class Sources {
    public:
        // In the custom screen store's file order.
        virtual std::vector<ApprovedScreen> approvedScreens() const = 0;
        virtual bool inCall() const = 0;

    protected:
        ~Sources() = default;
    };

    // The stored start screen's key.
    static constexpr std::string_view initialScreenKey = "initialScreen";

    // Every change of the screen on show ends in a redraw through screen.
    ScreenNavigator(DeviceState& state, const Clock& clock, const Settings& settings,
                    const Sources& sources, ScreenRefresh& screen, ScreensaverWatch& screensaver)
        : state_(state),
          clock_(clock),
          settings_(settings),
          sources_(sources),
          screen_(screen),
          screensaver_(screensaver) {}

    // A screen a menu offers, under the title it shows.
    struct TitledScreen {
        DeviceScreen screen;
        std::string title;
        bool operator==(const TitledScreen&) const = default;
    };

    std::vector<DeviceScreen> screenChoices() const;
    std::vector<TitledScreen> titledScreenChoices() const;
    std::vector<DeviceScreen> screenOrder() const;
    std::string screenTitle(const DeviceScreen& screen) const;
    // The dots of a page in that swipe order; the device draws them while
    // the chrome is on.
    PageIndicator pageIndicator(const DeviceScreen& screen,
                                const std::vector<DeviceScreen>& order) const;
    // The dots of the page on show.
    PageIndicator pageIndicator() const {
        return pageIndicator(state_.activeScreen, screenOrder());
    }

    void show(const DeviceScreen& screen);
    // Redraws even when home is already on show.
    void showHome();
    void dismissScreensaver();
    // After a successful hello: the stored start screen when the order holds it
    // (letter case aside), else home; the screensaver instead while the computer is
    // locked with the screensaver on lock or when that is what is stored.
    void showInitialScreen();
    void linkUp() override { showInitialScreen(); }

private:
    bool lockedWithScreensaver() const { return screensaver_.lockedWithScreensaver(); }
    std::vector<std::string> approvedIDs() const;
    void stampInteraction();

    DeviceState& state_;
    const Clock& clock_;
    const Settings& settings_;
    const Sources& sources_;
    ScreenRefresh& screen_;
    ScreensaverWatch& screensaver_;
};

}  // namespace tarn
