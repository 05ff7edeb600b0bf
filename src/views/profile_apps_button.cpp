#include "views/profile_apps_button.h"

#include "device/device_manager.h"
#include "macros/profile_apps_rows.h"
#include "platform/linux/desktop_app_chooser.h"
#include "platform/linux/qt_text.h"
#include "platform/linux/x11_running_apps.h"
#include "views/profile_apps_popover.h"
#include "views/symbol_icons.h"

namespace tarn {

ProfileAppsButton::ProfileAppsButton(DeviceManager& manager, QWidget* parent)
    : ProfileAppsButton(manager, nullptr, nullptr, parent) {}

ProfileAppsButton::ProfileAppsButton(DeviceManager& manager, RunningApps& running,
                                     AppChooser& chooser, QWidget* parent)
    : ProfileAppsButton(manager, &running, &chooser, parent) {}

ProfileAppsButton::ProfileAppsButton(DeviceManager& manager, RunningApps* running,
                                     AppChooser* chooser, QWidget* parent)
    : QPushButton(parent), manager_(manager), running_(running), chooser_(chooser) {
    if (!running_) {
        ownRunning_ = std::make_unique<X11RunningApps>(manager_.autoSwitcher().ownAppID());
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
    storeChanged_ = manager_.profiles().onAnyChange.connect([this] { refresh(); });
    refresh();
}

ProfileAppsButton::~ProfileAppsButton() = default;

void ProfileAppsButton::refresh() {
    // An ampersand in an app's name is shown, not taken as a mnemonic.
    setText(menuText(profile_apps::summary(manager_.profiles())));
}

ProfileAppsPopover* ProfileAppsButton::popover() const {
    return popover_;
}

void ProfileAppsButton::setPresented(bool presented) {
    if (presented == isPresented_) return;
    isPresented_ = presented;
    if (presented) {
        popover_ = new ProfileAppsPopover(
            *this, {[this] { return isPresented_; }, [this](bool on) { setPresented(on); }},
            manager_, *running_, *chooser_);
        popover_->refresh();
        return;
    }
    if (popover_) {
        popover_->refresh();
        popover_->deleteLater();
        popover_ = nullptr;
    }
}

}  // namespace tarn
