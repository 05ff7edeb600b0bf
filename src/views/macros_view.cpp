/*
 * Builds the macro editor pane: a bar for the grids, the key canvas, a bar for the profiles and an
 * inspector for the selected key. Controls write to the manager's ProfileStore, and its
 * onAnyChange signal leads back to refresh(), which rewrites the widgets from the store. The
 * pane's own state is the selected position, which the canvas reads and sets through callbacks.
 * refresh() touches widgets from all these parts, so they are built before the signals are
 * connected and the first refresh runs.
 */
#include "views/macros_view.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/settings.h"
#include "base/undo_manager.h"
#include "device/device_manager.h"
#include "macros/profile_store.h"
#include "macros/shortcuts_catalog.h"
#include "platform/linux/qt_text.h"
#include "views/inspector_toggle.h"
#include "views/key_canvas.h"
#include "views/key_inspector.h"
#include "views/pane_kit.h"
#include "views/profile_apps_button.h"
#include "views/symbol_icons.h"

namespace tarn {
namespace {

// As wide as the key canvas at most, so its leading end lines up with the keys.
class MacrosGridBar : public QWidget {
public:
    using QWidget::QWidget;
    // Centred in its layout, the bar gets the width it hints at; the plain hint would cover only
    // its buttons. buildGridBar caps it at the same width.
    QSize sizeHint() const override {
        return {KeyCanvas::kMaxWidth, QWidget::sizeHint().height()};
    }
};

// currentGrid is used unchecked, so it must be a valid index. The reference points into the store:
// use it before the next edit.
const MacroGrid& macrosCurrentGrid(const ProfileStore& store) {
    const MacroProfile& profile = store.activeProfile();
    return profile.grids[profile.currentGrid];
}

}  // namespace

MacrosView::MacrosView(DeviceManager& manager, std::weak_ptr<UndoManager> undo, QWidget* parent)
    : QWidget(parent),
      manager_(manager),
      undo_(std::move(undo)),
      shortcuts_(std::make_unique<ShortcutsCatalog>(manager.actionRunner())) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    split_ = new QSplitter(Qt::Horizontal, this);
    split_->setChildrenCollapsible(false);
    layout->addWidget(split_);

    auto* content = new QWidget(split_);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* main = new QWidget(content);
    auto* stack = new QVBoxLayout(main);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(12);
    stack->addWidget(buildGridBar(), 0, Qt::AlignHCenter);
    canvas_ = new KeyCanvas(
        {[this] { return selection_; }, [this](std::optional<size_t> p) { setSelection(p); }},
        main);
    connect(canvas_, &KeyCanvas::swapped, this,
            [this](size_t from, size_t to) { manager_.profiles().swapKeys(from, to); });
    // Delete clears a key as its Clear Key does, and only where that is offered.
    connect(canvas_, &KeyCanvas::deleteRequested, this, [this](size_t position) {
        const MacroGrid& grid = macrosCurrentGrid(manager_.profiles());
        if (position < grid.size() && grid[position].action.kind() != MacroAction::Kind::unassigned)
            manager_.profiles().clearKey(position);
    });
    stack->addWidget(canvas_);
    hint_ = secondaryLabel({}, main);
    hint_->setAlignment(Qt::AlignHCenter);
    QFont callout = hint_->font();
    callout.setPointSizeF(callout.pointSizeF() * 0.92);
    hint_->setFont(callout);
    stack->addWidget(hint_);
    stack->addStretch(1);
    column->addWidget(main, 1);

    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    column->addWidget(divider);
    column->addWidget(buildProfileBar());
    split_->addWidget(content);

    buildInspector();
    split_->addWidget(inspector_);
    split_->setStretchFactor(0, 1);
    split_->setStretchFactor(1, 0);
    split_->setSizes({600, kInspectorIdealWidth});

    toggle_ = new InspectorToggle([this] { return isInspectorShown(); },
                                  [this](bool shown) { setInspectorShown(shown); }, this);
    addAction(toggle_);
    inspector_->setVisible(isInspectorShown());

    // Connected once the widgets exist, as the handlers use them. The two direct calls then fill
    // in what the builders left empty, such as the texts of the Duplicate and Delete items.
    storeChanged_ = manager_.profiles().onAnyChange.connect([this] { refresh(); });
    deviceChanged_ = manager_.fields().onChange.connect([this] { refreshResend(); });
    refresh();
    refreshResend();
}

