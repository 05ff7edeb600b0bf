/*
 * Shows the given title in the middle of the pane, greyed because its label is disabled.
 */
#include "views/placeholder_pane.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tarn {

PlaceholderPane::PlaceholderPane(const QString& title, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(title, this);
    label->setAlignment(Qt::AlignCenter);
    label->setEnabled(false);
    layout->addWidget(label);
}

}  // namespace tarn
