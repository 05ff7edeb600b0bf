#pragma once
// The macro keys pane: the active profile's current grid on the key canvas
// under the grid bar ("Add Grid", or one exclusive button per grid and the
// grid menu), the hint, the profile bar (picker, name field, profile menu,
// apps button, "Resend to Tarn") and the inspector column with the key
// inspector or "No Key Selected". Every change goes through the profile
// store; the pane keeps only the selected position, whether the delete
// confirmation is up, and the inspector's visibility, which is kept in
// "macros.inspectorShown" (on when unset) and switched by the inspector toggle
// it offers for the window's toolbar among its actions(). Widgets follow the
// store in place, so the name field keeps its cursor while typing.
// When shown it hands the window's undo history (held weakly) to the store
// and starts loading its Shortcut names. Main thread only.
#include <QWidget>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/signal.h"

class QAction;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMessageBox;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QToolButton;

namespace tarn {

class DeviceManager;
class InspectorToggle;
class KeyCanvas;
class KeyInspector;
class ProfileAppsButton;
class ShortcutsCatalog;
class UndoManager;

class MacrosView : public QWidget {
public:
    static constexpr std::string_view inspectorShownKey = "macros.inspectorShown";
    static constexpr int kInspectorMinWidth = 260;
    static constexpr int kInspectorIdealWidth = 300;
    static constexpr int kInspectorMaxWidth = 380;

    MacrosView(DeviceManager& manager, std::weak_ptr<UndoManager> undo, QWidget* parent = nullptr);
    ~MacrosView() override;

    bool isInspectorShown() const;
    void setInspectorShown(bool shown);
    InspectorToggle& inspectorToggle() const { return *toggle_; }
    // The inspector column.
    QWidget& inspector() const { return *inspector_; }

    std::optional<size_t> selection() const { return selection_; }
    void setSelection(std::optional<size_t> position);

    // The delete-profile confirmation, up exactly while this is set.
    bool isConfirmingDelete() const { return confirmation_ != nullptr; }
    void setConfirmingDelete(bool confirming);
    QMessageBox* deleteConfirmation() const { return confirmation_; }

    QPushButton& addGridButton() const { return *addGrid_; }
    // The grid bar's buttons "1" to "n", present with two grids or more.
    QWidget& gridSegments() const { return *segments_; }
    QButtonGroup& gridButtons() const { return *gridGroup_; }
    QToolButton& gridMenuButton() const { return *gridMenuButton_; }
    QAction& addGridItem() const { return *addGridItem_; }
    QAction& moveGridUpItem() const { return *moveUpItem_; }
    QAction& moveGridDownItem() const { return *moveDownItem_; }
    QAction& deleteGridItem() const { return *deleteGridItem_; }
    KeyCanvas& canvas() const { return *canvas_; }
    QLabel& hint() const { return *hint_; }

    QComboBox& profilePicker() const { return *picker_; }
    QLineEdit& nameField() const { return *name_; }
    // Shown while the name field is blank: the profile keeps its name.
    QLabel& nameRefusal() const { return *nameRefusal_; }
    QToolButton& profileMenuButton() const { return *profileMenuButton_; }
    QAction& newProfileItem() const { return *newProfileItem_; }
    QAction& duplicateProfileItem() const { return *duplicateItem_; }
    QAction& deleteProfileItem() const { return *deleteProfileItem_; }
    ProfileAppsButton& appsButton() const { return *apps_; }
    QPushButton& resendButton() const { return *resend_; }

    // Null while the placeholder shows.
    KeyInspector* keyInspector() const { return keyInspector_; }
    QWidget& placeholder() const { return *placeholder_; }
    ShortcutsCatalog& shortcuts() const { return *shortcuts_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildGridBar();
    QWidget* buildProfileBar();
    void buildInspector();
    void chooseGrid(int index);
    void pickProfile(int row);
    void refresh();
    void refreshGridBar();
    void refreshProfileBar();
    void refreshInspector();
    void refreshResend();

    DeviceManager& manager_;
    std::weak_ptr<UndoManager> undo_;
    std::unique_ptr<ShortcutsCatalog> shortcuts_;
    std::optional<size_t> selection_ = 0;

    QSplitter* split_ = nullptr;
    QPushButton* addGrid_ = nullptr;
    QWidget* segments_ = nullptr;
    QButtonGroup* gridGroup_ = nullptr;
    std::vector<QToolButton*> gridSegmentButtons_;
    QToolButton* gridMenuButton_ = nullptr;
    QAction* addGridItem_ = nullptr;
    QAction* moveUpItem_ = nullptr;
    QAction* moveDownItem_ = nullptr;
    QAction* deleteGridItem_ = nullptr;
    KeyCanvas* canvas_ = nullptr;
    QLabel* hint_ = nullptr;

    QComboBox* picker_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLabel* nameRefusal_ = nullptr;
    QToolButton* profileMenuButton_ = nullptr;
    QAction* newProfileItem_ = nullptr;
    QAction* duplicateItem_ = nullptr;
    QAction* deleteProfileItem_ = nullptr;
    ProfileAppsButton* apps_ = nullptr;
    QPushButton* resend_ = nullptr;
    QMessageBox* confirmation_ = nullptr;

    QWidget* inspector_ = nullptr;
    QStackedWidget* inspectorStack_ = nullptr;
    QWidget* placeholder_ = nullptr;
    KeyInspector* keyInspector_ = nullptr;
    InspectorToggle* toggle_ = nullptr;

    Connection storeChanged_;
    Connection deviceChanged_;
};

}  // namespace tarn