// The box is a child of the pane, destroyed by QWidget's destructor after this class's members are
// gone. A finished signal at that point would run a handler that uses them.
MacrosView::~MacrosView() {
    // The confirmation goes with the pane, answering nothing.
    if (confirmation_) confirmation_->disconnect(this);
}

QWidget* MacrosView::buildGridBar() {
    auto* bar = new MacrosGridBar(this);
    bar->setMaximumWidth(KeyCanvas::kMaxWidth);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    addGrid_ = new QPushButton(symbolIcon("plus.square.on.square"), QStringLiteral("Add Grid"), bar);
    addGrid_->setToolTip(
        QStringLiteral("Add a second grid of keys; swipe up or down on Tarn to reach it"));
    connect(addGrid_, &QPushButton::clicked, this, [this] { manager_.profiles().addGrid(); });
    row->addWidget(addGrid_);

    segments_ = new QWidget(bar);
    segments_->setAccessibleName(QStringLiteral("Grid"));
    segments_->setToolTip(QStringLiteral("The grid you are editing, which Tarn shows too"));
    auto* segmentRow = new QHBoxLayout(segments_);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    gridGroup_ = new QButtonGroup(segments_);
    gridGroup_->setExclusive(true);
    // idToggled fires for the button being unchecked as well as for the new one, so only the
    // checked half is acted on. refreshGridBar blocks the group while it sets the mark itself.
    connect(gridGroup_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked) chooseGrid(id);
    });
    row->addWidget(segments_);

    gridMenuButton_ = new QToolButton(bar);
    gridMenuButton_->setIcon(symbolIcon("ellipsis"));
    gridMenuButton_->setText(QStringLiteral("…"));
    gridMenuButton_->setToolTip(QStringLiteral("Add, move or delete grids"));
    gridMenuButton_->setAccessibleName(QStringLiteral("Grid actions"));
    gridMenuButton_->setPopupMode(QToolButton::InstantPopup);
    hideMenuIndicator(*gridMenuButton_);
    auto* menu = new QMenu(gridMenuButton_);
    ProfileStore& store = manager_.profiles();
    addGridItem_ = menu->addAction(QStringLiteral("Add Grid"), this, [&store] { store.addGrid(); });
    menu->addSeparator();
    moveUpItem_ = menu->addAction(QStringLiteral("Move Grid Up"), this, [&store] {
        // The index is unsigned: at 0, c - 1 would wrap to a huge number, hence the test.
        const size_t c = store.activeProfile().currentGrid;
        if (c > 0) store.moveGrid(c, c - 1);
    });
    moveDownItem_ = menu->addAction(QStringLiteral("Move Grid Down"), this, [&store] {
        // No range test here: refreshGridBar enables the item only while c + 1 is a valid index.
        const size_t c = store.activeProfile().currentGrid;
        store.moveGrid(c, c + 1);
    });
    menu->addSeparator();
    deleteGridItem_ = menu->addAction(QStringLiteral("Delete Grid"), this, [&store] {
        store.deleteGrid(store.activeProfile().currentGrid);
    });
    gridMenuButton_->setMenu(menu);
    row->addWidget(gridMenuButton_);
    row->addStretch(1);
    return bar;
}

