/*
 * Keeps the button's title in step with the profile store and controls the life of its popup. A
 * click and the popup's own binding both go through setPresented(), which creates or discards the
 * popup and keeps isPresented_ in agreement with it.
 */
#include "views/profile_apps_button.h"

#include "macros/profile_apps_rows.h"
#include "macros/profile_auto_switcher.h"
#include "macros/profile_store.h"
#include "platform/linux/desktop_app_chooser.h"
#include "platform/linux/qt_text.h"
#include "platform/linux/x11_running_apps.h"
#include "views/profile_apps_popover.h"
#include "views/symbol_icons.h"

namespace tarn {

ProfileAppsButton::ProfileAppsButton(ProfileStore& profiles, ProfileAutoSwitcher& switcher,
                                     QWidget* parent)
    : ProfileAppsButton(profiles, switcher, nullptr, nullptr, parent) {}

ProfileAppsButton::ProfileAppsButton(ProfileStore& profiles, ProfileAutoSwitcher& switcher,
                                     RunningApps& running, AppChooser& chooser, QWidget* parent)
    : ProfileAppsButton(profiles, switcher, &running, &chooser, parent) {}

ProfileAppsButton::ProfileAppsButton(ProfileStore& profiles, ProfileAutoSwitcher& switcher,
                                     RunningApps* running, AppChooser* chooser, QWidget* parent)
    : QPushButton(parent),
      profiles_(profiles),
      switcher_(switcher),
      running_(running),
      chooser_(chooser) {
    // Only what the caller left out is created and owned here. Objects passed in are merely
    // pointed to, so they must outlive the button.
    if (!running_) {
        ownRunning_ = std::make_unique<X11RunningApps>(switcher_.ownAppID());
        running_ = ownRunning_.get();
    }
    if (!chooser_) {
        ownChooser_ = std::make_unique<DesktopAppChooser>(this);
        chooser_ = ownChooser_.get();
    }
    setIcon(symbolIcon("macwindow.on.rectangle"));
    setToolTip(tr(kToolTip));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QPushButton::clicked, this, [this] { setPresented(true); });
    storeChanged_ = profiles_.onAnyChange.connect([this] { refresh(); });
    refresh();
}

// Defined here, where the types held by the unique_ptr members are complete.
ProfileAppsButton::~ProfileAppsButton() = default;

void ProfileAppsButton::refresh() {
    // An ampersand in an app's name is shown, not taken as a mnemonic.
    setText(menuText(profile_apps::summary(profiles_)));
}

ProfileAppsPopover* ProfileAppsButton::popover() const {
    return popover_;
}

void ProfileAppsButton::setPresented(bool presented) {
    // Repeated calls with the same value stop here, so the popup reporting its closing again does
    // no further work.
    if (presented == isPresented_) return;
    // Changed before the popup is created or refreshed, because the popup reads this value through
    // its binding.
    isPresented_ = presented;
    if (presented) {
        popover_ = new ProfileAppsPopover(
            *this, {[this] { return isPresented_; }, [this](bool on) { setPresented(on); }},
            profiles_, switcher_, *running_, *chooser_);
        popover_->refresh();
        return;
    }
    if (popover_) {
        popover_->refresh();
        // The call may come from the popup's own code through the binding, so deletion waits for
        // the event loop instead of destroying an object that is still running.
        popover_->deleteLater();
        popover_ = nullptr;
    }
}

}  // namespace tarn
