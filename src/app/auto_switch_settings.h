#pragma once
// The settings window's Auto-Switching tab: "Switch profiles with the app in
// front", on while the switcher is not paused, and the picker "For all other
// apps" of the fallback profile ("Keep the Current Profile" for none, then
// each profile, "Untitled" when unnamed, carrying its id as item data),
// disabled while paused; where the session hides the app in front, a warning
// says so. It keeps nothing of its own: both follow the
// switcher and the profile store whoever changes them. Main thread.
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

#include "base/signal.h"

class QCheckBox;
class QComboBox;

namespace tarn {

class ProfileAutoSwitcher;
class ProfileStore;
class WarningLine;

class AutoSwitchSettings : public QWidget {
public:
    AutoSwitchSettings(ProfileStore& profiles, ProfileAutoSwitcher& switcher,
                       QWidget* parent = nullptr);
    ~AutoSwitchSettings() override;

    QCheckBox& switchToggle() const { return *toggle_; }
    QComboBox& fallbackPicker() const { return *picker_; }
    // Only where the session hides the app in front.
    WarningLine* sessionWarning() const { return sessionWarning_; }

private:
    void refresh();
    void choose(int index);

    ProfileStore& profiles_;
    ProfileAutoSwitcher& switcher_;
    QCheckBox* toggle_ = nullptr;
    QComboBox* picker_ = nullptr;
    WarningLine* sessionWarning_ = nullptr;
    // The profiles listed, as (id, title).
    std::vector<std::pair<std::string, std::string>> listed_;
    std::vector<Connection> connections_;
};

}  // namespace tarn
