/*
 * Builds a form around a copy of one key, button_, and sends each edit to the profile store
 * instead of changing that copy. Controls call edit(), which writes to the store at index_; the
 * copy changes when the host passes the key back through setButton() or showKey(). refresh() then
 * copies button_ into the controls, with signals blocked where setting a control would look like a
 * user's edit. Changes of the device state take a shorter path and touch Test Key alone.
 */
#include "views/key_inspector.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>

#include "base/undo_manager.h"
#include "device/device_state.h"
#include "device/key_presses.h"
#include "macros/profile_store.h"
#include "platform/linux/qt_text.h"
#include "platform/screenshot_tool.h"
#include "views/accessible_controls.h"
#include "views/action_editor.h"
#include "views/icon_picker.h"
#include "views/pane_kit.h"
#include "views/symbol_icons.h"

namespace tarn {
namespace {

using ActionKind = MacroAction::Kind;
using Model = KeyInspectorModel;

// The Action picker's rows are the kinds' numeric values, so the kinds must run from 0 without
// gaps and teams must stay the last; a kind placed after it would get no row.
constexpr int kKindCount = static_cast<int>(ActionKind::teams) + 1;

ActionEditor* makeActionEditor(Binding<MacroAction> action, ShortcutsCatalog& shortcuts,
                               ScreenshotTool& screenshots, ScreenPicker::Sources screens,
                               AppChooser* chooser) {
    // A null chooser selects the editor's constructor that takes none.
    if (chooser)
        return new ActionEditor(std::move(action), shortcuts, screenshots, screens, *chooser);
    return new ActionEditor(std::move(action), shortcuts, screenshots, screens);
}

}  // namespace

TintSwatchButton::TintSwatchButton(const TintSwatch& swatch, QWidget* parent)
    : QAbstractButton(parent), swatch_(swatch) {
    setCheckable(true);
    // Reached by Tab but not by a click, so picking a tint with the mouse leaves the focus where
    // it was, for example in the Label field.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    setToolTip(qs(swatch.name));
    setAccessibleName(qs(swatch.name));
}

// The disc has a radius of 8. The check ring's path has a radius of (22 - 2) / 2 = 10 and a stroke
// of 2, so it covers 9 to 11: one point clear of the disc and just inside the 22-point widget.
void TintSwatchButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgb(swatch_.rgb));
    painter.drawEllipse(centre, kSwatchSide / 2.0, kSwatchSide / 2.0);
    painter.setBrush(Qt::NoBrush);
    if (hasFocus()) {
        // A square around the round ring, so focus and tint never look alike.
        const qreal half = kRingWidth / 2.0;
        painter.setPen(QPen(palette().color(QPalette::Highlight), kRingWidth));
        painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 4, 4);
    }
    if (!isChecked()) return;
    // The stroke is centred on the path, so its outer edge meets the ring's side.
    const qreal radius = (kRingSide - kRingWidth) / 2.0;
    painter.setPen(QPen(palette().color(QPalette::WindowText), kRingWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, radius, radius);
}

KeyInspector::KeyInspector(ProfileStore& profiles, KeyPresses& keys, ScreenshotTool& screenshots,
                           ScreenPicker::Sources screens, size_t index, MacroButton button,
                           ShortcutsCatalog& shortcuts, QWidget* parent)
    : KeyInspector(profiles, keys, screenshots, screens, index, std::move(button), shortcuts,
                   nullptr, parent) {}

KeyInspector::KeyInspector(ProfileStore& profiles, KeyPresses& keys, ScreenshotTool& screenshots,
                           ScreenPicker::Sources screens, size_t index, MacroButton button,
                           ShortcutsCatalog& shortcuts, AppChooser& chooser, QWidget* parent)
    : KeyInspector(profiles, keys, screenshots, screens, index, std::move(button), shortcuts,
                   &chooser, parent) {}

