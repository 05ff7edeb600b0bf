#pragma once
// The colour line of a screen file's colour texts. ColorWell shows the text
// (or its fallback; black when it reads as no colour) as a swatch that opens
// the colour dialog without alpha, and hands a pick on as "#RRGGBB" unless it
// equals the stored text exactly. ColorField is a widget's "color" line: a
// list there makes the colour follow the value and is only named; anything
// else is a well that writes through the editor model, one undo step per run
// of picks on one widget.
#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "base/signal.h"
#include "base/uuid.h"

class QColorDialog;
class QLabel;
class QToolButton;

namespace tarn {

class ScreenEditorModel;

class ColorWell : public QWidget {
public:
    using Set = std::function<void(const std::string&)>;
    ColorWell(const QString& title, std::string fallback, Set set, QWidget* parent = nullptr);

    void setValue(std::optional<std::string> value);
    void setFallback(std::string fallback);
    const std::optional<std::string>& value() const { return value_; }
    QColor shownColor() const { return shown_; }

    // The user picked a colour (any colour space); one with no sRGB form is ignored.
    void pick(const QColor& color);
    QToolButton& swatch() const { return *swatch_; }
    // The dialog while it is open.
    QColorDialog* dialog() const { return dialog_; }

private:
    void showColor();
    void openDialog();

    std::optional<std::string> value_;
    std::string fallback_;
    Set set_;
    QColor shown_;
    QToolButton* swatch_;
    QColorDialog* dialog_ = nullptr;
};

class ColorField : public QWidget {
public:
    static constexpr const char* kFollowsValue = "Follows the value (edit as text)";
    ColorField(const QString& title, ScreenEditorModel& model, const UUID& widgetID,
               QWidget* parent = nullptr);
    // Follows the widget as the document has it now.
    void refresh();
    ColorWell& well() const { return *well_; }
    QLabel& followsValue() const { return *follows_; }

private:
    ScreenEditorModel& model_;
    UUID widgetID_;
    ColorWell* well_;
    QWidget* followsLine_;
    QLabel* follows_;
    Connection modelChanged_;
};

}  // namespace tarn
