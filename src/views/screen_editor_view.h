#pragma once
// The visual editor of one screen file: the canvas, the status line and the
// inspector column (shown per "screenEditor.inspectorShown"), or an empty
// state when the file cannot be edited. While it shows in a visible window
// the device shows the screen (once the store holds an approved version) and
// the screen's sources run for the preview; leaving saves at once, drops the
// model's undo steps and stops the preview sources. Leaving while the last
// save was refused keeps the editor as it is when only the window closes.
// Its toolbar actions (Duplicate, Edit as Text, the inspector toggle) are
// its actions(). Main thread only.
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/signal.h"

class QAction;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tarn {

class DeviceManager;
class InspectorToggle;
class ScreenCanvas;
class ScreenEditorModel;
class SourceTries;
class UndoManager;

// The content of the inspector column: the inspector of the selection.
class ScreenEditorInspector : public QWidget {
public:
    ScreenEditorInspector(ScreenEditorModel& model, DeviceManager& manager, SourceTries& tries,
                          QWidget* parent = nullptr);
    ~ScreenEditorInspector() override;
    // The inspector shown now: "Nothing to Edit", or a page, header or widget inspector.
    QWidget* current() const { return current_; }
    // Where the keyboard goes when the inspector holding it is replaced (its
    // widget deleted or duplicated), rather than on to the toolbar or sidebar.
    QWidget* focusHome = nullptr;

private:
    void refresh();
    ScreenEditorModel& model_;
    DeviceManager& manager_;
    SourceTries& tries_;
    QVBoxLayout* layout_;
    QWidget* current_ = nullptr;
    std::string shownKey_;
    Connection modelChanged_;
};

// The node counter, the save state, the problem and the visible findings.
class EditorStatusLine : public QWidget {
public:
    explicit EditorStatusLine(ScreenEditorModel& model, QWidget* parent = nullptr);
    ~EditorStatusLine() override;
    QLabel& counter() const { return *counterText_; }
    QLabel& saving() const { return *saving_; }
    QWidget& problemRow() const { return *problemRow_; }
    QLabel& problem() const { return *problem_; }

private:
    void refresh();
    ScreenEditorModel& model_;
    QLabel* counterIcon_;
    QLabel* counterText_;
    QLabel* saving_;
    QWidget* problemRow_;
    QLabel* problem_;
    QVBoxLayout* issues_;
    Connection modelChanged_;
};

class ScreenEditorView : public QWidget {
public:
    static constexpr std::string_view inspectorShownKey = "screenEditor.inspectorShown";

    ScreenEditorView(std::filesystem::path filePath, DeviceManager& manager,
                     std::weak_ptr<UndoManager> undo, SourceTries& tries, QWidget* parent = nullptr);
    ~ScreenEditorView() override;

    ScreenEditorModel& model() const { return *model_; }
    // The file name without its extension.
    std::string screenID() const;
    // The file name with its extension.
    QString navigationTitle() const;

    bool isInspectorShown() const;
    void setInspectorShown(bool shown);
    bool showPending() const { return showPending_; }
    bool hasAppeared() const { return appeared_; }
    // The last save was refused and edits wait: leaving would drop them.
    bool holdsRefusedEdits() const;

    void appear();
    void disappear();
    // The window's undo history changed.
    void setUndoManager(std::weak_ptr<UndoManager> undo);

    // Runs the screen's sources for the editor while it is approved, else stops them.
    static void refreshPreviewSources(DeviceManager& manager, const ScreenEditorModel& model);

    QAction& duplicateAction() const { return *duplicate_; }
    QAction& editAsTextAction() const { return *editAsText_; }
    InspectorToggle& inspectorToggle() const { return *toggle_; }
    ScreenCanvas* canvas() const { return canvas_; }
    EditorStatusLine* statusLine() const { return status_; }
    QWidget& inspectorColumn() const { return *inspectorColumn_; }
    ScreenEditorInspector& inspector() const { return *inspector_; }
    // The empty state and its parts; shown without a document.
    QWidget& emptyState() const { return *empty_; }
    QLabel& emptyTitle() const { return *emptyTitle_; }
    QLabel& emptyDescription() const { return *emptyDescription_; }
    QPushButton& emptyEditButton() const { return *emptyEdit_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildContent();
    void buildActions();
    void modelChanged(int field);
    void refreshContent();
    void storeReloaded();
    void openFile();
    bool isApprovedInStore() const;

    DeviceManager& manager_;
    std::weak_ptr<UndoManager> undo_;
    SourceTries& tries_;
    std::unique_ptr<ScreenEditorModel> model_;
    bool showPending_ = false;
    bool appeared_ = false;
    int seenGeneration_ = 0;

    QStackedWidget* content_ = nullptr;
    QWidget* editorPage_ = nullptr;
    ScreenCanvas* canvas_ = nullptr;
    EditorStatusLine* status_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* emptyTitle_ = nullptr;
    QLabel* emptyDescription_ = nullptr;
    QPushButton* emptyEdit_ = nullptr;
    QWidget* inspectorColumn_ = nullptr;
    ScreenEditorInspector* inspector_ = nullptr;
    QAction* duplicate_ = nullptr;
    QAction* editAsText_ = nullptr;
    InspectorToggle* toggle_ = nullptr;
    Connection modelChanged_;
    Connection storeChanged_;
};

}  // namespace tarn
