#pragma once
// The Custom Screens pane as a navigation stack: the list of screen files and,
// pushed on top in its place, the editor of one screen file, with a back
// action. Opening another file replaces the editor. The "editScreen"
// launch value pushes its file once: a name in the Screens folder (".json"
// added when missing) or an absolute path. Leaving an editor whose last save
// was refused asks first. Main thread only.
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>


class QAction;
class QStackedWidget;

namespace tarn {

class CustomScreenFilesForm;
class DeviceManager;
class ScreenEditorView;
class SourceTries;
class UndoManager;
struct LaunchArgument;

class CustomScreensView : public QWidget {
    Q_OBJECT

public:
    CustomScreensView(DeviceManager& manager, std::weak_ptr<UndoManager> undo,
                      const LaunchArgument& editScreen, QWidget* parent = nullptr);
    ~CustomScreensView() override;

    // The file a launch value names; none for an empty value.
    static std::optional<std::filesystem::path> editTarget(std::string_view value,
                                                           const std::filesystem::path& folder);

    // Shows the editor of the file in place of the root page.
    void push(const std::filesystem::path& file);
    // Goes back to the root page; false when the user keeps editing.
    bool back();
    // Whether the shown editor may go: asks when leaving would drop edits.
    bool mayLeave();
    ScreenEditorView* editor() const { return editor_; }
    QWidget& root() const { return *root_; }
    CustomScreenFilesForm& form() const { return *form_; }
    QAction& backAction() const { return *back_; }

    // Asked before edits the last save refused are dropped: true leaves.
    std::function<bool(ScreenEditorView&)> confirmLeave;

Q_SIGNALS:
    // After an editor was pushed or popped.
    void editorChanged();

private:
    DeviceManager& manager_;
    std::weak_ptr<UndoManager> undo_;
    std::unique_ptr<SourceTries> tries_;
    QStackedWidget* stack_;
    QWidget* root_;
    CustomScreenFilesForm* form_;
    ScreenEditorView* editor_ = nullptr;
    QAction* back_;
};

}  // namespace tarn
