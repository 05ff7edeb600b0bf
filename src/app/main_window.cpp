/*
 * Builds the main window from a sidebar, a stack with one pane for each sidebar item, a toolbar
 * and an Edit menu. The stored selection decides which pane shows: a click goes through select(),
 * which writes it, and showSelection() then brings the sidebar, stack, title and toolbar into
 * line. showSelection() and editorChanged() call each other, ending once shownEditor_ matches the
 * open editor. One undo manager is shared by the macros pane, the custom screens pane and the Edit
 * menu.
 */
#include "app/main_window.h"

#include <QActionEvent>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "app/settings_opener.h"
#include "app/toolbar_screen_picker.h"
#include "base/app_environment.h"
#include "base/launch_arguments.h"
#include "base/undo_manager.h"
#include "device/connection_summary.h"
#include "device/device_manager.h"
#include "editor/screen_editor_model.h"
#include "platform/linux/qt_text.h"
#include "views/custom_screens_view.h"
#include "views/diagnostics_view.h"
#include "views/macros_view.h"
#include "views/now_playing_view.h"
#include "views/pane_kit.h"
#include "views/screen_editor_view.h"
#include "views/screensaver_view.h"
#include "views/stocks_view.h"
#include "views/symbol_icons.h"

namespace tarn {
namespace {

// Holds a row's SidebarItem as an int; headers leave it unset, which is how showSelection() tells
// them apart.
constexpr int kItemRole = Qt::UserRole;

}  // namespace

MainWindow::MainWindow(DeviceManager& manager, QWidget* parent)
    : MainWindow(manager, LaunchArgument::editScreen(), parent) {}

MainWindow::MainWindow(DeviceManager& manager, const LaunchArgument& editScreen, QWidget* parent)
    : QMainWindow(parent),
      manager_(manager),
      editScreen_(editScreen),
      selection_(manager.settings()),
      undo_(std::make_shared<UndoManager>()) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(qs(appDisplayName()));

    split_ = new QSplitter(Qt::Horizontal, this);
    split_->setChildrenCollapsible(false);
    split_->setMinimumSize(1020, 560);
    buildSidebar();
    stack_ = new QStackedWidget(split_);
    split_->addWidget(stack_);
    // A wider window gives its extra width to the stack, as only index 1 stretches. The starting
    // sizes add up to the window's width: 200 + 880 = 1080.
    split_->setStretchFactor(0, 0);
    split_->setStretchFactor(1, 1);
    split_->setSizes({200, 880});
    setCentralWidget(split_);
    buildPanes();
    buildToolbar();
    buildEditMenu();
    resize(1080, 640);

