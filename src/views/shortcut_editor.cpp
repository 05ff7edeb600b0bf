/*
 * Builds the controls for one chord and keeps them in step with the binding that holds it. A key
 * or modifier control takes the current chord and changes its own part, a preset replaces the
 * chord whole, and both end in write(), which stores the result and has refresh() repaint the
 * controls from the binding. The popover joins the same path, as its bindings lead back to write()
 * and setRecording(). The row widgets start without a parent and belong to the editor until
 * addTo() hands them to a form.
 */
#include "views/shortcut_editor.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include "macros/hid_key_names.h"
#include "macros/key_capture.h"
#include "platform/linux/qt_text.h"
#include "views/key_monitor.h"
#include "views/pane_kit.h"
#include "views/shortcut_capture_popover.h"
#include "views/symbol_icons.h"

namespace tarn {
namespace {

// One modifier button: label is its text, name its tooltip and accessible name, bit what it sets
// or clears. toggles_[i] is built from kToggles[i] and refresh() pairs them by index again, so
// table and array must keep the same length and order.
struct ModifierToggle {
    const char* label;
    const char* name;
    HIDModifiers bit;
};
// The chord text's order, not the bits' order.
constexpr ModifierToggle kToggles[] = {
    {"Ctrl", "Control", HIDModifiers::control()},
    {"Alt", "Alt", HIDModifiers::option()},
    {"Shift", "Shift", HIDModifiers::shift()},
    {"Super", "Super", HIDModifiers::command()},
};

}  // namespace

ShortcutEditor::ShortcutEditor(Binding<KeyChord> chord, QObject* parent)
    : ShortcutEditor(std::move(chord), desktopKeyCaptureTrust(), parent) {}

// The popover gets trust by reference, so trust must outlive the editor. refresh() runs last
// because it needs the key list and the toggles built before it.
ShortcutEditor::ShortcutEditor(Binding<KeyChord> chord, KeyCaptureTrust& trust, QObject* parent)
    : QObject(parent),
      chord_(std::move(chord)),
      shortcutRow_(new QWidget),
      field_(new ElidedLabel),
      record_(new QPushButton(QStringLiteral("Record…"))),
      presets_(new QToolButton),
      key_(new QComboBox),
      modifiersRow_(new QWidget) {
    // The chord's text on a line of its own and its buttons under it: the
    // longest chord fits a narrow column, and nothing moves as modifiers are
    // toggled.
    auto* lines = new QVBoxLayout(shortcutRow_);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    auto* chordLine = new QHBoxLayout;
    chordLine->addWidget(field_);
    chordLine->addStretch();
    lines->addLayout(chordLine);
    // One line always, shortened with "…" in a narrow column.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    field_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    field_->setTextInteractionFlags(Qt::NoTextInteraction);
    // The fill is the text colour at a tenth of full opacity, so it follows the palette. HexArgb
    // matters: name() without it drops the alpha.
    setPaletteStyleSheet(*field_, [this] {
        QColor fill = inheritedPalette(*field_).color(QPalette::WindowText);
        fill.setAlphaF(0.1f);
        return QStringLiteral("QLabel { padding: 3px 8px; border-radius: 5px; background: %1; }")
            .arg(fill.name(QColor::HexArgb));
    });
    row->addWidget(record_, 0, Qt::AlignVCenter);
    record_->setAccessibleName(QStringLiteral("Record Shortcut"));
    presets_->setIcon(symbolIcon("list.bullet"));
    if (presets_->icon().isNull()) presets_->setText(QStringLiteral("☰"));
    presets_->setToolTip(
        QStringLiteral("Common system shortcuts, for when the recorder cannot capture them"));
    presets_->setAccessibleName(presets_->toolTip());
    presets_->setPopupMode(QToolButton::InstantPopup);
    hideMenuIndicator(*presets_);
    auto* menu = new QMenu(presets_);
    for (const SystemShortcut& preset : SystemShortcut::presets()) {
        // Copied into the lambda, which runs long after the loop has ended.
        const KeyChord chosen = preset.chord;
        menu->addAction(menuText(preset.title), this, [this, chosen] { write(chosen); });
    }
    presets_->setMenu(menu);
    row->addWidget(presets_, 0, Qt::AlignVCenter);
    row->addStretch();
    lines->addLayout(row);

    auto* model = new QStandardItemModel(key_);
    for (const HIDKeyNames::Group& group : HIDKeyNames::groups()) {
        auto* header = new QStandardItem(qs(group.title));
        // Without flags a group title cannot be chosen; it carries no usage either.
        header->setFlags(Qt::NoItemFlags);
        QFont bold = key_->font();
        bold.setBold(true);
        header->setFont(bold);
        model->appendRow(header);
        for (uint16_t usage : group.usages) {
            auto* item = new QStandardItem(qs(HIDKeyNames::glyphName(usage)));
            item->setData(usage, Qt::UserRole);
            model->appendRow(item);
        }
    }
    key_->setModel(model);
    // activated comes from the user's choice alone, so setCurrentIndex() in refresh() does not
    // write the chord back.
    QObject::connect(key_, &QComboBox::activated, this, [this](int index) {
        const QVariant usage = key_->itemData(index, Qt::UserRole);
        if (!usage.isValid() || !chord_.get) return;
        write(withUsage(chord_.get(), static_cast<uint16_t>(usage.toUInt())));
    });

    auto* toggles = new QHBoxLayout(modifiersRow_);
    toggles->setContentsMargins(0, 0, 0, 0);
    toggles->setSpacing(6);
    for (size_t i = 0; i < std::size(kToggles); ++i) {
        auto* button = new QToolButton;
        button->setText(qs(kToggles[i].label));
        button->setToolTip(qs(kToggles[i].name));
        button->setAccessibleName(qs(kToggles[i].name));
        button->setCheckable(true);
        const HIDModifiers bit = kToggles[i].bit;
        // toggled also fires on setChecked(), which is why refresh() blocks the button's signals.
        QObject::connect(button, &QToolButton::toggled, this, [this, bit](bool on) {
            if (chord_.get) write(withModifier(chord_.get(), bit, on));
        });
        toggles->addWidget(button, 0, Qt::AlignVCenter);
        toggles_[i] = button;
    }
    toggles->addStretch();

    popover_ = new ShortcutCapturePopover(
        *record_,
        {[this] { return chord_.get ? chord_.get() : KeyChord{}; },
         [this](KeyChord chord) { write(chord); }},
        {[this] { return isRecording_; }, [this](bool on) { setRecording(on); }}, trust);
    QObject::connect(record_, &QPushButton::clicked, this, [this] { setRecording(true); });
    refresh();
}

// The popover goes first, while its anchor, the record button, still exists. If it is already
// gone, the QPointer is null and the delete does nothing.
ShortcutEditor::~ShortcutEditor() {
    // Its bindings reach this editor.
    delete popover_.data();
    // Until added, the rows are ours.
    if (!rowsAdded_) {
        delete shortcutRow_;
        delete key_;
        delete modifiersRow_;
    }
}

// Afterwards the editor merely points at the widgets, so refresh() needs the form to keep them
// alive.
void ShortcutEditor::addTo(FormSection& form) {
    // The chord's text grows with each modifier: the modifiers must not move under the pointer.
    form.addRowBelow(QStringLiteral("Shortcut"), shortcutRow_);
    form.addRow(QStringLiteral("Key"), key_);
    form.addRow(QStringLiteral("Modifiers"), modifiersRow_);
    rowsAdded_ = true;
}

void ShortcutEditor::refresh() {
    const KeyChord chord = chord_.get ? chord_.get() : KeyChord{};
    // The cast holds because the constructor makes field_ an ElidedLabel.
    static_cast<ElidedLabel*>(field_)->setWholeText(qs(chordText(chord)));
    // A usage the list lacks gives -1, which leaves the picker with no choice.
    key_->setCurrentIndex(key_->findData(chord.usage, Qt::UserRole));
    for (size_t i = 0; i < toggles_.size(); ++i) {
        // Unblocked, the first button to change would write a half-updated view of the chord back
        // through write().
        const QSignalBlocker blocker(toggles_[i]);
        toggles_[i]->setChecked(chord.modifiers.contains(kToggles[i].bit));
    }
}

// Repaints from the binding, not from the argument: a chord the host refuses or alters shows as
// the host has it.
void ShortcutEditor::write(KeyChord chord) {
    if (chord_.set) chord_.set(chord);
    refresh();
}

// The flag is set first because the popover's presentation binding reads it.
void ShortcutEditor::setRecording(bool recording) {
    isRecording_ = recording;
    popover_->refresh();
}

}  // namespace tarn
