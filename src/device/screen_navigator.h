#pragma once
// Which page the device shows on the user's behalf: the catalogue offered in
// menus, the swipe order, titles, and the page on show with the one the
// screensaver returns to, which it alone writes and tells of. The user's
// operations (show, showHome, dismissScreensaver and, once per connection,
// showInitialScreen, startScreensaver) end in a redraw. A request that is not
// allowed (the same screen, the computer locked with the screensaver on lock, a
// custom screen that is missing or unapproved) is ignored without a word. The
// features' operations (a page turned on the device, the call page, the
// screen put right before a page is drawn, a custom screen gone) leave the
// redraw to their caller. Main thread only.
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
        // The custom screen is in the store and approved.
        virtual bool isApproved(const std::string& id) const = 0;

    protected:
        ~Sources() = default;
    };

    // The stored start screen's key.
    static constexpr std::string_view initialScreenKey = "initialScreen";

    // The page the device shows (or is about to), and the one the screensaver
    // returns to.
    struct Fields {
        DeviceScreen activeScreen = DeviceScreen::home();
        DeviceScreen lastInteractiveScreen = DeviceScreen::home();
        bool operator==(const Fields&) const = default;
    };

    // The user's changes of the screen on show end in a redraw through screen.
    ScreenNavigator(const DeviceState& state, const Clock& clock, const Settings& settings,
                    const Sources& sources, ScreenRefresh& screen, ScreensaverWatch& screensaver)
        : state_(state),
          clock_(clock),
          settings_(settings),
          sources_(sources),
          screen_(screen),
          screensaver_(screensaver) {}

    ScreenNavigator(const ScreenNavigator&) = delete;
    ScreenNavigator& operator=(const ScreenNavigator&) = delete;

    // Emitted once per change of the fields.
    Signal<> onChange;
    const Fields& fields() const { return fields_; }
    // Tests arrange the fields directly.
    Fields& fields() { return fields_; }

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
        return pageIndicator(fields_.activeScreen, screenOrder());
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
    // The screensaver over the page on show, which it returns to; redrawn
    // even when it is up already.
    void startScreensaver();

    // The page a device paging by itself turned to.
    void followTurn(const DeviceScreen& screen);
    // The call page on show; answers the page it covers (under the
    // screensaver, the one the screensaver covers).
    DeviceScreen enterCall();
    // The call page, on show or under the screensaver, gives way to back.
    void leaveCall(const DeviceScreen& back);
    // Before a whole page is drawn: the call page without a call gives way to
    // callReturn, a custom screen that is gone or unapproved to home.
    void settle(const DeviceScreen& callReturn);
    // The custom screens changed: one the screensaver would return to that is
    // gone or unapproved gives way to home.
    void customScreensChanged();

private:
    bool lockedWithScreensaver() const { return screensaver_.lockedWithScreensaver(); }
    std::vector<std::string> approvedIDs() const;
    void stampInteraction();

    const DeviceState& state_;
    const Clock& clock_;
    const Settings& settings_;
    const Sources& sources_;
    ScreenRefresh& screen_;
    ScreensaverWatch& screensaver_;
    Fields fields_;
};

}  // namespace tarn
