#include "app/toolbar_screen_picker.h"

#include <QActionGroup>
#include <QMenu>

#include "device/device_manager.h"
#include "platform/linux/qt_text.h"
#include "views/symbol_icons.h"

namespace tarn {

ToolbarScreenPicker::ToolbarScreenPicker(DeviceManager& manager, QWidget* parent)
    : QToolButton(parent), manager_(manager) {
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIcon(symbolIcon("display"));
    setToolTip(QStringLiteral("Choose the screen Tarn is showing"));
    menu_ = new QMenu(this);
    menu_->addSection(QStringLiteral("Show on Tarn"));
    group_ = new QActionGroup(this);
    group_->setExclusive(true);
    setMenu(menu_);
    changed_ = manager_.fields().onChange.connect([this] { update(); });
    update();
}

QList<QAction*> ToolbarScreenPicker::rows() const {
    return group_->actions();
}

void ToolbarScreenPicker::update() {
    ScreenNavigator& navigator = manager_.navigator();
    auto choices = navigator.titledScreenChoices();
    if (choices != choices_) {
        choices_ = std::move(choices);
        rebuildRows();
    }
    setText(qs(navigator.screenTitle(manager_.fields().activeScreen)));
    setEnabled(manager_.state().isConnected());
    syncCheck();
}

void ToolbarScreenPicker::rebuildRows() {
    for (QAction* row : group_->actions()) {
        group_->removeAction(row);
        menu_->removeAction(row);
        // The row may be the one whose choice led here.
        row->deleteLater();
    }
    for (size_t i = 0; i < choices_.size(); ++i) {
        QAction* row = menu_->addAction(qs(choices_[i].title));
        row->setCheckable(true);
        group_->addAction(row);
        connect(row, &QAction::triggered, this, [this, screen = choices_[i].screen] {
            manager_.navigator().show(screen);
            syncCheck();
        });
    }
}

void ToolbarScreenPicker::syncCheck() {
    const DeviceScreen& active = manager_.fields().activeScreen;
    const QList<QAction*> rows = group_->actions();
    // An exclusive group cannot be left with nothing checked by unchecking.
    group_->setExclusive(false);
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows[i]->setChecked(static_cast<size_t>(i) < choices_.size() && choices_[i].screen == active);
    group_->setExclusive(true);
}

}  // namespace tarn
