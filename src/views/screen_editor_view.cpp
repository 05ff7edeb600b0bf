/*
 * Puts one screen file's editor together from a canvas, a status line and an inspector column,
 * with an empty page in place of canvas and status line while the model has no document. The view
 * owns the model; its parts hold references to it, and the inspector and status line listen to its
 * change signal themselves instead of being told by the view. The constructor just builds widgets:
 * undo, trust, the save callback, the device's page and the preview sources are hooked up in
 * appear() and let go in disappear(). Show and hide events drive that pair, and the appeared_ flag
 * makes repeated calls harmless.
 */
#include "views/screen_editor_view.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "base/undo_manager.h"
#include "device/device_manager.h"
#include "editor/editor_status.h"
#include "editor/screen_editor_model.h"
#include "platform/file_revealer.h"
#include "platform/linux/qt_text.h"
#include "platform/workspace.h"
#include "screens/custom_screen_store.h"
#include "screens/screen_data_sources.h"
#include "screens/screen_trust.h"
#include "views/header_inspector.h"
#include "views/inspector_toggle.h"
#include "views/page_inspector.h"
#include "views/pane_kit.h"
#include "views/screen_canvas.h"
#include "views/symbol_icons.h"
#include "views/widget_inspector.h"

namespace tarn {
namespace {

using Field = ScreenEditorModel::Field;
using SelectionKind = ScreenEditorModel::Selection::Kind;

// A symbol and a text in one colour, as one row.
QWidget* symbolLine(std::string_view symbol, const PaletteColor& color, const QString& text,
                    QLabel** textOut, QLabel** iconOut = nullptr) {
    // The labels belong to the row, and the row has no parent until the caller adds it to a
    // layout. Either out pointer may be null when the caller has no need to update that label
    // later.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* icon = new QLabel(row);
    auto* label = new QLabel(text, row);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    setTextColor(*label, color);
    setSymbolPixmap(*icon, symbol, 14, readableTone(color));
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(label, 1);
    if (textOut) *textOut = label;
    if (iconOut) *iconOut = icon;
    return row;
}

}  // namespace

// Inspector column

ScreenEditorInspector::ScreenEditorInspector(ScreenEditorModel& model, DeviceManager& manager,
                                             SourceTries& tries, QWidget* parent)
    : QWidget(parent), model_(model), manager_(manager), tries_(tries) {
    layout_ = new QVBoxLayout(this);
    // Clear of the window's edge as the canvas is, which keeps 20 on its right.
    layout_->setContentsMargins(0, 20, 20, 20);
    // Document changes count as well as selection changes, since a selected widget can leave the
    // document while the selection still names it.
    modelChanged_ = model_.onChange.connect([this](Field field) {
        if (field == Field::selection || field == Field::document) refresh();
    });
    // shownKey_ starts empty and matches none of the keys, so this first call builds an inspector.
    refresh();
}

ScreenEditorInspector::~ScreenEditorInspector() = default;

void ScreenEditorInspector::refresh() {
    // Rebuilt only when what it inspects changes, so typing keeps its focus.
    std::string key;
    // The key names what is inspected, not its contents. Editing the selected widget gives the
    // same "widget" plus UUID as before and returns early; selecting another gives a new UUID and
    // rebuilds. A selected id that the model can't find becomes "gone", which leaves the column
    // empty.
    const auto& selection = model_.selection();
    if (!model_.document()) {
        key = "none";
    } else if (selection && selection->kind == SelectionKind::widget && selection->widgetID) {
        key = model_.widget(*selection->widgetID) ? "widget " + selection->widgetID->uuidString()
                                                  : "gone";
    } else if (selection && selection->kind == SelectionKind::header) {
        key = "header";
    } else {
        key = "page";
    }
    if (key == shownKey_) return;
    // Stored before the rebuild, so a nested call with the same key stops at the test above.
    shownKey_ = key;
    // Focus has to move before the old inspector is hidden, because Qt hands the focus of a hidden
    // widget to the next one in the tab order.
    if (current_) {
        // Its own Delete button may be the one reporting this change.
        if (focusHome && current_->isAncestorOf(QApplication::focusWidget()))
            focusHome->setFocus(Qt::OtherFocusReason);
        layout_->removeWidget(current_);
        current_->hide();
        // Deleted from the event loop, not here: a signal handler of one of its children may still
        // be on the call stack. Hiding it first keeps it from being drawn until then.
        current_->deleteLater();
        current_ = nullptr;
    }
    if (key == "none") {
        current_ = emptyStateView("square.dashed", QStringLiteral("Nothing to Edit"), nullptr,
                                  nullptr, this);
    } else if (key == "page") {
        current_ = new PageInspector(model_, this);
    } else if (key == "header") {
        current_ = new HeaderInspector(model_, tries_, this);
    } else if (key != "gone") {
        // What remains is a "widget" key, which is set only after both selection and widgetID were
        // checked, so the dereference holds.
        current_ =
            new WidgetInspector(model_, *selection->widgetID, tries_, manager_.screenshots(),
                                {manager_.fields(), manager_.navigator(), manager_.customScreens()},
                                manager_.actionRunner(), this);
    }
    if (current_) layout_->addWidget(current_);
}

// Status line

EditorStatusLine::EditorStatusLine(ScreenEditorModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);

