/*
 * Builds two labelled form lines, a combo box of sizes and a row of exclusive alignment buttons,
 * over bindings that hold the values. Each control shows its binding's value when built and on
 * refresh(), and writes to it when the user picks something else.
 */
#include "views/size_picker.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>
#include <algorithm>

#include "views/pane_kit.h"
#include "views/symbol_icons.h"

namespace tarn {
namespace {

// Installs the line on owner, so widgets added to it later become owner's children. The stretch
// pushes them to the far end; labelOut hands the label back for pairing with its control.
QHBoxLayout* labelledLine(QWidget* owner, const QString& title, QLabel** labelOut = nullptr) {
    auto* line = new QHBoxLayout(owner);
    line->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(title);
    line->addWidget(label);
    line->addStretch(1);
    if (labelOut) *labelOut = label;
    return line;
}

}  // namespace

// Item 0 is "Default" and item i stands for sizes_[i - 1]: with sizes 12 and 16, index 2 writes 16
// and index 0 writes nullopt.
SizePicker::SizePicker(Binding<std::optional<int>> size, std::vector<int> sizes, QWidget* parent)
    : QWidget(parent), size_(std::move(size)), sizes_(std::move(sizes)) {
    QLabel* title = nullptr;
    auto* line = labelledLine(this, "Size", &title);
    choices_ = new QComboBox;
    choices_->addItem("Default");
    for (int pixels : sizes_) choices_->addItem(QString("%1 px").arg(pixels));
    line->addWidget(choices_);
    labelControl(*title, *choices_);
    connect(choices_, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || !size_.set) return;
        size_.set(index == 0 ? std::nullopt : std::optional<int>(sizes_[static_cast<size_t>(index - 1)]));
    });
    refresh();
}

// The reverse mapping: with sizes 12 and 16, a value of 16 is found at position 1 and selects item
// 2, no value selects item 0, and 14 selects -1.
void SizePicker::refresh() {
    const std::optional<int> size = size_.get ? size_.get() : std::nullopt;
    int index = 0;
    if (size) {
        auto found = std::find(sizes_.begin(), sizes_.end(), *size);
        index = found == sizes_.end() ? -1 : static_cast<int>(found - sizes_.begin()) + 1;
    }
    if (choices_->currentIndex() == index) return;
    // Keeps listeners to currentIndexChanged from taking this for a user's change.
    const QSignalBlocker blocker(choices_);
    choices_->setCurrentIndex(index);
}

AlignmentPicker::AlignmentPicker(Binding<CustomScreen::Alignment> alignment, QWidget* parent)
    : QWidget(parent), alignment_(std::move(alignment)) {
    auto* line = labelledLine(this, "Align");
    segments_ = new QButtonGroup(this);
    segments_->setExclusive(true);
    struct Segment {
        const char* symbol;
        const char* name;
        CustomScreen::Alignment alignment;
    };
    constexpr Segment kSegments[] = {
        {"text.alignleft", "Left", CustomScreen::Alignment::left},
        {"text.aligncenter", "Centre", CustomScreen::Alignment::center},
        {"text.alignright", "Right", CustomScreen::Alignment::right},
    };
    for (const auto& segment : kSegments) {
        auto* button = new QToolButton;
        button->setCheckable(true);
        button->setIcon(symbolIcon(segment.symbol));
        if (button->icon().isNull()) button->setText(segment.name);
        button->setAccessibleName(segment.name);
        button->setToolTip(segment.name);
        // The enum's value serves as the button's id, so the handler and refresh() convert by a
        // plain cast.
        segments_->addButton(button, static_cast<int>(segment.alignment));
        line->addWidget(button);
    }
    connect(segments_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // A change toggles two buttons, the one left and the one picked; the first is ignored.
        if (!checked) return;
        const auto picked = static_cast<CustomScreen::Alignment>(id);
        if (alignment_.set && (!alignment_.get || alignment_.get() != picked)) alignment_.set(picked);
        // Shows what the binding holds now, should the host have kept another value.
        refresh();
    });
    refresh();
}

void AlignmentPicker::refresh() {
    const auto alignment = alignment_.get ? alignment_.get() : CustomScreen::Alignment::left;
    auto* button = segments_->button(static_cast<int>(alignment));
    if (!button || button->isChecked()) return;
    // Silences idToggled, while the group still unchecks the previous button.
    const QSignalBlocker blocker(segments_);
    button->setChecked(true);
}

}  // namespace tarn
