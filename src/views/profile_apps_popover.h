#pragma once
// The popup of the profile apps button: the active profile's linked apps with
// their remove buttons, the "Add App" menu (the running apps to offer, built
// each time it opens, and "Choose…"), the fallback toggle with its note and,
// while auto-switching is paused, the row that resumes it. It keeps no copy
// of the store: it follows the store and the switcher as they change, and
// every action works on the profile active at that moment. Nothing inside
// closes it.
#include <QPointer>
#include <memory>
#include <vector>

#include "base/signal.h"
#include "views/pane_kit.h"

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tarn {

class AppChooser;
class ProfileAutoSwitcher;
class ProfileStore;
class RunningApps;

class ProfileAppsPopover : public AnchoredPopup {
public:
    static constexpr int kWidth = 320;

    ProfileAppsPopover(QWidget& anchor, Binding<bool> isOpen, ProfileStore& profiles,
                       ProfileAutoSwitcher& switcher, RunningApps& running, AppChooser& chooser);
    ~ProfileAppsPopover() override;

    // Shows the store's and the switcher's current values.
    void follow();
    // "Choose…": once control is back in the event loop, links the apps
    // chosen in the open panel to the profile that was active when it opened.
    void chooseApps();

    QLabel& headerText() const { return *header_; }
    // One remove button per linked app, in stored order.
    const std::vector<QPushButton*>& removeButtons() const { return removeButtons_; }
    QLabel& emptyText() const { return *empty_; }
    QToolButton& addAppButton() const { return *addApp_; }
    QMenu& addAppMenu() const { return *menu_; }
    QCheckBox& fallbackToggle() const { return *fallback_; }
    QLabel& fallbackNoteText() const { return *note_; }
    QWidget& pausedRow() const { return *paused_; }
    QPushButton& resumeButton() const { return *resume_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildMenu();
    void followLinkedApps();

    ProfileStore& profiles_;
    ProfileAutoSwitcher& switcher_;
    RunningApps& running_;
    AppChooser& chooser_;
    QLabel* header_;
    QVBoxLayout* linkedLayout_;
    QPointer<QWidget> linked_;
    std::vector<QPushButton*> removeButtons_;
    std::vector<std::string> shownLinks_;
    QLabel* empty_;
    QToolButton* addApp_;
    QMenu* menu_;
    QCheckBox* fallback_;
    QLabel* note_;
    QWidget* paused_;
    QPushButton* resume_;
    Connection storeChanged_;
    Connection switcherChanged_;
};

}  // namespace tarn
