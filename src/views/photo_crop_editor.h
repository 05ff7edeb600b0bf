#pragma once
// The sheet that frames one screensaver photo: drag and pinch on the preview,
// the zoom slider, quarter turns, the mirror and Reset. Save (Return) hands
// the framing to onSave once and closes; Cancel, Escape or any other way of
// closing hands back nothing. It neither reads nor writes the library.
#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "info/photo_adjustment.h"
#include "info/photo_imaging.h"

class QLabel;
class QPushButton;
class QSlider;
class QToolButton;

namespace tarn {

class PhotoCropModel;
class PhotoCropPreview;
class PhotoCropRenderer;

class PhotoCropEditor : public QDialog {
public:
    using SaveAction = std::function<void(const PhotoAdjustment&)>;
    // The photo's kept original, or its 480 x 320 panel picture for a photo
    // that has none.
    enum class SourceKind { original, panelPicture };

    PhotoCropEditor(const std::string& name, RgbaBitmap source, SourceKind kind,
                    PhotoAdjustment original, SaveAction onSave, QWidget* parent = nullptr);
    ~PhotoCropEditor() override;

    const PhotoCropModel& model() const { return *model_; }
    PhotoCropPreview& preview() const { return *preview_; }
    QSlider& zoomSlider() const { return *zoom_; }
    QToolButton& rotateLeftButton() const { return *rotateLeft_; }
    QToolButton& rotateRightButton() const { return *rotateRight_; }
    QToolButton& mirrorButton() const { return *mirror_; }
    QPushButton& resetButton() const { return *reset_; }
    QPushButton& cancelButton() const { return *cancel_; }
    QPushButton& saveButton() const { return *save_; }
    // Null unless the source is at most 480 px wide; says why zooming blurs.
    QLabel* note() const { return note_; }

private:
    void refresh();
    void save();

    RgbaBitmap source_;
    SaveAction onSave_;
    std::unique_ptr<PhotoCropModel> model_;
    std::unique_ptr<PhotoCropRenderer> renderer_;
    PhotoCropPreview* preview_;
    QSlider* zoom_;
    QToolButton* rotateLeft_;
    QToolButton* rotateRight_;
    QToolButton* mirror_;
    QPushButton* reset_;
    QPushButton* cancel_;
    QPushButton* save_;
    QLabel* note_ = nullptr;
    bool saved_ = false;
};

}  // namespace tarn
