#pragma once
// The main window's Screensaver pane: when the screensaver starts, the photo
// library (add from the photo picker, from files or by dropping pictures on
// the pane; order, frame in the crop sheet, remove after a confirmation), how
// often photos change, the clock style, and the last photo failure. It reads
// the screensaver's fields as they change, acts through DeviceScreensaver and
// stores nothing itself; its view state is the crop sheet, the remove
// confirmation and the drop outline.
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/signal.h"
#include "info/screensaver_pane_model.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QMessageBox;
class QPushButton;
class QVBoxLayout;

namespace tarn {

class BackgroundExecutor;
class DeviceScreensaver;
class PhotoCropEditor;
class PhotoPicker;
class Scheduler;
class ScreensaverPhotoRow;
class ScreensaverPhotoService;
class WarningLine;
struct PickedPhotoItems;

class ScreensaverView : public QWidget {
public:
    // The files chosen in the open panel; none when it was cancelled.
    using ChooseFiles = std::function<std::optional<std::vector<std::filesystem::path>>()>;

    // Imports go to the photo service; the scheduler names picked photos by
    // the time; the desktop's picker reads files on the executor (none: on
    // the main thread).
    ScreensaverView(DeviceScreensaver& screensaver, ScreensaverPhotoService& photos,
                    Scheduler& scheduler, BackgroundExecutor* executor, QWidget* parent = nullptr);
    // With a picker and an open panel of the caller's (the picker outlives the view).
    ScreensaverView(DeviceScreensaver& screensaver, ScreensaverPhotoService& photos,
                    Scheduler& scheduler, PhotoPicker& picker, ChooseFiles chooseFiles,
                    QWidget* parent = nullptr);
    ~ScreensaverView() override;

    QCheckBox& idleSwitch() const { return *idle_; }
    QComboBox& idleTimeoutPicker() const { return *timeout_; }
    QCheckBox& lockSwitch() const { return *onLock_; }
    QLabel& emptyText() const { return *empty_; }
    const std::vector<ScreensaverPhotoRow*>& photoRows() const { return rows_; }
    QPushButton& fromPhotosButton() const { return *fromPhotos_; }
    QPushButton& fromFilesButton() const { return *fromFiles_; }
    QWidget& changeEveryRow() const { return *intervalRow_; }
    QComboBox& changeEveryPicker() const { return *interval_; }
    QWidget& clockRow() const { return *styleRow_; }
    QComboBox& clockPicker() const { return *style_; }
    QLabel& styleDescription() const { return *styleDescription_; }
    WarningLine& errorLine() const { return *error_; }
    QWidget& dropOutline() const { return *outline_; }
    // Open exactly while a photo waits for removal, or is being framed.
    QMessageBox* removeConfirmation() const { return confirmation_; }
    PhotoCropEditor* cropSheet() const { return cropSheet_; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ScreensaverView(DeviceScreensaver& screensaver, ScreensaverPhotoService& photos,
                    Scheduler& scheduler, BackgroundExecutor* executor, PhotoPicker* picker,
                    ChooseFiles chooseFiles, QWidget* parent);
    void build();
    void refresh();
    void refreshRows();
    void setDropTargeted(bool targeted);
    // `name`: what the photo's row is read as, for the sheet's title.
    void startCrop(const ScreensaverState::Photo& photo, const std::string& name);
    void confirmRemoval(const ScreensaverState::Photo& photo);
    void pickPhotos();
    void chooseFiles();
    void importItems(PickedPhotoItems items);

    DeviceScreensaver& screensaver_;
    ScreensaverPhotoService& photos_;
    Scheduler& scheduler_;
    std::unique_ptr<PhotoPicker> ownPicker_;
    PhotoPicker* picker_;
    ChooseFiles chooseFiles_;

    QCheckBox* idle_ = nullptr;
    QComboBox* timeout_ = nullptr;
    QCheckBox* onLock_ = nullptr;
    QLabel* empty_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    std::vector<ScreensaverPhotoRow*> rows_;
    std::vector<ScreensaverState::Photo> shownPhotos_;
    QPushButton* fromPhotos_ = nullptr;
    QPushButton* fromFiles_ = nullptr;
    QWidget* intervalRow_ = nullptr;
    QComboBox* interval_ = nullptr;
    QWidget* styleRow_ = nullptr;
    QComboBox* style_ = nullptr;
    QLabel* styleDescription_ = nullptr;
    WarningLine* error_ = nullptr;
    QWidget* outline_ = nullptr;
    QMessageBox* confirmation_ = nullptr;
    PhotoCropEditor* cropSheet_ = nullptr;
    Connection changed_;
};

}  // namespace tarn
