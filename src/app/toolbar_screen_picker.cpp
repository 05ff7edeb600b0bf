#include "app/toolbar_screen_picker.h"

#include <QActionGroup>
#include <QMenu>

#include "device/device_state.h"
#include "platform/linux/qt_text.h"
#include "views/symbol_icons.h"

namespace tarn {

ToolbarScreenPicker::ToolbarScreenPicker(const DeviceState& fields, ScreenNavigator& navigator,
                                         QWidget* parent)
    : QToolButton(parent), fields_(fields), navigator_(navigator) {
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIcon(symbolIcon("display"));
    setToolTip(QStringLiteral("Choose the screen Tarn is showing"));
    menu_ = new QMenu(this);
    menu_->addSection(QStringLiteral("Show on Tarn"));
    group_ = new QActionGroup(this);
    group_->setExclusive(true);
    setMenu(menu_);
    changed_ = fields_.onChange.connect([this] { update(); });
    screenChanged_ = navigator_.onChange.connect([this] { update(); });
    update();
}

QList<QAction*> ToolbarScreenPicker::rows() const {
    return group_->actions();
}

void ToolbarScreenPicker::update() {
    ScreenNavigator& navigator = navigator_;
    auto choices = navigator.titledScreenChoices();
    if (choices != choices_) {
        choices_ = std::move(choices);
        rebuildRows();
    }
    setText(qs(navigator.screenTitle(navigator.fields().activeScreen)));
    setEnabled(fields_.state.isConnected());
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
            navigator_.show(screen);
            syncCheck();
        });
    }
}

void ToolbarScreenPicker::syncCheck() {
    const DeviceScreen& active = navigator_.fields().activeScreen;
    const QList<QAction*> rows = group_->actions();
    // An exclusive group cannot be left with nothing checked by unchecking.
    group_->setExclusive(false);
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows[i]->setChecked(static_cast<size_t>(i) < choices_.size() &&
                            choices_[i].screen == active);
    group_->setExclusive(true);
}

}  // namespace tarn
