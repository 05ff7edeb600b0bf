#pragma once
// The profile bar's button for the apps that switch the device to the active
// profile: titled with their summary, it opens a ProfileAppsPopover under
// itself while isPresented is set; closing the popup any way clears it.
#include <QPointer>
#include <QPushButton>
#include <memory>

#include "base/signal.h"

namespace tarn {

class AppChooser;
class ProfileAppsPopover;
class ProfileAutoSwitcher;
class ProfileStore;
class RunningApps;

class ProfileAppsButton : public QPushButton {
public:
    static constexpr const char* kToolTip = "Choose the apps that switch Tarn to this profile";

    // Offers the X11 desktop's running apps and chooses apps in the desktop's file dialog.
    ProfileAppsButton(ProfileStore& profiles, ProfileAutoSwitcher& switcher,
                      QWidget* parent = nullptr);
    ProfileAppsButton(ProfileStore& profiles, ProfileAutoSwitcher& switcher, RunningApps& running,
                      AppChooser& chooser, QWidget* parent = nullptr);
    ~ProfileAppsButton() override;

    bool isPresented() const { return isPresented_; }
    void setPresented(bool presented);
    // The open popup; null while closed.
    ProfileAppsPopover* popover() const;

private:
    ProfileAppsButton(ProfileStore& profiles, ProfileAutoSwitcher& switcher, RunningApps* running,
                      AppChooser* chooser, QWidget* parent);
    void refresh();

    ProfileStore& profiles_;
    ProfileAutoSwitcher& switcher_;
    std::unique_ptr<RunningApps> ownRunning_;
    std::unique_ptr<AppChooser> ownChooser_;
    RunningApps* running_;
    AppChooser* chooser_;
    bool isPresented_ = false;
    QPointer<ProfileAppsPopover> popover_;
    Connection storeChanged_;
};

}  // namespace tarn