    auto* first = new QHBoxLayout;
    first->setSpacing(12);
    QWidget* counter =
        symbolLine("square.stack.3d.up", secondaryLabelColor, {}, &counterText_, &counterIcon_);
    // By this rule two cards and a sparkline of 10 points take 2 x 3 + 2 x 10 = 26 nodes.
    counter->setToolTip(QStringLiteral("The device holds %1 nodes for a page's widgets; a card "
                                       "is 3, a sparkline twice its points")
                            .arg(kEditorNodeLimit));
    // symbolLine turns wrapping on; the counter shares its row with the saving label and stays on
    // one line.
    counterText_->setWordWrap(false);
    first->addWidget(counter);
    saving_ = new QLabel(QStringLiteral("Saving…"), this);
    setTextColor(*saving_, secondaryLabelColor);
    first->addWidget(saving_);
    first->addStretch(1);
    rows->addLayout(first);

    problemRow_ = symbolLine("exclamationmark.octagon", fixedColor(kFailureRed), {}, &problem_);
    rows->addWidget(problemRow_);
    issues_ = new QVBoxLayout;
    issues_->setSpacing(4);
    rows->addLayout(issues_);

    // Listens to all fields, unlike the inspector, because the count, save state, problem and
    // findings don't hang on a single one.
    modelChanged_ = model_.onChange.connect([this](Field) { refresh(); });
    refresh();
}

EditorStatusLine::~EditorStatusLine() = default;

void EditorStatusLine::refresh() {
    const int64_t count = editorNodeCount(model_);
    PaletteColor tone = secondaryLabelColor;
    switch (nodeCounterTone(count)) {
        case NodeCounterTone::secondary:
            break;
        case NodeCounterTone::orange:
            tone = fixedColor(kWarningOrange);
            break;
        case NodeCounterTone::red:
            tone = fixedColor(kFailureRed);
            break;
    }
    counterText_->setText(QStringLiteral("%1 of %2 nodes").arg(count).arg(kEditorNodeLimit));
    setTextColor(*counterText_, tone);
    setSymbolPixmap(*counterIcon_, "square.stack.3d.up", 14, readableTone(tone));

    // A failed save leaves the changes unsaved, so without the second test "Saving…" would stay up
    // beside the problem.
    saving_->setVisible(model_.hasUnsavedChanges() && !model_.saveProblem());

    // When both are set the save problem wins, and the refusal shows once that is cleared. With
    // neither, the row is hidden and takes no space.
    const auto& problem = model_.saveProblem() ? model_.saveProblem() : model_.refusal();
    problem_->setText(problem ? qs(*problem) : QString());
    problemRow_->setVisible(problem.has_value());

    // takeAt() hands over the layout item but not its widget, so both are deleted. It returns null
    // once the layout is empty, which ends the loop.
    while (QLayoutItem* item = issues_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& issue : visibleIssues(model_)) {
        // Severities other than warning get the red octagon.
        const bool warning = issue.severity == ScreenIssue::Severity::warning;
        issues_->addWidget(symbolLine(
            warning ? "exclamationmark.triangle" : "exclamationmark.octagon",
            fixedColor(warning ? kWarningOrange : kFailureRed), qs(issue.text()), nullptr));
    }
}

