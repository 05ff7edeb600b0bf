#pragma once
// The inspector of the page header: its title, its detail (a value field) and
// "Remove Header", which then selects the page. It is built once per
// selection and follows the document in place, so a run of keystrokes stays
// one undo step; it is empty while the document is missing or has no header.
#include <QWidget>

#include "base/signal.h"

class QLineEdit;
class QPushButton;

namespace tarn {

class FormSection;
class ScreenEditorModel;
class SourceTries;
class ValueField;

class HeaderInspector : public QWidget {
public:
    HeaderInspector(ScreenEditorModel& model, SourceTries& tries, QWidget* parent = nullptr);

    // Shows the document as it is now.
    void refresh();
    bool isEmpty() const;
    QLineEdit& titleField() const { return *title_; }
    ValueField& detailField() const { return *detail_; }
    QPushButton& removeButton() const { return *remove_; }

private:
    ScreenEditorModel& model_;
    FormSection* texts_;
    FormSection* removal_;
    QLineEdit* title_;
    ValueField* detail_;
    QPushButton* remove_;
    Connection modelChanged_;
};

}  // namespace tarn
