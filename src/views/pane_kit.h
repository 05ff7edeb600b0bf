#pragma once
// Pieces the panes share: the platform's label colours, text that follows a
// model without disturbing typing, the orange warning line, a grouped-form
// section in a scrolling page, and a popup under a button.
#include <QFrame>
#include <QScrollArea>
#include <QWidget>
#include <string_view>

#include "views/binding.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace tarn {

// An empty state: the symbol large in the secondary colour over a bold title
// and, when descriptionOut is given, a secondary description, centred.
QWidget* emptyStateView(std::string_view symbol, const QString& title, QLabel** titleOut,
                        QLabel** descriptionOut, QWidget* parent);

// The system's orange, for warnings and badges.
inline const QColor kWarningOrange{0xFF, 0x95, 0x00};
QColor secondaryLabelColor(const QPalette& palette);
QColor tertiaryLabelColor(const QPalette& palette);
// The system's fixed-width face, for logs, code and numbers that line up.
QFont monospacedFont();
// A plain text that wraps, in the secondary colour.
QLabel* secondaryLabel(const QString& text, QWidget* parent = nullptr);

// Sets the text only when it differs, with the field's signals blocked, so a
// model echoing what the user types keeps the cursor, focus and undo.
void syncText(QLineEdit& field, const QString& text);
void syncText(QPlainTextEdit& field, const QString& text);

// A model's error text as one orange line behind the symbol
// "exclamationmark.triangle"; hidden while there is none.
class WarningLine : public QWidget {
public:
    explicit WarningLine(QWidget* parent = nullptr);
    void setMessage(const QString& message);
    QString message() const;

private:
    QLabel* text_;
};

// One section of a grouped form: an optional header, its rows in a framed
// group, and an optional footer in the secondary colour that wraps.
class FormSection : public QWidget {
public:
    explicit FormSection(const QString& header = {}, QWidget* parent = nullptr);
    void addRow(QWidget* row);
    // A label at the leading edge and its control at the trailing edge.
    void addRow(const QString& label, QWidget* control);
    void setFooter(const QString& footer);
    // Rows only, without the group's frame and margins: for an editor whose
    // rows sit among the rows of its host's section.
    void setPlain();
    QLabel& header() const { return *header_; }
    QLabel& footer() const { return *footer_; }

private:
    QLabel* header_;
    QFrame* group_;
    QVBoxLayout* rows_;
    QLabel* footer_;
};

// A pane's form: sections top to bottom in a scroll area.
class FormPage : public QScrollArea {
public:
    explicit FormPage(QWidget* parent = nullptr);
    FormSection& addSection(const QString& header = {});

private:
    QVBoxLayout* sections_;
};

// A popup window under its anchor (a button), open exactly while the owner's
// flag is set: refresh() opens or closes it to match, and closing it any way
// (a click outside, Escape) clears the flag.
class AnchoredPopup : public QFrame {
public:
    AnchoredPopup(QWidget& anchor, Binding<bool> isOpen);
    void refresh();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QWidget& anchor_;
    Binding<bool> isOpen_;
};

}  // namespace tarn
