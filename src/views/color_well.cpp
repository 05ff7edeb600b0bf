/*
 * Shows a stored colour text as a swatch and passes picks on through a callback. The well never
 * changes its own value on a pick: in a ColorField the pick goes to the editor model, whose
 * document change runs refresh(), which hands the new text back to the well. The setters do not
 * call the callback, so following the model writes nothing to it.
 */
#include "views/color_well.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>

#include "editor/screen_editor_model.h"
#include "editor/value_field_edits.h"

namespace tarn {

ColorWell::ColorWell(const QString& title, std::string fallback, Set set, QWidget* parent)
    : QWidget(parent), fallback_(std::move(fallback)), set_(std::move(set)) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new QLabel(title));
    line->addStretch(1);
    swatch_ = new QToolButton;
    swatch_->setObjectName("swatch");
    swatch_->setAccessibleName(title);
    swatch_->setIconSize(QSize(36, 16));
    line->addWidget(swatch_);
    connect(swatch_, &QToolButton::clicked, this, [this] { openDialog(); });
    showColor();
}

void ColorWell::setValue(std::optional<std::string> value) {
    if (value == value_) return;
    value_ = std::move(value);
    showColor();
}

void ColorWell::setFallback(std::string fallback) {
    if (fallback == fallback_) return;
    fallback_ = std::move(fallback);
    showColor();
}

void ColorWell::showColor() {
    const auto rgb = ColorWellText::shownColor(value_, fallback_);
    // Unpacks red, green and blue from the high byte down: 0x3366CC gives 51, 102, 204.
    const QColor color = QColor::fromRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    // The shown colour starts out invalid, which equals no real colour, so the constructor's call
    // fills the swatch even when the result is black.
    if (color == shown_) return;
    shown_ = color;
    QPixmap pixmap(swatch_->iconSize());
    pixmap.fill(shown_);
    swatch_->setIcon(pixmap);
}

void ColorWell::pick(const QColor& color) {
    std::optional<std::string> text;
    if (color.isValid()) {
        // Qt's colours are sRGB; the extended form keeps components outside 0...1.
        const QColor srgb = color.toExtendedRgb();
        text = ColorWellText::hexText(srgb.redF(), srgb.greenF(), srgb.blueF());
    }
    // An invalid colour leaves the text empty. The stored value goes along so that the helper can
    // decide whether there is anything to write; with no result the callback is not run.
    if (auto written = ColorWellText::pickedText(value_, text); written && set_) set_(*written);
}

void ColorWell::openDialog() {
    // Made on the first click and then reused, so the signal is connected once and a pick is not
    // delivered twice.
    if (!dialog_) {
        dialog_ = new QColorDialog(this);
        dialog_->setOptions(QColorDialog::DontUseNativeDialog);  // no alpha: ShowAlphaChannel is off
        connect(dialog_, &QColorDialog::colorSelected, this, [this](const QColor& c) { pick(c); });
    }
    // Set at each opening, as the value may have changed since the last one. open() returns at
    // once; the choice arrives later through colorSelected, which a cancelled dialog does not
    // emit.
    dialog_->setCurrentColor(shown_);
    dialog_->open();
}

ColorField::ColorField(const QString& title, ScreenEditorModel& model, const UUID& widgetID,
                       QWidget* parent)
    : QWidget(parent), model_(model), widgetID_(widgetID) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    well_ = new ColorWell(title, "text", [this](const std::string& text) {
        model_.setColor(widgetID_, text, "Change Color", "color");
    });
    column->addWidget(well_);
    followsLine_ = new QWidget;
    auto* line = new QHBoxLayout(followsLine_);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new QLabel(title));
    line->addStretch(1);
    follows_ = new QLabel(kFollowsValue);
    line->addWidget(follows_);
    column->addWidget(followsLine_);
    modelChanged_ = model_.onChange.connect([this](ScreenEditorModel::Field field) {
        if (field == ScreenEditorModel::Field::document) refresh();
    });
    // Both lines are in the layout by now; this first call picks the one to show and replaces the
    // well's initial fallback.
    refresh();
}

void ColorField::refresh() {
    const auto* widget = model_.widget(widgetID_);
    // A widget that is no longer in the document leaves the rows as they last were.
    if (!widget) return;
    const auto line = ColorWellText::colorLine(*widget);
    followsLine_->setVisible(line.followsValue);
    well_->setVisible(!line.followsValue);
    // The hidden well keeps its old value and fallback; both are set again as soon as the colour
    // stops following the value.
    if (line.followsValue) return;
    well_->setFallback(line.fallback);
    well_->setValue(line.value);
}

}  // namespace tarn
