#pragma once
// The inspector of the page as a whole: its title, the header toggle, the
// background, the grid's counts and gap, and the list of its values. Built
// once per selection and updated in place; empty without a document. Grid
// counts go through the model, which may refuse: the stepper then shows the
// count the document still has.
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "base/signal.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace tarn {

class ColorWell;
class FormSection;
class ScreenEditorModel;

// A labelled line with its value text on the right and a stepper that hands
// on the value one step up or down, within its range.
class StepperLine : public QWidget {
public:
    StepperLine(const QString& label, int minimum, int maximum, std::function<void(int)> step,
                QWidget* parent = nullptr);
    void setValue(int value, const QString& text);
    // For a line whose label carries the value and whose range follows it.
    void setLabel(const QString& label);
    void setRange(int minimum, int maximum);
    int value() const { return value_; }
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    QString label() const;
    QString valueText() const;
    // What the arrows do.
    void stepBy(int delta);
    QToolButton& down() const { return *down_; }
    QToolButton& up() const { return *up_; }

private:
    int minimum_;
    int maximum_;
    int value_ = 0;
    std::function<void(int)> step_;
    QLabel* label_;
    QLabel* text_;
    QToolButton* down_;
    QToolButton* up_;
};

class PageInspector : public QWidget {
public:
    explicit PageInspector(ScreenEditorModel& model, QWidget* parent = nullptr);

    void refresh();
    bool isEmpty() const;
    QLineEdit& titleField() const { return *title_; }
    QCheckBox& headerToggle() const { return *header_; }
    ColorWell& background() const { return *background_; }
    StepperLine& columns() const { return *columns_; }
    StepperLine& rows() const { return *rows_; }
    StepperLine& gap() const { return *gap_; }
    // "Gap" with "custom", shown instead of the gap stepper.
    QWidget& customGap() const { return *customGap_; }
    FormSection& gridSection() const { return *grid_; }
    FormSection& valuesSection() const { return *values_; }

private:
    void refreshValues();

    ScreenEditorModel& model_;
    FormSection* page_;
    FormSection* grid_;
    FormSection* values_;
    QLineEdit* title_;
    QCheckBox* header_;
    ColorWell* background_;
    StepperLine* columns_;
    StepperLine* rows_;
    StepperLine* gap_;
    QWidget* customGap_;
    QWidget* valueRows_ = nullptr;
    QVBoxLayout* valuesHolder_;
    std::vector<std::string> shownValues_{"-"};  // label and description of each row shown
    Connection modelChanged_;
};

}  // namespace tarn
