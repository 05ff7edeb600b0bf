/*
 * Builds the tab once, then redraws it from the switcher and the profile store through a single
 * refresh. A user's choice goes straight to one of those two, and their change signals lead back
 * to refresh, so the widgets hold no state that could drift. Refresh blocks the widgets' signals
 * while it sets them; otherwise showing a value could count as choosing it.
 */
#include "app/auto_switch_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "macros/profile_auto_switcher.h"
#include "macros/profile_store.h"
#include "platform/linux/qt_text.h"
#include "views/pane_kit.h"

namespace tarn {

AutoSwitchSettings::AutoSwitchSettings(ProfileStore& profiles, ProfileAutoSwitcher& switcher,
                                       QWidget* parent)
    : QWidget(parent), profiles_(profiles), switcher_(switcher) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* section = new FormSection({}, this);
    toggle_ = new QCheckBox(QStringLiteral("Switch profiles with the app in front"), this);
    connect(toggle_, &QCheckBox::toggled, this, [this](bool on) { switcher_.setPaused(!on); });
    section->addRow(toggle_);
    picker_ = new QComboBox(this);
    // QComboBox emits activated only for a user's choice, not when code sets the index.
    connect(picker_, &QComboBox::activated, this, [this](int index) { choose(index); });
    section->addRow(QStringLiteral("For all other apps"), picker_);
    if (!switcher_.canSeeFrontApp()) {
        sessionWarning_ = new WarningLine(this);
        sessionWarning_->setMessage(QStringLiteral(
            "This session does not let Tarn see which app is in front, so profiles do not "
            "switch with it."));
        section->addRow(sessionWarning_);
    }
    section->setFooter(QStringLiteral(
        "Link apps to a profile with the Auto-Switch button in Macros. Turning this off is the "
        "same as Pause Auto-Switching in the Device menu."));
    layout->addWidget(section);
    layout->addStretch(1);

    auto follow = [this] { refresh(); };
    connections_.push_back(switcher_.onPauseChange.connect(follow));
    connections_.push_back(profiles_.onAnyChange.connect(follow));
    refresh();
}

AutoSwitchSettings::~AutoSwitchSettings() = default;

void AutoSwitchSettings::refresh() {
    const bool paused = switcher_.isPaused();
    // The box means the opposite of paused, so equal values are the case that needs correcting.
    if (toggle_->isChecked() == paused) {
        const QSignalBlocker blocker(toggle_);
        toggle_->setChecked(!paused);
    }
    picker_->setEnabled(!paused);

    const ProfileStore& store = profiles_;
    std::vector<std::pair<std::string, std::string>> listed;
    listed.reserve(store.profiles().size());
    for (const MacroProfile& profile : store.profiles())
        listed.emplace_back(profile.id.uuidString(),
                            profile.name.empty() ? std::string("Untitled") : profile.name);
    // Clearing and filling the picker moves its current index, so its signals stay blocked to the
    // end of the function.
    const QSignalBlocker blocker(picker_);
    // The count covers the first run without profiles, when both lists are empty but the fixed
    // entries are still to be added.
    if (listed != listed_ || picker_->count() == 0) {
        listed_ = std::move(listed);
        picker_->clear();
        picker_->addItem(QStringLiteral("Keep the Current Profile"));
        picker_->insertSeparator(1);
        for (const auto& [id, title] : listed_) picker_->addItem(qs(title), qs(id));
    }
    // Index 0 stands for no fallback, and also for a fallback whose id is not in the list.
    // Profiles begin at 2, after the separator, so the second profile is found at 3.
    int selected = 0;
    if (const auto& fallback = store.fallbackID()) {
        const int found = picker_->findData(qs(fallback->uuidString()));
        if (found >= 0) selected = found;
    }
    picker_->setCurrentIndex(selected);
}

void AutoSwitchSettings::choose(int index) {
    std::optional<UUID> id;
    // Index 0 leaves id empty, which clears the fallback.
    if (index > 0) {
        id = UUID::fromString(picker_->itemData(index).toString().toStdString());
        // The separator carries no id and cannot be chosen.
        if (!id) return;
    }
    profiles_.setFallbackProfile(id);
    // A choice the store did not take shows the store's own again.
    refresh();
}

}  // namespace tarn
