#pragma once
// The main window: a sidebar of panes in two sections with a settings link at
// its foot, the selected pane beside it, and a toolbar that names the pane
// over the connection summary, offers the page picker and the pane's own
// actions. The selection is kept in the settings; each time the window is
// shown with an "editScreen" launch value it turns to Custom Screens. The
// window owns the undo history its panes share and an Edit menu for it.
// Main thread only.
#include <QMainWindow>
#include <map>
#include <memory>
#include <optional>

#include "app/sidebar_item.h"
#include "base/signal.h"

class QLabel;
class QListWidget;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QToolBar;

namespace tarn {

class CustomScreensView;
class DeviceManager;
class ScreenEditorView;
class ToolbarScreenPicker;
class UndoManager;
struct LaunchArgument;

class MainWindow : public QMainWindow {
public:
    explicit MainWindow(DeviceManager& manager, QWidget* parent = nullptr);
    // With the launch value to look for (tests give their own).
    MainWindow(DeviceManager& manager, const LaunchArgument& editScreen, QWidget* parent = nullptr);
    ~MainWindow() override;

    SidebarItem selection() const { return selection_.read(); }
    // As the sidebar writes it: none stores macros.
    void select(std::optional<SidebarItem> item);

    QWidget& pane(SidebarItem item) const { return *panes_.at(item); }
    QWidget& currentPane() const;
    QListWidget& sidebar() const { return *sidebar_; }
    QWidget& sidebarColumn() const { return *sidebarColumn_; }
    QSplitter& splitView() const { return *split_; }
    QPushButton& settingsLink() const { return *settingsLink_; }
    ToolbarScreenPicker& screenPicker() const { return *picker_; }
    QToolBar& toolbar() const { return *toolbar_; }
    QString paneTitle() const;
    QString subtitle() const;
    const std::shared_ptr<UndoManager>& undoManager() const { return undo_; }
    QAction& undoAction() const { return *undoAction_; }
    QAction& redoAction() const { return *redoAction_; }
    // "Duplicate" in the Edit menu: the focused editor's selected widget.
    QAction& duplicateAction() const { return *duplicateAction_; }
    CustomScreensView& customScreens() const;
    // The screen editor shown in this window, if any.
    ScreenEditorView* shownEditor() const { return shownEditor_; }
    // Whether the app may quit: an editor about to drop edits asks first.
    bool mayQuit();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildSidebar();
    void buildPanes();
    void buildToolbar();
    void buildEditMenu();
    void sidebarSelectionChanged();
    // Shows the stored selection in the sidebar, the stack and the toolbar.
    void showSelection();
    void updateEditMenu();
    void editorChanged();
    void updateDuplicate();

    DeviceManager& manager_;
    const LaunchArgument& editScreen_;
    SidebarSelection selection_;
    std::shared_ptr<UndoManager> undo_;

    QSplitter* split_ = nullptr;
    QWidget* sidebarColumn_ = nullptr;
    QListWidget* sidebar_ = nullptr;
    QPushButton* settingsLink_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    std::map<SidebarItem, QWidget*> panes_;
    QToolBar* toolbar_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    ToolbarScreenPicker* picker_ = nullptr;
    QList<QAction*> paneActions_;
    QAction* undoAction_ = nullptr;
    QAction* redoAction_ = nullptr;
    QAction* duplicateAction_ = nullptr;
    ScreenEditorView* shownEditor_ = nullptr;
    Connection editorModel_;
    bool syncing_ = false;

    Connection deviceChanged_;
    Connection undoChanged_;
};

}  // namespace tarn
