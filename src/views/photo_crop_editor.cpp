/*
 * Builds the crop sheet and wires its controls to a PhotoCropModel, which is the one holder of the
 * framing. A drag, a pinch, a slider move or an edit button changes the model first and then calls
 * refresh(), which renders the new framing and sets the slider, Reset and Save from the model's
 * answers. The widgets therefore follow the model rather than each other. Saving passes the
 * model's adjustment to the callback and accepts the dialog, while Cancel only rejects it.
 */
#include "views/photo_crop_editor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "info/photo_crop_model.h"
#include "platform/linux/qt_text.h"
#include "views/pane_kit.h"
#include "views/photo_crop_preview.h"
#include "views/symbol_icons.h"

namespace tarn {

namespace {

constexpr int kWidth = 520;
// The slider moves in hundredths of a zoom step.
constexpr int kZoomSteps = 100;
constexpr int kOldPhotoWidth = 480;

QLabel* symbolLabel(const char* symbol, QWidget* parent) {
    auto* label = new QLabel(parent);
    setSymbolPixmap(*label, symbol, 16, secondaryLabelColor);
    return label;
}

// The title doubles as tooltip and accessible name, so a button that shows only its icon can still
// be identified. Where the symbol yields no icon, the button falls back to the title as text.
QToolButton* iconButton(const QString& title, const char* symbol) {
    auto* button = new QToolButton;
    button->setText(title);
    button->setToolTip(title);
    button->setAccessibleName(title);
    const QIcon icon = symbolIcon(symbol);
    if (!icon.isNull()) {
        button->setIcon(icon);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    } else {
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

}  // namespace

// The source is moved into source_ first, and the model and the renderer are built from source_,
// not from the emptied parameter. This relies on source_ being declared before them in the class;
// that order also destroys it after the renderer, which reads its pixels in place.
PhotoCropEditor::PhotoCropEditor(const std::string& name, RgbaBitmap source, SourceKind kind,
                                 PhotoAdjustment original, SaveAction onSave, QWidget* parent)
    : QDialog(parent),
      source_(std::move(source)),
      onSave_(std::move(onSave)),
      model_(std::make_unique<PhotoCropModel>(source_.width, source_.height, original)),
      renderer_(std::make_unique<PhotoCropRenderer>(source_)) {
    setModal(true);
    setFixedWidth(kWidth);
    setWindowTitle(tr("Crop ") + qs(name));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    preview_ = new PhotoCropPreview;
    preview_->setAccessibleName(tr("Crop preview of ") + qs(name));
    column->addWidget(preview_, 0, Qt::AlignHCenter);

    auto* zoomRow = new QHBoxLayout;
    zoomRow->setSpacing(10);
    zoomRow->addWidget(symbolLabel("minus.magnifyingglass", this));
    zoom_ = new QSlider(Qt::Horizontal);
    // The limits are cut to whole numbers before the multiplication, so a limit of 2.5 would give
    // 200 rather than 250. Setting the range can move the slider's value, which does not reach the
    // model because valueChanged is connected further down.
    zoom_->setRange(static_cast<int>(PhotoCropModel::kMinZoom) * kZoomSteps,
                    static_cast<int>(PhotoCropModel::kMaxZoom) * kZoomSteps);
    zoom_->setAccessibleName(tr("Zoom"));
    zoomRow->addWidget(zoom_, 1);
    zoomRow->addWidget(symbolLabel("plus.magnifyingglass", this));
    column->addLayout(zoomRow);

    auto* buttons = new QHBoxLayout;
    auto* turns = new QHBoxLayout;
    turns->setSpacing(4);
    rotateLeft_ = iconButton(tr("Rotate Left"), "rotate.left");
    rotateRight_ = iconButton(tr("Rotate Right"), "rotate.right");
    mirror_ = iconButton(tr("Mirror"), "arrow.left.and.right.righttriangle.left.righttriangle.right");
    turns->addWidget(rotateLeft_);
    turns->addWidget(rotateRight_);
    turns->addWidget(mirror_);
    buttons->addLayout(turns);
    reset_ = new QPushButton(tr("Reset"));
    buttons->addWidget(reset_);
    buttons->addStretch(1);
    cancel_ = new QPushButton(tr("Cancel"));
    buttons->addWidget(cancel_);
    save_ = new QPushButton(tr("Save"));
    // Return saves wherever the focus is; the other buttons never take it over.
    for (QPushButton* button : {reset_, cancel_}) button->setAutoDefault(false);
    save_->setDefault(true);
    buttons->addWidget(save_);
    column->addLayout(buttons);

    // Only the width counts: a source 480 wide gets the note however tall it is, and one 481 wide
    // does not. The kind merely selects the wording.
    if (source_.width <= kOldPhotoWidth) {
        note_ = secondaryLabel(
            kind == SourceKind::panelPicture
                ? tr("This photo was added before Tarn kept originals, so zooming enlarges its "
                     "480 × 320 pixels. Add it again for a sharp crop.")
                : tr("This photo is only %1 × %2 pixels, so zooming enlarges its pixels; add a "
                     "larger picture for a sharp crop.")
                      .arg(source_.width)
                      .arg(source_.height));
        QFont footnote = note_->font();
        // A font sized in pixels reports a point size of -1, which must not be scaled.
        if (footnote.pointSizeF() > 0) footnote.setPointSizeF(footnote.pointSizeF() * 0.85);
        note_->setFont(footnote);
        note_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
        // Wrapped at the sheet's width, as tall as that makes it.
        column->addWidget(note_);
    }

    // The preview sends the whole distance from the press point on each move, not the step since
    // the last one; dragEnded marks that the next distances count from a new press.
    connect(preview_, &PhotoCropPreview::dragged, this, [this](double dx, double dy) {
        model_->drag(dx, dy);
        refresh();
    });
    connect(preview_, &PhotoCropPreview::dragEnded, this, [this] { model_->endDrag(); });
    connect(preview_, &PhotoCropPreview::pinched, this, [this](double magnification) {
        model_->pinch(magnification);
        refresh();
    });
    connect(preview_, &PhotoCropPreview::pinchEnded, this, [this] { model_->endPinch(); });
    // A slider value of 150 asks for a zoom of 1.5. refresh() then moves the slider to the zoom
    // the model really applies.
    connect(zoom_, &QSlider::valueChanged, this, [this](int value) {
        model_->setZoom(static_cast<double>(value) / kZoomSteps);
        refresh();
    });
    // The member function pointer is copied into the click handler, which outlives both this
    // helper and the constructor.
    auto edit = [this](QAbstractButton* button, void (PhotoCropModel::*change)()) {
        connect(button, &QAbstractButton::clicked, this, [this, change] {
            ((*model_).*change)();
            refresh();
        });
    };
    edit(rotateLeft_, &PhotoCropModel::rotateLeft);
    edit(rotateRight_, &PhotoCropModel::rotateRight);
    edit(mirror_, &PhotoCropModel::mirror);
    edit(reset_, &PhotoCropModel::reset);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, [this] { save(); });

    // Shows the framing passed in and sets the button states before the first user action; it
    // needs the widgets above to exist.
    refresh();
}

// Defined here because the unique_ptr members need the complete model and renderer types, which
// the header only declares.
PhotoCropEditor::~PhotoCropEditor() = default;

void PhotoCropEditor::refresh() {
    const PhotoAdjustment& adjustment = model_->adjustment();
    preview_->setImage(renderer_->render(adjustment));
    {
        // Without the blocker, setValue would come back through valueChanged and overwrite the
        // model's zoom with the rounded one: 1.234 would show as 123 and return as 1.23. Rounding
        // matters too, since 1.15 * 100 falls just under 115 in floating point and a plain cast
        // would give 114.
        const QSignalBlocker blocker(zoom_);
        zoom_->setValue(static_cast<int>(std::lround(adjustment.appliedZoom() * kZoomSteps)));
    }
    reset_->setEnabled(model_->canReset());
    save_->setEnabled(model_->canSave());
}

void PhotoCropEditor::save() {
    if (saved_ || !model_->canSave()) return;
    // Set before the callback runs, so a second save arriving during it returns at the test above.
    saved_ = true;
    // An empty callback is allowed and skipped, as calling an empty std::function throws. The
    // dialog is still open while the callback runs.
    if (onSave_) onSave_(model_->adjustment());
    accept();
}

}  // namespace tarn
