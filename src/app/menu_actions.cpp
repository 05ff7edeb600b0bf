/*
 * Makes menu actions that pass a click on to a model and take their check mark or enabled state
 * back from it. The classes read the model once when built and again on its change signal, while
 * the toggle for one choice among several keeps its own mark and runs a callback.
 */
#include "app/menu_actions.h"

#include <QSignalBlocker>

#include "app/app_updater.h"
#include "device/device_manager.h"
#include "macros/profile_auto_switcher.h"

namespace tarn {

QAction* makeChoiceToggle(const QString& title, bool on, std::function<void()> choose,
                          QObject* parent) {
    auto* action = new QAction(title, parent);
    action->setCheckable(true);
    action->setChecked(on);
    QObject::connect(action, &QAction::triggered, action,
                     [action, choose = std::move(choose)](bool checked) {
                         // Qt has already flipped the mark when triggered arrives, so checked is
                         // the new state: clicking an unmarked entry gives true and chooses,
                         // clicking the marked one gives false and the mark is put back below.
                         if (checked) {
                             choose();
                             return;
                         }
                         const QSignalBlocker blocker(action);
                         action->setChecked(true);
                     });
    return action;
}

PauseAutoSwitchingToggle::PauseAutoSwitchingToggle(ProfileAutoSwitcher& switcher, QObject* parent)
    : QAction(QStringLiteral("Pause Auto-Switching"), parent) {
    setCheckable(true);
    setChecked(switcher.isPaused());
    connect(this, &QAction::triggered, this,
            [&switcher](bool checked) { switcher.setPaused(checked); });
    changed_ = switcher.onPauseChange.connect([this, &switcher] {
        // setChecked does not emit triggered, so this cannot call setPaused again; the blocker
        // also keeps toggled from being emitted.
        const QSignalBlocker blocker(this);
        setChecked(switcher.isPaused());
    });
}

FlipDisplayToggle::FlipDisplayToggle(DeviceManager& manager, QObject* parent)
    : QAction(QStringLiteral("Flip Display"), parent) {
    setCheckable(true);
    setChecked(manager.isDisplayFlipped());
    connect(this, &QAction::triggered, this,
            [&manager](bool checked) { manager.setDisplayFlipped(checked); });
    changed_ = manager.display().onChange.connect([this, &manager] {
        const QSignalBlocker blocker(this);
        setChecked(manager.isDisplayFlipped());
    });
}

CheckForUpdatesButton::CheckForUpdatesButton(AppUpdater& updater, QObject* parent)
    : QAction(QStringLiteral("Check for Updates\u2026"), parent) {
    setEnabled(updater.canCheckForUpdates());
    connect(this, &QAction::triggered, this, [&updater] { updater.checkForUpdates(); });
    changed_ =
        updater.onChange.connect([this, &updater] { setEnabled(updater.canCheckForUpdates()); });
}

}  // namespace tarn