// The editor

ScreenEditorView::ScreenEditorView(std::filesystem::path filePath, DeviceManager& manager,
                                   std::weak_ptr<UndoManager> undo, SourceTries& tries,
                                   QWidget* parent)
    : QWidget(parent),
      manager_(manager),
      undo_(std::move(undo)),
      tries_(tries),
      model_(
          std::make_unique<ScreenEditorModel>(std::move(filePath), nullptr, manager.scheduler())) {
    // The order matters: refreshContent() and modelChanged() use the canvas, the inspector and the
    // Duplicate action, so both build steps come before the connection and the first refresh.
    buildContent();
    buildActions();
    modelChanged_ =
        model_->onChange.connect([this](Field field) { modelChanged(static_cast<int>(field)); });
    refreshContent();
}

// Defined here, where ScreenEditorModel is a complete type, as the unique_ptr needs to delete it.
ScreenEditorView::~ScreenEditorView() {
    // Quitting with the editor shown still saves and stops its sources.
    disappear();
    // Disconnected after disappear(), whose save may still report changes, and before the members
    // those handlers use are destroyed.
    modelChanged_.disconnect();
    storeChanged_.disconnect();
}

std::string ScreenEditorView::screenID() const {
    // Only the last extension is cut: "clock.day.json" gives "clock.day". This id is what the
    // store, the navigator and the canvas's values are asked for.
    return model_->filePath().stem().string();
}

QString ScreenEditorView::navigationTitle() const {
    return qs(model_->filePath().filename().string());
}

void ScreenEditorView::buildContent() {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    content_ = new QStackedWidget(this);
    editorPage_ = new QWidget(content_);
    auto* column = new QVBoxLayout(editorPage_);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    canvas_ = new ScreenCanvas(*model_, editorPage_);
    canvas_->setMaximumWidth(ScreenCanvas::kMaxWidth);
    canvas_->followValues(manager_.screenData(), screenID());
    column->addWidget(canvas_, 0, Qt::AlignLeft | Qt::AlignTop);
    status_ = new EditorStatusLine(*model_, editorPage_);
    column->addWidget(status_);
    column->addStretch(1);
    content_->addWidget(editorPage_);

    empty_ = emptyStateView("curlybraces", {}, &emptyTitle_, &emptyDescription_, content_);
    emptyEdit_ = new QPushButton(QStringLiteral("Edit as Text"), empty_);
    // The cast is unchecked and index 4 counts the items emptyStateView() put in its layout, so a
    // change to that layout must be matched here.
    static_cast<QVBoxLayout*>(empty_->layout())->insertWidget(4, emptyEdit_, 0, Qt::AlignCenter);
    // No save first, unlike the toolbar action, as this page shows while there is no document.
    connect(emptyEdit_, &QPushButton::clicked, this, [this] { openFile(); });
    content_->addWidget(empty_);
    row->addWidget(content_, 1);

    inspectorColumn_ = new QScrollArea(this);
    auto* scroll = static_cast<QScrollArea*>(inspectorColumn_);
    scroll->setWidgetResizable(true);
    // Its rows narrow, wrap or cut to the column; it scrolls up and down only.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes from field to field; the column follows the focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumWidth(260);
    scroll->setMaximumWidth(380);
    inspector_ = new ScreenEditorInspector(*model_, manager_, tries_, scroll);
    // Set after the inspector's constructor has run, which is early enough: its first refresh has
    // no older inspector to take focus from.
    inspector_->focusHome = canvas_;
    scroll->setWidget(inspector_);
    row->addWidget(inspectorColumn_);
    inspectorColumn_->setVisible(isInspectorShown());
}

