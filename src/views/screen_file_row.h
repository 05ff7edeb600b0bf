#pragma once
// One screen file of the Custom Screens pane: its state icon, title with the
// "On Device" badge, detail, notes, "Allow…" while it waits for approval,
// "Edit" and the actions menu (also its context menu; a double click opens
// the file). It follows the store, the approvals, the page on the device and
// the failing data sources in place. `fileActions` fills the actions menu.
#include <QWidget>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/signal.h"
#include "editor/screen_file_row_model.h"

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tarn {

class FileRevealer;
class ScreenDataSources;
class ScreenNavigator;
class Workspace;

class ScreenFileRow : public QWidget {
    Q_OBJECT

public:
    using Note = ScreenFileRowNote;
    // Fills the actions menu, anew at each opening.
    using FillMenu = std::function<void(QMenu&)>;

    ScreenFileRow(const ScreenNavigator& navigator, CustomScreenStore& store,
                  ScreenDataSources& data, std::string fileName, FillMenu fillMenu,
                  QWidget* parent = nullptr);

    const ScreenFileRowModel& model() const { return model_; }
    void refresh();

    QLabel& statusIcon() const { return *status_; }
    QLabel& titleLabel() const { return *title_; }
    QLabel& badge() const { return *badge_; }
    QLabel& detailLabel() const { return *detail_; }
    // The notes' text labels, in order.
    std::vector<QLabel*> noteLabels() const;
    QPushButton& allowButton() const { return *allow_; }
    QPushButton& editButton() const { return *edit_; }
    QToolButton& actionsButton() const { return *actionsButton_; }

Q_SIGNALS:
    // Allow…: the review sheet for the screen is to open.
    void reviewRequested(const CustomScreen& screen);
    // Edit or a double click: the file is to open, in the screen editor or,
    // when it cannot take it, as text.
    void openRequested();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void showNotes();

    const ScreenNavigator& navigator_;
    CustomScreenStore& store_;
    ScreenDataSources& data_;
    std::string fileName_;
    FillMenu fillMenu_;
    CustomScreenStore::FileReport report_;
    ScreenFileRowModel model_;
    QLabel* status_;
    QLabel* title_;
    QLabel* badge_;
    QLabel* detail_;
    QPushButton* allow_;
    QPushButton* edit_;
    QToolButton* actionsButton_;
    QMenu* actionsMenu_;
    QWidget* notesBox_;
    QVBoxLayout* notes_;
    std::vector<Note> shownNotes_;
    Connection screenChanged_, screensChanged_, approvalsChanged_, failuresChanged_;
};

// What the actions menu's items do beyond the row: the form's state and operations.
struct ScreenFileActionHandlers {
    std::function<void(const CustomScreen&)> review;
    std::function<void(const std::filesystem::path& file)> edit;
    std::function<void(const CustomScreenStore::FileReport&)> duplicate;
    std::function<void(const CustomScreenStore::FileReport&)> trash;
};

// Fills the menu with a report's actions as they stand now.
void fileActions(QMenu& menu, CustomScreenStore& store, ScreenNavigator& navigator,
                 const CustomScreenStore::FileReport& report, Workspace& workspace,
                 FileRevealer& revealer, const ScreenFileActionHandlers& handlers);

// The colour of a row's icon, detail or note.
QColor rowColor(RowColor color, const QPalette& palette);

}  // namespace tarn