// Both public constructors end here, the one without a chooser passing null. The control pointers
// have no value until they are assigned below, so refresh() and the device state connection, which
// use them, must come last.
KeyInspector::KeyInspector(ProfileStore& profiles, KeyPresses& keys, ScreenshotTool& screenshots,
                           ScreenPicker::Sources screens, size_t index, MacroButton button,
                           ShortcutsCatalog& shortcuts, AppChooser* chooser, QWidget* parent)
    : FormPage(parent),
      profiles_(profiles),
      keys_(keys),
      fields_(screens.fields),
      index_(index),
      button_(std::move(button)) {
    keySection_ = &addSection(qs(Model::header(index_)));
    actionPicker_ = new QComboBox;
    for (int kind = 0; kind < kKindCount; ++kind)
        actionPicker_->addItem(qs(title(static_cast<ActionKind>(kind))));
    // activated is sent for a user's pick and not for setCurrentIndex(), so refresh() cannot start
    // an edit here. It is also sent when the current row is picked again, which pickKind()
    // handles.
    connect(actionPicker_, &QComboBox::activated, this, [this](int row) { pickKind(row); });
    keySection_->addRow(QStringLiteral("Action"), actionPicker_);
    actionEditor_ = makeActionEditor({[this] { return button_.action; },
                                      [this](MacroAction action) {
                                          // The change borrows the setter's own argument and moves
                                          // from it, so it must run before the setter returns, and
                                          // no more than once.
                                          edit(Model::editAction, [&action](MacroButton& key) {
                                              Model::setAction(key, std::move(action));
                                          });
                                      }},
                                     shortcuts, screenshots, screens, chooser);
    keySection_->addRow(actionEditor_);

    appearance_ = &addSection(QStringLiteral("Appearance"));
    label_ = new QLineEdit;
    // textEdited leaves out text set by code, so filling the field from the key writes nothing
    // back.
    connect(label_, &QLineEdit::textEdited, this, [this](const QString& text) {
        edit(Model::editLabel,
             [label = text.toStdString()](MacroButton& key) { key.label = label; });
    });
    appearance_->addRow(QStringLiteral("Label"), label_);
    IconFields fields{
        {[this] { return button_.icon; },
         [this](std::optional<DeviceIcon> icon) {
             edit(Model::changeIcon, [icon](MacroButton& key) { key.icon = icon; });
         }},
        {[this] { return button_.emoji; },
         [this](std::optional<std::string> emoji) {
             edit(Model::changeIcon, [&emoji](MacroButton& key) { key.emoji = emoji; });
         }},
        {[this] { return button_.appIcon; },
         [this](bool on) {
             edit(Model::changeIcon, [on](MacroButton& key) { key.appIcon = on; });
         }},
    };
    // One choice writes up to three fields: one step.
    IconEditGroup group = [this](const std::function<void()>& writes) {
        // The shared pointer keeps the undo manager alive until the group is closed, whatever the
        // writes do. Without a manager the writes run ungrouped.
        std::shared_ptr<UndoManager> undo = profiles_.undoManager();
        if (!undo) return writes();
        undo->beginGroup();
        writes();
        undo->setActionName(std::string(Model::changeIcon));
        undo->endGroup();
    };
    iconPicker_ =
        new IconPicker(std::move(fields), true, Model::iconApp(button_.action), std::move(group));
    iconPicker_->addTo(*appearance_);
    auto* tints = new QWidget;
    auto* tintRow = new QHBoxLayout(tints);
    tintRow->setContentsMargins(0, 0, 0, 0);
    tintRow->setSpacing(8);
    for (const TintSwatch& swatch : Model::swatches()) {
        auto* button = new TintSwatchButton(swatch, tints);
        auto pick = [this, tint = swatch.tint] {
            edit(Model::changeTint, [tint](MacroButton& key) { key.tint = tint; });
        };
        // A click leaves the check to the key; the accessibility action
        // toggles it, and unchecking the key's own tint picks nothing.
        connect(button, &QAbstractButton::clicked, this, pick);
        // A check that comes on picks the tint as a click does. One that goes off is put back by
        // refresh(), since the key still has that tint; refresh() blocks the swatches' signals, so
        // this does not loop.
        connect(button, &QAbstractButton::toggled, this, [this, pick](bool on) {
            if (on)
                pick();
            else
                refresh();
        });
        tintRow->addWidget(button, 0, Qt::AlignVCenter);
        // swatch() uses the tint's numeric value as an index here, so the model must list its
        // swatches in the order of the tints.
        swatches_.push_back(button);
    }
    QLabel* tintLabel = appearance_->addRow(QStringLiteral("Tint"), tints);
    // Done after the loop because the row's label exists only once addRow() has returned.
    for (TintSwatchButton* swatch : swatches_) exposeAsChoice(*swatch, tintLabel);

    behavior_ = &addSection(QStringLiteral("Behavior"));
    latching_ = new QCheckBox;
    latching_->setAccessibleName(QStringLiteral("Latching"));
    // toggled is also sent when code sets the box, so refresh() has to block its signals.
    connect(latching_, &QCheckBox::toggled, this, [this](bool on) {
        edit(Model::changeLatching, [on](MacroButton& key) { key.isToggle = on; });
    });
    behavior_->addRow(QStringLiteral("Latching"), latching_);
    behavior_->setFooter(QStringLiteral("Stays lit on Tarn until pressed again."));

    buttons_ = &addSection();
    testKey_ = new QPushButton(symbolIcon("play.fill"), QStringLiteral("Test Key"));
    connect(testKey_, &QPushButton::clicked, this, [this] { testKey(); });
    buttons_->addRow(testKey_);
    clearKey_ = new QPushButton(QStringLiteral("Clear Key"));
    setTextColor(*clearKey_, kFailureRed);
    connect(clearKey_, &QPushButton::clicked, this, [this] { clearKey(); });
    buttons_->addRow(clearKey_);
    // The shortcut lives on the form, so it reaches Test Key wherever focus is
    // in the window, and only while the form is shown.
    testKeyShortcut_ = new QAction(QStringLiteral("Test Key"), this);
    testKeyShortcut_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    testKeyShortcut_->setShortcutContext(Qt::WindowShortcut);
    connect(testKeyShortcut_, &QAction::triggered, this, [this] { testKey(); });
    addAction(testKeyShortcut_);

    stateChanged_ = fields_.onChange.connect([this] { refreshTestKey(); });
    refresh();
}