void ScreenEditorView::buildActions() {
    duplicate_ =
        new QAction(symbolIcon("plus.square.on.square"), QStringLiteral("Duplicate"), this);
    duplicate_->setToolTip(
        QStringLiteral("Duplicate the selected widget into the next free cell (Ctrl+D)"));
    connect(duplicate_, &QAction::triggered, this, [this] {
        // The selection is read when the action fires, so a trigger with no widget selected does
        // nothing.
        if (const auto* widget = model_->selectedWidget()) model_->duplicateSelection(widget->id);
    });
    editAsText_ = new QAction(symbolIcon("curlybraces"), QStringLiteral("Edit as Text"), this);
    editAsText_->setToolTip(QStringLiteral("Open the file in the default app for JSON files"));
    connect(editAsText_, &QAction::triggered, this, [this] {
        // Saved first so that the other app opens the file with the latest edits.
        model_->save();
        openFile();
    });
    toggle_ = new InspectorToggle([this] { return isInspectorShown(); },
                                  [this](bool shown) { setInspectorShown(shown); }, this);
    addAction(duplicate_);
    addAction(editAsText_);
    addAction(toggle_);
    // Disabled rather than hidden, so the buttons after it keep their places.
    duplicate_->setEnabled(model_->selectedWidget() != nullptr);
}

bool ScreenEditorView::isInspectorShown() const {
    // The column shows until the setting says otherwise.
    return manager_.settings().boolean(inspectorShownKey).valueOr(true);
}

void ScreenEditorView::setInspectorShown(bool shown) {
    // Stored before the toggle refreshes, since the toggle reads its state back through
    // isInspectorShown().
    manager_.settings().set(inspectorShownKey, shown);
    inspectorColumn_->setVisible(shown);
    toggle_->refresh();
}

bool ScreenEditorView::holdsRefusedEdits() const {
    // Both are needed: unsaved changes without a problem are just waiting for their save, which
    // disappear() makes at once.
    return model_->hasUnsavedChanges() && model_->saveProblem().has_value();
}

void ScreenEditorView::openFile() {
    manager_.workspace().openURL(fileURL(model_->filePath()), [](bool) {});
}

void ScreenEditorView::refreshContent() {
    const bool editable = model_->document().has_value();
    content_->setCurrentWidget(editable ? editorPage_ : empty_);
    if (!editable) {
        emptyTitle_->setText(model_->readError() ? QStringLiteral("Cannot Open")
                                                 : QStringLiteral("Edited by Hand"));
        // A read error goes before the reason for not being editable; with neither, the
        // description is cleared so no older text stays.
        QString description;
        if (model_->readError())
            description = qs(*model_->readError());
        else if (model_->notEditable())
            description = qs(model_->notEditable()->text());
        emptyDescription_->setText(description);
    }
    duplicate_->setEnabled(model_->selectedWidget() != nullptr);
}

// Takes an int because the header only forward-declares ScreenEditorModel and can't name its
// nested Field.
void ScreenEditorView::modelChanged(int field) {
    switch (static_cast<Field>(field)) {
        case Field::document:
        case Field::readError:
        case Field::notEditable:
        case Field::selection:
            refreshContent();
            // An inspector made for the new selection comes after the canvas with Tab.
            if (QWidget* inspector = inspector_->current()) tabAfter(*canvas_, *inspector);
            break;
        case Field::screen:
            // Edits made before appear() or after disappear() must not start sources for an editor
            // that isn't showing.
            if (appeared_) refreshPreviewSources(manager_, *model_);
            break;
        default:
            break;
    }
}

