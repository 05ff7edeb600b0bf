#pragma once
// The one-line field for texts that may hold placeholders: the label, the
// text, an insert button that pops up the source picker, and a token button
// per placeholder whose menu changes its formatters or removes it. It edits
// only through its binding; the caller's setter commits with its own undo
// name and coalescing key. Leaving the field and inserting end the model's
// coalescing run, so the next keystroke starts a new undo step. The field
// follows the binding in place when the document changes (cursor, focus and
// typing survive), and its undo keys go to the window's undo history.
#include <QWidget>
#include <optional>
#include <string>

#include "base/signal.h"
#include "views/binding.h"

class QHBoxLayout;
class QLineEdit;
class QToolButton;

namespace tarn {

class ScreenEditorModel;
class SourcePickerView;
class SourceTries;

// A text field over the document: leaving it ends the model's coalescing
// run, and its undo and redo keys step the window's history instead of its own.
class DocumentFieldKeys : public QObject {
public:
    DocumentFieldKeys(ScreenEditorModel& model, QWidget& field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ScreenEditorModel& model_;
};

class ValueField : public QWidget {
public:
    ValueField(const QString& title, Binding<std::string> text, ScreenEditorModel& model,
               SourceTries& tries, QWidget* parent = nullptr);
    ~ValueField() override;

    // Reads the binding again: the field only when its text differs, the
    // tokens only when the text changed.
    void refresh();
    // The source picker's insertion: see ValueFieldEdits::insertToken.
    void insertToken(const std::string& token);
    // A token's change; a position no longer in the text does nothing.
    void replaceToken(size_t position, const std::optional<std::string>& replacement);

    bool isPicking() const { return picker_ != nullptr; }
    void setPicking(bool picking);
    QLineEdit& field() const { return *field_; }
    QToolButton& insertButton() const { return *insert_; }
    // The picker while it is open.
    SourcePickerView* picker() const { return picker_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void write(const std::string& text);
    void rebuildTokens(const std::string& text);

    Binding<std::string> text_;
    ScreenEditorModel& model_;
    SourceTries& tries_;
    QLineEdit* field_;
    QToolButton* insert_;
    QWidget* tokenRow_;
    QHBoxLayout* tokens_;
    std::optional<std::string> tokensOf_;
    SourcePickerView* picker_ = nullptr;
    Connection modelChanged_;
};

}  // namespace tarn