    deviceChanged_ = manager_.fields().onChange.connect(
        [this] { subtitle_->setText(qs(connectionSummary(manager_.state()))); });
    // Comes after every build step: it reads panes_, picker_ and title_, and through
    // editorChanged() may reach duplicateAction_.
    showSelection();
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow() {
    // Stops the filter while the members it reads still exist; the child widgets are deleted
    // later, by the base class destructors.
    qApp->removeEventFilter(this);
}

void MainWindow::buildSidebar() {
    sidebarColumn_ = new QWidget(split_);
    sidebarColumn_->setMinimumWidth(170);
    sidebarColumn_->setMaximumWidth(260);
    // The settings link sits on the list's own background.
    sidebarColumn_->setBackgroundRole(QPalette::Base);
    sidebarColumn_->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(sidebarColumn_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    sidebar_ = new QListWidget(sidebarColumn_);
    sidebar_->setAccessibleName(QStringLiteral("Sidebar"));
    sidebar_->setSelectionMode(QAbstractItemView::SingleSelection);
    sidebar_->setFrameShape(QFrame::NoFrame);
    sidebar_->setSpacing(2);
    // A header goes in where the section differs from the previous item's, so the items of a
    // section must be adjacent or its header would appear twice.
    std::string_view section;
    for (const auto& info : sidebarItems()) {
        if (info.section != section) {
            section = info.section;
            auto* header = new QListWidgetItem(qs(section), sidebar_);
            // Headers only group the rows: a click on one changes nothing.
            header->setFlags(Qt::NoItemFlags);
            QFont font = header->font();
            font.setBold(true);
            header->setFont(font);
        }
        auto* row = new QListWidgetItem(symbolIcon(info.symbol), qs(info.title), sidebar_);
        row->setData(kItemRole, static_cast<int>(info.item));
    }
    // A header has no icon: every line takes the height of a row with one.
    int lineHeight = 0;
    // Finds the tallest hint first, then gives it to every line with its own width kept: hints of
    // 18 for a header and 24 for a row make both 24.
    for (int i = 0; i < sidebar_->count(); ++i)
        lineHeight = std::max(lineHeight, sidebar_->sizeHintForRow(i));
    for (int i = 0; i < sidebar_->count(); ++i)
        sidebar_->item(i)->setSizeHint(
            QSize(sidebar_->sizeHintForIndex(sidebar_->model()->index(i, 0)).width(), lineHeight));
    followPalette(*sidebar_, "headers", [this] {
        for (int i = 0; i < sidebar_->count(); ++i)
            if (sidebar_->item(i)->flags() == Qt::NoItemFlags)
                sidebar_->item(i)->setForeground(secondaryLabelColor(sidebar_->palette()));
    });
    connect(sidebar_, &QListWidget::itemSelectionChanged, this,
            [this] { sidebarSelectionChanged(); });
    column->addWidget(sidebar_, 1);

    settingsLink_ =
        new QPushButton(symbolIcon("gearshape"), QStringLiteral("Settings"), sidebarColumn_);
    settingsLink_->setFlat(true);
    settingsLink_->setCursor(Qt::PointingHandCursor);
    settingsLink_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setPaletteStyleSheet(*settingsLink_, [this] {
        return QStringLiteral(
                   "QPushButton { text-align: left; border: none; "
                   "padding: 10px 18px; color: %1; }")
            .arg(secondaryLabelColor(inheritedPalette(*settingsLink_)).name());
    });
    connect(settingsLink_, &QPushButton::clicked, this, [] { openSettings(); });
    column->addWidget(settingsLink_);
    split_->addWidget(sidebarColumn_);
}

void MainWindow::buildPanes() {
    // A new SidebarItem needs its own case here, as panes_ must hold a widget for each item that
    // showSelection() can look up.
    for (const auto& info : sidebarItems()) {
        QWidget* pane = nullptr;
        switch (info.item) {
            case SidebarItem::macros:
                pane = new MacrosView(manager_, undo_, stack_);
                break;
            case SidebarItem::diagnostics:
                pane = new DiagnosticsView(manager_, stack_);
                break;
            case SidebarItem::nowPlaying:
                pane = new NowPlayingView(manager_.fields(), manager_.nowPlayingUpdates(), stack_);
                break;
            case SidebarItem::customScreens: {
                auto* screens = new CustomScreensView(manager_, undo_, editScreen_, stack_);
                connect(screens, &CustomScreensView::editorChanged, this,
                        [this] { editorChanged(); });
                pane = screens;
                break;
            }
            case SidebarItem::stocks:
                pane = new StocksView(manager_, stack_);
                break;
            case SidebarItem::screensaver:
                pane = new ScreensaverView(manager_.screensaverControl(), manager_.photoService(),
                                           manager_.scheduler(), manager_.executor(), stack_);
                break;
        }
        stack_->addWidget(pane);
        panes_[info.item] = pane;
    }
}

void MainWindow::buildToolbar() {
    toolbar_ = addToolBar(QStringLiteral("Toolbar"));
    toolbar_->setObjectName(QStringLiteral("toolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The main window's context menu lists the toolbar's toggle action; disabled, it can't hide
    // the toolbar.
    toolbar_->toggleViewAction()->setEnabled(false);

    auto* heading = new QWidget(toolbar_);
    auto* lines = new QVBoxLayout(heading);
    lines->setContentsMargins(8, 2, 8, 2);
    lines->setSpacing(0);
    title_ = new QLabel(heading);
    QFont font = title_->font();
    font.setBold(true);
    title_->setFont(font);
    subtitle_ = new QLabel(qs(connectionSummary(manager_.state())), heading);
    setTextColor(*subtitle_, secondaryLabelColor);
    lines->addWidget(title_);
    lines->addWidget(subtitle_);
    toolbar_->addWidget(heading);

    auto* spacer = new QWidget(toolbar_);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar_->addWidget(spacer);

    picker_ = new ToolbarScreenPicker(manager_.fields(), manager_.navigator(), toolbar_);
    toolbar_->addWidget(picker_);
}

void MainWindow::buildEditMenu() {
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    undoAction_ = edit->addAction(QStringLiteral("Undo"));
    undoAction_->setShortcut(QKeySequence::Undo);
    connect(undoAction_, &QAction::triggered, this, [this] { undo_->undo(); });
    redoAction_ = edit->addAction(QStringLiteral("Redo"));
    redoAction_->setShortcut(QKeySequence::Redo);
    connect(redoAction_, &QAction::triggered, this, [this] { undo_->redo(); });
    undoChanged_ = undo_->onChange.connect([this] { updateEditMenu(); });
    updateEditMenu();

    edit->addSeparator();
    duplicateAction_ = edit->addAction(QStringLiteral("Duplicate"));
    duplicateAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    connect(duplicateAction_, &QAction::triggered, this, [this] {
        if (!shownEditor_) return;
        ScreenEditorModel& model = shownEditor_->model();
        if (const auto* widget = model.selectedWidget()) model.duplicateSelection(widget->id);
    });
    updateDuplicate();
}

// The cast rests on buildPanes() storing a CustomScreensView under this item; at() throws if the
// panes aren't built yet.
CustomScreensView& MainWindow::customScreens() const {
    return static_cast<CustomScreensView&>(*panes_.at(SidebarItem::customScreens));
}

// Points the window at the editor now open on the custom screens pane, or at none when another
// pane is selected. Called by the pane's signal and by showSelection().
void MainWindow::editorChanged() {
    ScreenEditorView* editor =
        selection_.read() == SidebarItem::customScreens ? customScreens().editor() : nullptr;
    if (editor != shownEditor_) {
        shownEditor_ = editor;
        editorModel_.disconnect();
        if (editor)
            editorModel_ = editor->model().onChange.connect([this](ScreenEditorModel::Field field) {
                if (field == ScreenEditorModel::Field::selection ||
                    field == ScreenEditorModel::Field::document)
                    updateDuplicate();
            });
    }
    updateDuplicate();
    // Renews the title and toolbar items for the pane on show. shownEditor_ is already set, so
    // showSelection() doesn't call back here again.
    if (stack_->currentWidget() == panes_.at(SidebarItem::customScreens)) showSelection();
}

void MainWindow::updateDuplicate() {
    duplicateAction_->setEnabled(shownEditor_ && shownEditor_->model().selectedWidget());
}

bool MainWindow::mayQuit() {
    return customScreens().mayLeave();
}

void MainWindow::updateEditMenu() {
    // An empty name leaves the bare verb; a name such as "Move" gives "Undo Move". Both arguments
    // go in at once, so a %1 inside the name stays as text.
    auto label = [](const char* verb, const std::string& name) {
        return name.empty() ? QString::fromLatin1(verb)
                            : QStringLiteral("%1 %2").arg(QLatin1String(verb), qs(name));
    };
    undoAction_->setText(label("Undo", undo_->undoActionName()));
    undoAction_->setEnabled(undo_->canUndo());
    redoAction_->setText(label("Redo", undo_->redoActionName()));
    redoAction_->setEnabled(undo_->canRedo());
}

QWidget& MainWindow::currentPane() const {
    return *stack_->currentWidget();
}

QString MainWindow::paneTitle() const {
    return title_->text();
}

QString MainWindow::subtitle() const {
    return subtitle_->text();
}

void MainWindow::select(std::optional<SidebarItem> item) {
    // No item counts as macros here, so an emptied sidebar selection also has to get past back()
    // before leaving custom screens.
    const SidebarItem next = item.value_or(SidebarItem::macros);
    // Another pane leaves the editor as Back does; the list shows on return.
    if (stack_->currentWidget() == panes_.at(SidebarItem::customScreens) &&
        next != SidebarItem::customScreens && !customScreens().back()) {
        // The editor stays, but the sidebar already highlights the clicked row; this moves the
        // highlight back to the stored selection, which hasn't been written.
        showSelection();
        return;
    }
    selection_.write(item);
    showSelection();
}

void MainWindow::sidebarSelectionChanged() {
    // Ignores the signal caused by showSelection() itself, which would otherwise write the
    // selection and re-enter.
    if (syncing_) return;
    const QList<QListWidgetItem*> selected = sidebar_->selectedItems();
    std::optional<SidebarItem> item;
    if (!selected.isEmpty())
        item = static_cast<SidebarItem>(selected.front()->data(kItemRole).toInt());
    select(item);
}

void MainWindow::showSelection() {
    const SidebarItem item = selection_.read();
    syncing_ = true;
    for (int i = 0; i < sidebar_->count(); ++i) {
        QListWidgetItem* row = sidebar_->item(i);
        const QVariant tag = row->data(kItemRole);
        // A header's role is unset and toInt() would turn it into 0, so isValid() keeps a header
        // from matching an item whose value is 0.
        if (tag.isValid() && static_cast<SidebarItem>(tag.toInt()) == item) {
            sidebar_->setCurrentItem(row, QItemSelectionModel::ClearAndSelect);
            break;
        }
    }
    syncing_ = false;

    QWidget* pane = panes_.at(item);
    stack_->setCurrentWidget(pane);
    title_->setText(qs(sidebarInfo(item).title));
    // The pane's own toolbar items follow it.
    for (QAction* action : paneActions_) toolbar_->removeAction(action);
    // Keeps its own copy of the list: the next call needs it to remove what this one added, after
    // the pane has changed.
    paneActions_ = pane->actions();
    toolbar_->addActions(paneActions_);
    // A toolbar keeps its buttons from Tab; these are the pane's own
    // controls, reached after the screen picker in the order shown.
    QWidget* previous = picker_;
    // Chains each button to the one before: with two actions, Tab goes picker, first, second. An
    // action without a widget is left out and the chain goes on from the last button.
    for (QAction* action : paneActions_) {
        QWidget* button = toolbar_->widgetForAction(action);
        if (!button) continue;
        button->setFocusPolicy(Qt::TabFocus);
        setTabOrder(previous, button);
        previous = button;
    }
    // An editor on top names the file instead.
    ScreenEditorView* editor = item == SidebarItem::customScreens ? customScreens().editor() : nullptr;
    if (editor) title_->setText(editor->navigationTitle());
    // Entering or leaving the custom screens pane changes which editor to follow, even with no
    // signal from the pane itself, so it is checked here.
    if (editor != shownEditor_) editorChanged();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A screen to edit takes precedence over the stored selection; going through select() stores
    // custom screens in its place.
    if (editScreen_.value) select(SidebarItem::customScreens);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // A pane taking back one of its actions, or deleting it, takes it from the
    // toolbar too: the window must not keep it.
    if (event->type() == QEvent::ActionRemoved) {
        QAction* action = static_cast<QActionEvent*>(event)->action();
        // Only the pane on show counts. Taking the action off the toolbar sends another such
        // event, but with the toolbar as watched, so it ends there. removeOne() is false for an
        // action already dropped from the list.
        if (watched == stack_->currentWidget() && paneActions_.removeOne(action))
            toolbar_->removeAction(action);
    }
    // A line edit would keep Ctrl+Z for its own text; edits are undone here.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* field = qobject_cast<QLineEdit*>(watched);
        // Limited to this window, so fields in other windows, such as dialogs, keep their own
        // undo.
        if (field && field->window() == this &&
            (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo))) {
            // An accepted override would send the key to the field as typing. Ignored, and with
            // true keeping the field from seeing it, the event leaves Ctrl+Z to the Edit menu's
            // shortcut.
            event->ignore();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace tarn