QWidget* MacrosView::buildProfileBar() {
    auto* bar = new QWidget(this);
    bar->setBackgroundRole(QPalette::Window);
    bar->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    ProfileStore& store = manager_.profiles();

    picker_ = new QComboBox(bar);
    // Unseen, it still tells a screen reader what the picker picks, which
    // the picker's own name cannot (that is its current profile).
    auto* pickerLabel = new QLabel(QStringLiteral("Profile"), bar);
    pickerLabel->hide();
    labelControl(*pickerLabel, *picker_);
    picker_->setMinimumWidth(90);
    picker_->setMaximumWidth(170);
    picker_->setToolTip(QStringLiteral("Switch the profile shown on Tarn"));
    // activated reports only the user's choice, unlike currentIndexChanged, so the index set by
    // refreshProfileBar does not come back as a pick.
    connect(picker_, &QComboBox::activated, this, [this](int row) { pickProfile(row); });
    row->addWidget(picker_);

    name_ = new QLineEdit(bar);
    name_->setPlaceholderText(QStringLiteral("Profile name"));
    name_->setAccessibleName(name_->placeholderText());
    name_->setMinimumWidth(80);
    name_->setMaximumWidth(170);
    name_->setToolTip(QStringLiteral("Rename this profile"));
    nameRefusal_ = failureLabel(bar);
    nameRefusal_->setText(QStringLiteral("A profile needs a name"));
    nameRefusal_->hide();
    // textEdited stays silent when the program sets the text, so a refresh of the field does not
    // rename. Only the blank test trims: two spaces are refused, while a name with a leading space
    // goes to the store as typed.
    connect(name_, &QLineEdit::textEdited, this, [this, &store](const QString& text) {
        // A blank name is refused: the profile keeps the one it had.
        const bool blank = text.trimmed().isEmpty();
        nameRefusal_->setVisible(blank);
        name_->setAccessibleDescription(blank ? nameRefusal_->text() : QString());
        if (!blank) store.rename(store.activeID(), text.toStdString());
    });
    // Runs on Return or when the field loses focus. The refused text was never passed to the
    // store, so the name to put back is read from there.
    connect(name_, &QLineEdit::editingFinished, this, [this, &store] {
        if (!nameRefusal_->isVisible()) return;
        nameRefusal_->hide();
        name_->setAccessibleDescription({});
        syncText(*name_, qs(store.activeProfile().name));
    });
    row->addWidget(name_);
    row->addWidget(nameRefusal_);

    profileMenuButton_ = new QToolButton(bar);
    profileMenuButton_->setIcon(symbolIcon("plus"));
    profileMenuButton_->setText(QStringLiteral("+"));
    profileMenuButton_->setToolTip(QStringLiteral("Add, duplicate or delete profiles"));
    profileMenuButton_->setAccessibleName(QStringLiteral("Profiles"));
    profileMenuButton_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(profileMenuButton_);
    // The selection moves to the first key before the store changes, so a refresh that follows
    // finds it there. The argument false asks for an empty profile, true in the item below for a
    // duplicate.
    newProfileItem_ = menu->addAction(QStringLiteral("New Empty Profile"), this, [this, &store] {
        setSelection(0);
        store.addProfile(false);
    });
    duplicateItem_ = menu->addAction(QString(), this, [&store] { store.addProfile(true); });
    menu->addSeparator();
    deleteProfileItem_ =
        menu->addAction(QString(), this, [this] { setConfirmingDelete(true); });
    profileMenuButton_->setMenu(menu);
    row->addWidget(profileMenuButton_);

    apps_ = new ProfileAppsButton(manager_.profiles(), manager_.autoSwitcher(), bar);
    row->addWidget(apps_);
    row->addStretch(1);

    resend_ = new QPushButton(QStringLiteral("Resend to Tarn"), bar);
    resend_->setToolTip(QStringLiteral("Rebuild the Home screen on Tarn from this profile"));
    connect(resend_, &QPushButton::clicked, this, [this] { manager_.navigator().showHome(); });
    row->addWidget(resend_);
    return bar;
}

// Only the placeholder page is made here. refreshInspector adds the editing page when a key is
// selected and drops it when none is.
void MacrosView::buildInspector() {
    inspector_ = new QWidget(split_);
    inspector_->setMinimumWidth(kInspectorMinWidth);
    inspector_->setMaximumWidth(kInspectorMaxWidth);
    auto* layout = new QVBoxLayout(inspector_);
    layout->setContentsMargins(0, 0, 0, 0);
    inspectorStack_ = new QStackedWidget(inspector_);
    layout->addWidget(inspectorStack_);
    QLabel* description = nullptr;
    placeholder_ = emptyStateView("square.dashed", QStringLiteral("No Key Selected"), nullptr,
                                  &description, inspectorStack_);
    description->setText(QStringLiteral("Select a key on the grid to edit it."));
    inspectorStack_->addWidget(placeholder_);
}

// The pane reads this state from the setting alone; one that was never written counts as shown.
// setInspectorShown therefore writes the setting before it refreshes the toggle.
bool MacrosView::isInspectorShown() const {
    return manager_.settings().boolean(inspectorShownKey).valueOr(true);
}

void MacrosView::setInspectorShown(bool shown) {
    manager_.settings().set(inspectorShownKey, shown);
    inspector_->setVisible(shown);
    toggle_->refresh();
}

