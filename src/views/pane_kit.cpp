#include "views/pane_kit.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "views/symbol_icons.h"

namespace tarn {

QColor secondaryLabelColor(const QPalette& palette) {
    return palette.color(QPalette::PlaceholderText);
}

QFont monospacedFont() {
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

QColor tertiaryLabelColor(const QPalette& palette) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.26f);
    return color;
}

QLabel* secondaryLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    QPalette secondary = label->palette();
    secondary.setColor(QPalette::WindowText, secondaryLabelColor(secondary));
    label->setPalette(secondary);
    return label;
}

void syncText(QLineEdit& field, const QString& text) {
    if (field.text() == text) return;
    const QSignalBlocker blocker(field);
    field.setText(text);
}

void syncText(QPlainTextEdit& field, const QString& text) {
    if (field.toPlainText() == text) return;
    const QSignalBlocker blocker(field);
    field.setPlainText(text);
}

WarningLine::WarningLine(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* icon = new QLabel(this);
    const int side = fontMetrics().height();
    icon->setPixmap(symbolIcon("exclamationmark.triangle").pixmap(side, side));
    layout->addWidget(icon);
    text_ = new QLabel(this);
    text_->setTextFormat(Qt::PlainText);
    QPalette orange = text_->palette();
    orange.setColor(QPalette::WindowText, kWarningOrange);
    text_->setPalette(orange);
    layout->addWidget(text_, 1);
    hide();
}

void WarningLine::setMessage(const QString& message) {
    text_->setText(message);
    setVisible(!message.isEmpty());
}

QString WarningLine::message() const {
    return text_->text();
}

FormSection::FormSection(const QString& header, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    header_ = new QLabel(header, this);
    QFont bold = header_->font();
    bold.setBold(true);
    header_->setFont(bold);
    header_->setVisible(!header.isEmpty());
    layout->addWidget(header_);
    group_ = new QFrame(this);
    group_->setFrameShape(QFrame::StyledPanel);
    rows_ = new QVBoxLayout(group_);
    rows_->setContentsMargins(10, 8, 10, 8);
    rows_->setSpacing(8);
    layout->addWidget(group_);
    footer_ = new QLabel(this);
    footer_->setWordWrap(true);
    footer_->setTextFormat(Qt::PlainText);
    QPalette secondary = footer_->palette();
    secondary.setColor(QPalette::WindowText, secondaryLabelColor(secondary));
    footer_->setPalette(secondary);
    footer_->hide();
    layout->addWidget(footer_);
}

void FormSection::addRow(QWidget* row) {
    rows_->addWidget(row);
}

void FormSection::addRow(const QString& label, QWidget* control) {
    auto* row = new QWidget(group_);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(label, row));
    layout->addStretch(1);
    layout->addWidget(control);
    rows_->addWidget(row);
    // The row's label names a control that has no name of its own for a
    // screen reader; a row of several controls names each itself.
    const auto* button = qobject_cast<QAbstractButton*>(control);
    if (control->accessibleName().isEmpty() && (control->focusPolicy() & Qt::TabFocus) &&
        !(button && !button->text().isEmpty()))
        control->setAccessibleName(label);
}

void FormSection::setFooter(const QString& footer) {
    footer_->setText(footer);
    footer_->setVisible(!footer.isEmpty());
}

void FormSection::setPlain() {
    group_->setFrameShape(QFrame::NoFrame);
    rows_->setContentsMargins(0, 0, 0, 0);
}

FormPage::FormPage(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    sections_ = new QVBoxLayout(content);
    sections_->setContentsMargins(20, 20, 20, 20);
    sections_->setSpacing(18);
    sections_->addStretch(1);
    setWidget(content);
}

FormSection& FormPage::addSection(const QString& header) {
    auto* section = new FormSection(header, widget());
    sections_->insertWidget(sections_->count() - 1, section);
    return *section;
}

AnchoredPopup::AnchoredPopup(QWidget& anchor, Binding<bool> isOpen)
    : QFrame(&anchor, Qt::Popup), anchor_(anchor), isOpen_(std::move(isOpen)) {
    setFrameShape(QFrame::StyledPanel);
}

void AnchoredPopup::refresh() {
    const bool open = isOpen_.get && isOpen_.get();
    if (open == isVisible()) return;
    if (!open) {
        hide();
        return;
    }
    adjustSize();
    move(anchor_.mapToGlobal(QPoint(0, anchor_.height())));
    show();
}

void AnchoredPopup::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    if (isOpen_.get && isOpen_.get() && isOpen_.set) isOpen_.set(false);
}

QWidget* emptyStateView(std::string_view symbol, const QString& title, QLabel** titleOut,
                        QLabel** descriptionOut, QWidget* parent) {
    auto* view = new QWidget(parent);
    auto* layout = new QVBoxLayout(view);
    layout->addStretch(1);
    auto* icon = new QLabel(view);
    icon->setPixmap(tintedSymbol(symbol, 40, secondaryLabelColor(view->palette())));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto* heading = new QLabel(title, view);
    QFont font = heading->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.4);
    heading->setFont(font);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    if (titleOut) *titleOut = heading;
    if (descriptionOut) {
        auto* description = secondaryLabel({}, view);
        description->setAlignment(Qt::AlignCenter);
        layout->addWidget(description);
        *descriptionOut = description;
    }
    layout->addStretch(1);
    return view;
}

}  // namespace tarn
