/*
 * Builds the Device menu and the application menu. The Device menu's fixed entries are made once,
 * while its page entries are made anew whenever the navigator's list of choices changes. One
 * update, run on each change signal and again just before the menu opens, sets what is enabled and
 * checked. Entries act through the manager and its navigator, whose signals then bring the new
 * state back.
 */
#include "app/device_commands.h"

#include <QSignalBlocker>

#include "app/menu_actions.h"
#include "app/settings_opener.h"
#include "base/app_environment.h"
#include "device/device_manager.h"
#include "platform/linux/qt_text.h"

namespace tarn {

DeviceCommands::DeviceCommands(DeviceManager& manager, QWidget* parent)
    : QMenu(QStringLiteral("&Device"), parent), manager_(manager) {
    sendProfile_ = addAction(QStringLiteral("Send Profile to Tarn"));
    sendProfile_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(sendProfile_, &QAction::triggered, this, [this] { manager_.navigator().showHome(); });
    addSeparator();
    addSection(QStringLiteral("Show on Tarn"));
    // This separator is also the anchor before which page entries are inserted, so they stay under
    // their heading after each rebuild.
    pagesEnd_ = addSeparator();
    wake_ = addAction(QStringLiteral("Wake Tarn"));
    wake_->setShortcut(QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_W));
    connect(wake_, &QAction::triggered, this,
            [this] { manager_.navigator().dismissScreensaver(); });
    addSeparator();
    pause_ = new PauseAutoSwitchingToggle(manager_.autoSwitcher(), this);
    addAction(pause_);
    addSeparator();
    flip_ = new FlipDisplayToggle(manager_, this);
    addAction(flip_);

    auto follow = [this] { update(); };
    connections_.push_back(manager_.fields().onChange.connect(follow));
    connections_.push_back(manager_.navigator().onChange.connect(follow));
    connections_.push_back(manager_.customScreens().onAnyChange.connect(follow));
    connect(this, &QMenu::aboutToShow, this, follow);
    update();
}

void DeviceCommands::update() {
    auto choices = manager_.navigator().titledScreenChoices();
    // Rebuilding only on a real difference keeps the actions and their shortcuts in place through
    // other updates.
    if (choices != choices_) {
        choices_ = std::move(choices);
        rebuildPages();
    }
    const bool connected = manager_.state().isConnected();
    const DeviceScreen& active = manager_.navigator().fields().activeScreen;
    sendProfile_->setEnabled(connected);
    for (qsizetype i = 0; i < pages_.size(); ++i) {
        pages_[i]->setEnabled(connected);
        // Marking the active page must not act as a choice of it, so toggled is not emitted here.
        // The index fits both lists because rebuildPages makes one action per choice, in order.
        const QSignalBlocker blocker(pages_[i]);
        pages_[i]->setChecked(choices_[static_cast<size_t>(i)].screen == active);
    }
    wake_->setEnabled(active == DeviceScreen::screensaver());
}

void DeviceCommands::rebuildPages() {
    for (QAction* action : pages_) {
        removeAction(action);
        // It may be the one whose choice led here.
        action->deleteLater();
    }
    pages_.clear();
    for (size_t i = 0; i < choices_.size(); ++i) {
        QAction* toggle = makeChoiceToggle(
            qs(choices_[i].title), false,
            [this, screen = choices_[i].screen] { manager_.navigator().show(screen); }, this);
        // Key_1 + i runs from Ctrl+1 at index 0 to Ctrl+9 at index 8; a tenth page gets no
        // shortcut.
        if (i < 9) toggle->setShortcut(QKeySequence(Qt::CTRL | (Qt::Key_1 + static_cast<int>(i))));
        insertAction(pagesEnd_, toggle);
        pages_.push_back(toggle);
    }
}

QMenu* makeApplicationMenu(AppUpdater& updater, std::function<void()> quit, QWidget* parent) {
    const QString name = qs(appDisplayName());
    // The leading ampersand marks the mnemonic, so those in the name are doubled to be shown as
    // text: "A & B" becomes "&A && B". The replacement works on a copy because name is used again
    // for the quit entry.
    auto* menu = new QMenu(QStringLiteral("&") + QString(name).replace('&', "&&"), parent);
    menu->addAction(new CheckForUpdatesButton(updater, menu));
    menu->addSeparator();
    QAction* settings = menu->addAction(QStringLiteral("Settings\u2026"));
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    QObject::connect(settings, &QAction::triggered, menu, [] { openSettings(); });
    menu->addSeparator();
    QAction* quitAction = menu->addAction(QStringLiteral("Quit ") + name);
    quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QObject::connect(quitAction, &QAction::triggered, menu, [quit = std::move(quit)] {
        // Calling an empty std::function would throw, so without a quit function the entry does
        // nothing.
        if (quit) quit();
    });
    return menu;
}

}  // namespace tarn