// selection_ is set before the canvas is refreshed, since the canvas reads it through its
// callback. A position beyond the grid shows the placeholder, just as no position does.
void MacrosView::setSelection(std::optional<size_t> position) {
    selection_ = position;
    canvas_->refreshSelection();
    refreshInspector();
}

void MacrosView::setConfirmingDelete(bool confirming) {
    if (confirming == isConfirmingDelete()) return;
    if (!confirming) {
        // Ends in the finished handler below, which clears confirmation_ and, with the Delete
        // button not clicked, leaves the profile alone.
        confirmation_->reject();
        return;
    }
    ProfileStore& store = manager_.profiles();
    auto* box = new QMessageBox(this);
    box->setWindowModality(Qt::WindowModal);
    box->setText(qs("Delete “" + store.activeProfile().name + "”?"));
    box->setInformativeText(QStringLiteral("Its keys are removed. This can’t be undone."));
    QAbstractButton* remove =
        box->addButton(QStringLiteral("Delete Profile"), QMessageBox::DestructiveRole);
    box->setDefaultButton(box->addButton(QMessageBox::Cancel));
    confirmation_ = box;
    // open returns at once, so the answer arrives here. The box is still sending its signal, so it
    // goes through deleteLater, and confirmation_ is cleared first so that a new question can be
    // asked. Any way out but the Delete button changes nothing.
    connect(box, &QMessageBox::finished, this, [this, box, remove] {
        const bool confirmed = box->clickedButton() == remove;
        confirmation_ = nullptr;
        box->deleteLater();
        if (!confirmed) return;
        setSelection(0);
        ProfileStore& profiles = manager_.profiles();
        profiles.deleteProfile(profiles.activeID());
    });
    box->open();
}

// Runs at every show, not just the first, so both calls have to bear repeating. The undo manager
// is held weakly and may be gone by then.
void MacrosView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    manager_.profiles().setUndoManager(undo_);
    shortcuts_->load();
}

// A button's id is its grid's index. The sign is tested before the cast to size_t, where -1 would
// become a huge index. The refresh runs even when nothing was selected, which puts the mark back
// on the store's current grid.
void MacrosView::chooseGrid(int index) {
    ProfileStore& store = manager_.profiles();
    // Choosing is no edit: the device follows only through onChange.
    if (index >= 0 && store.selectGrid(static_cast<size_t>(index))) store.onChange();
    refreshGridBar();
}

// Rows match the store's order because refreshProfileBar fills them that way, so the row is the
// index. As with a new profile, the selection is reset before the store changes.
void MacrosView::pickProfile(int row) {
    ProfileStore& store = manager_.profiles();
    if (row < 0 || static_cast<size_t>(row) >= store.profiles().size()) return;
    setSelection(0);
    store.select(store.profiles()[static_cast<size_t>(row)].id);
}

void MacrosView::refresh() {
    refreshGridBar();
    canvas_->setButtons(macrosCurrentGrid(manager_.profiles()));
    refreshProfileBar();
    refreshInspector();
}

// One grid shows only the Add Grid button; two or more show the numbered buttons and the menu
// instead. Numbered buttons are added and removed at the end of the list, so a button's id stays
// its index.
void MacrosView::refreshGridBar() {
    const MacroProfile& profile = manager_.profiles().activeProfile();
    const size_t n = profile.grids.size();
    const size_t c = profile.currentGrid;
    const bool several = n >= 2;
    addGrid_->setVisible(!several);
    segments_->setVisible(several);
    gridMenuButton_->setVisible(several);
    hint_->setText(several
                       ? QStringLiteral(
                             "Drag keys to rearrange. Swipe up or down on Tarn to change grids.")
                       : QStringLiteral(
                             "Drag keys to rearrange. Changes appear on Tarn as you edit."));

    // With one grid this is 0, not 1: going from 2 grids to 1 removes both buttons, and from 1 to
    // 2 makes two, with ids 0 and 1 and the texts 1 and 2.
    const size_t shown = several ? n : 0;
    while (gridSegmentButtons_.size() > shown) {
        QToolButton* button = gridSegmentButtons_.back();
        gridSegmentButtons_.pop_back();
        gridGroup_->removeButton(button);
        // deleteLater waits for the event loop, and until then the button would still be seen.
        button->hide();
        button->deleteLater();
    }
    while (gridSegmentButtons_.size() < shown) {
        auto* button = new QToolButton(segments_);
        const int index = static_cast<int>(gridSegmentButtons_.size());
        button->setText(QString::number(index + 1));
        button->setCheckable(true);
        gridGroup_->addButton(button, index);
        segments_->layout()->addWidget(button);
        gridSegmentButtons_.push_back(button);
    }
    if (several) {
        // Without the blocker the check would emit idToggled and lead through chooseGrid back into
        // this method.
        const QSignalBlocker blocker(gridGroup_);
        gridSegmentButtons_[c]->setChecked(true);
    }

    addGridItem_->setEnabled(n < ProfileStore::kMaxGrids);
    moveUpItem_->setEnabled(c > 0);
    moveDownItem_->setEnabled(c + 1 < n);
    deleteGridItem_->setText(QStringLiteral("Delete Grid %1").arg(c + 1));
}