bool ScreenEditorView::isApprovedInStore() const {
    // Asks about the store's version of the screen, not the model's, which may hold newer edits. A
    // screen the store doesn't have counts as not approved.
    CustomScreenStore& store = manager_.customScreens();
    const CustomScreen* screen = store.screen(screenID());
    return screen && store.isApproved(*screen);
}

void ScreenEditorView::refreshPreviewSources(DeviceManager& manager,
                                             const ScreenEditorModel& model) {
    ScreenDataSources& sources = manager.screenData();
    const auto& screen = model.screen();
    // Approval is checked for the model's current screen on every call, so an edit that isn't
    // approved stops the preview until a later call finds it approved.
    if (screen && manager.customScreens().isApproved(*screen)) {
        sources.clients[ScreenDataSources::Client::editor] = *screen;
        sources.reconcile();
    } else {
        sources.stop(ScreenDataSources::Client::editor);
    }
}

void ScreenEditorView::appear() {
    if (appeared_) return;
    appeared_ = true;
    CustomScreenStore& store = manager_.customScreens();
    model_->setUndoManager(undo_);
    model_->setTrust(&store.trust());
    model_->onSave = [this](const CustomScreen&) {
        manager_.noteScreenSaved(screenID());
        refreshPreviewSources(manager_, *model_);
    };
    // Noted before connecting, so a reload signal counts only if the generation has moved on since
    // now.
    seenGeneration_ = store.generation();
    storeChanged_ = store.onReload.connect([this] { storeReloaded(); });
    // Remembers that the device was sent to a screen the store has no approved version of yet;
    // storeReloaded() then sends it there again.
    showPending_ = !isApprovedInStore();
    manager_.navigator().show(DeviceScreen::custom(screenID()));
    refreshPreviewSources(manager_, *model_);
}

void ScreenEditorView::storeReloaded() {
    const int generation = manager_.customScreens().generation();
    // With 7 seen, a signal that still finds 7 is ignored, while 8 is recorded and the model told
    // that its file may have changed.
    if (generation == seenGeneration_) return;
    seenGeneration_ = generation;
    model_->fileChanged();
    if (showPending_ && isApprovedInStore()) {
        // Cleared so this happens once; later reloads must not pull the device back from wherever
        // the user has gone.
        showPending_ = false;
        manager_.navigator().show(DeviceScreen::custom(screenID()));
    }
}

void ScreenEditorView::disappear() {
    if (!appeared_) return;
    appeared_ = false;
    // Disconnected before the save, so a store reload caused by it doesn't come back to a view
    // that is leaving.
    storeChanged_.disconnect();
    model_->save();
    // The undo manager is held weakly and may be gone already. If it lives, steps aimed at this
    // model must go, as it can outlive the model.
    if (auto undo = undo_.lock()) undo->removeAllActions(model_.get());
    // Stopped last, because a successful save can run onSave, which may start the preview sources
    // again.
    manager_.screenData().stop(ScreenDataSources::Client::editor);
}

void ScreenEditorView::setUndoManager(std::weak_ptr<UndoManager> undo) {
    // Kept as well as passed on, since appear() hands it to the model again and disappear() clears
    // its steps.
    undo_ = std::move(undo);
    model_->setUndoManager(undo_);
}

void ScreenEditorView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (window()->isVisible()) appear();
}

// Switching to another view leaves the window visible, so disappear() runs even with refused
// edits. When the window closes on them, appeared_ stays true and the next show finds everything
// still connected.
void ScreenEditorView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Closing the window keeps edits the last save refused, editor and all.
    if (holdsRefusedEdits() && !window()->isVisible()) return;
    disappear();
}

}  // namespace tarn
