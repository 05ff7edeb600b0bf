#include "views/macros_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "base/settings.h"
#include "device/device_manager.h"
#include "views/inspector_toggle.h"

namespace tarn {

MacrosView::MacrosView(DeviceManager& manager, std::weak_ptr<UndoManager> undo, QWidget* parent)
    : QWidget(parent), manager_(manager), undo_(std::move(undo)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* keys = new QLabel(QStringLiteral("Macros"), this);
    keys->setAlignment(Qt::AlignCenter);
    keys->setEnabled(false);
    layout->addWidget(keys, 1);

    auto* inspector = new QFrame(this);
    inspector->setFrameShape(QFrame::StyledPanel);
    inspector->setFixedWidth(280);
    auto* inspectorLayout = new QVBoxLayout(inspector);
    auto* inspectorLabel = new QLabel(QStringLiteral("Inspector"), inspector);
    inspectorLabel->setAlignment(Qt::AlignCenter);
    inspectorLabel->setEnabled(false);
    inspectorLayout->addWidget(inspectorLabel);
    layout->addWidget(inspector);
    inspector_ = inspector;

    toggle_ = new InspectorToggle([this] { return isInspectorShown(); },
                                  [this](bool shown) { setInspectorShown(shown); }, this);
    addAction(toggle_);
    inspector_->setVisible(isInspectorShown());
}

bool MacrosView::isInspectorShown() const {
    return manager_.settings().boolean(inspectorShownKey).valueOr(true);
}

void MacrosView::setInspectorShown(bool shown) {
    manager_.settings().set(inspectorShownKey, shown);
    inspector_->setVisible(shown);
    toggle_->refresh();
}

}  // namespace tarn