void MacrosView::refreshProfileBar() {
    const ProfileStore& store = manager_.profiles();
    const auto& profiles = store.profiles();
    {
        // Rows are added or removed to match the count and rewritten only where the text differs,
        // not cleared and refilled. The blocker keeps these steps from being announced as changes
        // of the current profile.
        const QSignalBlocker quiet(picker_);
        const int rows = static_cast<int>(profiles.size());
        while (picker_->count() > rows) picker_->removeItem(picker_->count() - 1);
        while (picker_->count() < rows) picker_->addItem(QString());
        int active = -1;
        for (int row = 0; row < rows; ++row) {
            const MacroProfile& profile = profiles[static_cast<size_t>(row)];
            // Untitled appears in the picker only; the name field below is given the empty name
            // itself.
            const QString text =
                profile.name.empty() ? QStringLiteral("Untitled") : qs(profile.name);
            if (picker_->itemText(row) != text) picker_->setItemText(row, text);
            if (profile.id == store.activeID()) active = row;
        }
        if (picker_->currentIndex() != active) picker_->setCurrentIndex(active);
    }

    const std::string& name = store.activeProfile().name;
    syncText(*name_, qs(name));
    duplicateItem_->setText(menuText("Duplicate “" + name + "”"));
    deleteProfileItem_->setText(menuText("Delete “" + name + "”…"));
    // Off with a single profile, so this item cannot delete the last one.
    deleteProfileItem_->setEnabled(profiles.size() >= 2);
}

// One inspector is kept while a key is selected: updated for the same key, moved for another, and
// built only when there is none. A selection past the end of the grid counts as none, though
// selection_ keeps its value.
void MacrosView::refreshInspector() {
    const MacroGrid& grid = macrosCurrentGrid(manager_.profiles());
    if (selection_ && *selection_ < grid.size()) {
        const size_t index = *selection_;
        if (keyInspector_ && keyInspector_->index() == index) {
            keyInspector_->setButton(grid[index]);
        } else if (keyInspector_) {
            // Moved, not rebuilt: a screen reader would hear the whole form go and come back.
            keyInspector_->showKey(index, grid[index]);
        } else {
            keyInspector_ = new KeyInspector(
                manager_.profiles(), manager_.keyPresses(), manager_.screenshots(),
                {manager_.fields(), manager_.navigator(), manager_.customScreens()}, index,
                grid[index], *shortcuts_, inspectorStack_);
            keyInspector_->focusHome = canvas_;
            inspectorStack_->addWidget(keyInspector_);
            // Made after the rest, it would come last; Tab reaches it after the profile bar.
            tabAfter(*resend_, *keyInspector_);
        }
        inspectorStack_->setCurrentWidget(keyInspector_);
        return;
    }
    if (keyInspector_) {
        // removeWidget does not delete the page. deleteLater does so once control is back in the
        // event loop, as this call may have come from a signal of the inspector itself; the
        // cleared pointer makes the next selection build a new one.
        inspectorStack_->removeWidget(keyInspector_);
        keyInspector_->hide();
        keyInspector_->deleteLater();
        keyInspector_ = nullptr;
    }
    inspectorStack_->setCurrentWidget(placeholder_);
}

// Called at construction and on each change of the device fields, so the button follows the
// connection.
void MacrosView::refreshResend() {
    resend_->setEnabled(manager_.state().isConnected());
}

}  // namespace tarn
