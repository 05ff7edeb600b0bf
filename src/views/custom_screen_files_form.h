#pragma once
// The Custom Screens pane's root page: one row per screen file with the
// failure line and the footer, or, with no files, the empty state with its own
// buttons; the toolbar's "New Screen" menu and "Show in File Manager"; the trash
// confirmation and the review sheet. Creating, duplicating and trashing
// report a failure only in the failure line, which the next success of one of
// them clears. Files open in the screen editor (editRequested) or, when the
// editor cannot take them, with the desktop's default application.
// Main thread only.
#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/signal.h"
#include "platform/file_revealer.h"
#include "screens/custom_screen_store.h"

class QAction;
class QLabel;
class QMenu;
class QMessageBox;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tarn {

class FormSection;
class ScreenDataSources;
class ScreenFileRow;
class ScreenNavigator;
class ScreenPermissionsSheet;
class WarningLine;
class Workspace;
struct ScreenFileActionHandlers;

class CustomScreenFilesForm : public QWidget {
    Q_OBJECT

public:
    // The rows follow the page on show, the store and the data sources' failures;
    // "Show on Device" and a new screen go through the navigator. Files open
    // as text through the workspace, and are revealed through the file
    // manager unless a revealer is given.
    CustomScreenFilesForm(CustomScreenStore& store, ScreenDataSources& data,
                          ScreenNavigator& navigator, Workspace& workspace,
                          std::unique_ptr<FileRevealer> revealer = {}, QWidget* parent = nullptr);
    ~CustomScreenFilesForm() override;

    // The operations of the toolbar, the empty state and the rows.
    void addEmptyGrid();
    void addFromTemplate(const ScreenTemplate& screenTemplate);
    void openFile(const CustomScreenStore::FileReport& report);
    void duplicateFile(const CustomScreenStore::FileReport& report);
    // Asks first: the file goes only on "Move to Trash".
    void confirmTrash(const CustomScreenStore::FileReport& report);
    void trashFile(const CustomScreenStore::FileReport& report);
    void review(const CustomScreen& screen);

    const std::optional<std::string>& failure() const { return failure_; }
    // The file whose trash confirmation is open.
    const std::optional<std::string>& trashing() const { return trashing_; }
    QMessageBox* trashConfirmation() const;
    ScreenPermissionsSheet* reviewSheet() const;

    // "New Screen" and "Show in File Manager", for the window's toolbar.
    QList<QAction*> toolbarActions() const;
    QMenu& newScreenMenu() const { return *newScreenMenu_; }
    QAction& showInFileManagerAction() const { return *showInFileManager_; }

    bool showsEmptyState() const;
    QPushButton& emptyGridButton() const { return *emptyGridButton_; }
    QToolButton& fromTemplateButton() const { return *fromTemplateButton_; }
    // The failure line of the state shown.
    WarningLine& failureLine() const;
    FormSection& section() const { return *section_; }
    // In the store's order.
    std::vector<ScreenFileRow*> rows() const;

Q_SIGNALS:
    // The file is to open in the screen editor.
    void editRequested(const std::filesystem::path& file);

private:
    void fillTemplates(QMenu& menu);
    void sync();
    void setFailure(std::optional<std::string> failure);
    const CustomScreenStore::FileReport* reportOf(const std::string& fileName) const;
    ScreenFileRow* makeRow(const std::string& fileName);
    std::filesystem::path fileOf(const std::string& fileName) const;
    void openWithDefaultApplication(const std::filesystem::path& file);

    CustomScreenStore& store_;
    ScreenDataSources& data_;
    ScreenNavigator& navigator_;
    Workspace& workspace_;
    std::unique_ptr<FileRevealer> revealer_;
    std::unique_ptr<ScreenFileActionHandlers> actionHandlers_;
    std::optional<std::string> failure_;
    std::optional<std::string> trashing_;
    QPointer<QMessageBox> trashBox_;
    QPointer<ScreenPermissionsSheet> sheet_;

    QStackedWidget* pages_;
    QWidget* emptyPage_;
    QPushButton* emptyGridButton_;
    QToolButton* fromTemplateButton_;
    WarningLine* emptyFailure_;
    QWidget* listPage_;
    FormSection* section_;
    QVBoxLayout* rowsLayout_;
    WarningLine* listFailure_;
    std::vector<std::string> rowOrder_;
    std::map<std::string, ScreenFileRow*> rows_;

    QAction* newScreen_;
    QMenu* newScreenMenu_;
    QAction* showInFileManager_;
    Connection storeChanged_;
};

}  // namespace tarn