KeyInspector::~KeyInspector() = default;

TintSwatchButton& KeyInspector::swatch(KeyTint tint) const {
    return *swatches_.at(static_cast<size_t>(tint));
}

void KeyInspector::setButton(MacroButton button) {
    // Remembered actions belong to one key. The same id means the same key after an edit, so they
    // stay; another id, as after a swap or a change of grid, drops them.
    if (button.id != button_.id) kinds_.forget();
    button_ = std::move(button);
    refresh();
}

void KeyInspector::showKey(size_t index, MacroButton button) {
    // Popups close while index_ still names the old key, because edit() writes to whichever
    // position index_ holds. The search for combo boxes goes through all descendants, so it
    // includes those inside the action editor.
    iconPicker_->setPresented(false);
    for (QComboBox* picker : findChildren<QComboBox*>()) picker->hidePopup();
    index_ = index;
    keySection_->header().setText(qs(Model::header(index_)));
    kinds_.forget();
    button_ = std::move(button);
    // Comes after button_ is replaced, since the editor's binding reads the action from there.
    actionEditor_->showAnother();
    refresh();
    // setText drops a field's own undo, which belonged to the old key.
    for (QLineEdit* field : findChildren<QLineEdit*>()) {
        // Keeps listeners from taking the rewritten text for a change to the new key.
        const QSignalBlocker blocker(field);
        field->setText(field->text());
    }
}

void KeyInspector::edit(std::string_view actionName,
                        const std::function<void(MacroButton&)>& change) {
    Model::editKey(profiles_, index_, actionName, change);
    // A write that changed nothing, or was dropped, leaves a control showing
    // what the user did; show the key again.
    refresh();
}

void KeyInspector::pickKind(int row) {
    const auto kind = static_cast<ActionKind>(row);
    if (kind != button_.action.kind()) {
        // The new action is worked out once, while the lambda is built, from the action the key
        // has before the change; the memory sees both that action and the kind wanted.
        edit(Model::changeAction, [action = kinds_.choose(button_.action, kind)](MacroButton& key) {
            key.action = action;
        });
    }
    // For a pick of the kind already shown, which writes nothing and so never reaches the refresh
    // in edit().
    refresh();
}

void KeyInspector::testKey() {
    // The section's own hidden flag is tested, not the button's, because a blank key hides the
    // whole section while the button in it may stay enabled.
    if (buttons_->isHidden() || !testKey_->isEnabled()) return;
    keys_.fireMacroButton(static_cast<int>(index_));
}

void KeyInspector::clearKey() {
    // A blank key shows neither its behaviour nor these buttons.
    QWidget* focus = QApplication::focusWidget();
    if (focusHome && (behavior_->isAncestorOf(focus) || buttons_->isAncestorOf(focus)))
        focusHome->setFocus(Qt::OtherFocusReason);
    profiles_.clearKey(index_);
}

void KeyInspector::refresh() {
    const ActionKind kind = button_.action.kind();
    {
        const QSignalBlocker blocker(actionPicker_);
        actionPicker_->setCurrentIndex(static_cast<int>(kind));
    }
    actionEditor_->update();
    tabAfter(*actionPicker_, *actionEditor_);
    syncText(*label_, qs(button_.label));
    iconPicker_->setApp(Model::iconApp(button_.action));
    for (TintSwatchButton* swatch : swatches_) {
        // Unblocked, setChecked() would send toggled, whose handler writes the tint or calls
        // refresh() again from inside this one.
        const QSignalBlocker blocker(swatch);
        swatch->setChecked(swatch->tint() == button_.tint);
    }
    {
        // For the same reason: showing another key's latching must not be recorded as an edit.
        const QSignalBlocker blocker(latching_);
        latching_->setChecked(button_.isToggle);
    }
    const bool assigned = kind != ActionKind::unassigned;
    behavior_->setVisible(assigned);
    buttons_->setVisible(assigned);
    refreshTestKey();
}

// Runs on each refresh() and on each device state change, so the button and the shortcut follow
// both the action and the connection.
void KeyInspector::refreshTestKey() {
    const bool enabled = Model::testKeyEnabled(button_.action, fields_.state.isConnected());
    testKey_->setEnabled(enabled);
    testKey_->setToolTip(qs(Model::testKeyToolTip(button_.action.kind())));
    // Hiding the buttons' section does not stop a shortcut that lives on the form, so a blank key
    // has to switch it off here.
    testKeyShortcut_->setEnabled(enabled && button_.action.kind() != ActionKind::unassigned);
}

}  // namespace tarn
