/*
 * Shows the page header of a ScreenEditorModel as a form and writes edits back to it. Typing goes
 * to the model through updatePage(), and the model's change signal calls refresh(), which hides
 * both sections when there is no header and otherwise updates the title. The detail takes another
 * path: its field is given a binding that reads and writes the document itself.
 */
#include "views/header_inspector.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/page_inspector_texts.h"
#include "editor/screen_editor_model.h"
#include "platform/linux/qt_text.h"
#include "views/pane_kit.h"
#include "views/value_field.h"

namespace tarn {

HeaderInspector::HeaderInspector(ScreenEditorModel& model, SourceTries& tries, QWidget* parent)
    : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    texts_ = new FormSection("Header");
    title_ = new QLineEdit;
    title_->setObjectName("headerTitle");
    title_->setAccessibleName("Title");
    new DocumentFieldKeys(model_, *title_);
    texts_->addRow("Title", title_);
    // textEdited comes from the user's typing and not from setText(), so the text refresh() puts
    // in the field does not come back as another edit.
    connect(title_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        model_.updatePage("Change Header", "header.title",
                          [text = typed.toStdString()](ScreenDocument& document) {
                              if (document.header) document.header->title = text;
                          });
    });
    Binding<std::string> detail{
        [this] {
            const auto& document = model_.document();
            if (!document || !document->header) return std::string();
            return document->header->detail.value_or(std::string());
        },
        [this](std::string text) {
            model_.updatePage("Change Header", "header.detail", [&](ScreenDocument& document) {
                if (!document.header) return;
                // An emptied field is stored as no detail at all, and the getter above turns that
                // back into empty text. Clearing "Soon" thus leaves nullopt, not an empty string.
                document.header->detail = text.empty() ? std::nullopt : std::optional(text);
            });
        }};
    detail_ = new ValueField("Detail", std::move(detail), model_, tries);
    texts_->addRow(detail_);
    texts_->addRow(secondaryLabel(qs(PageInspectorTexts::kHeaderCaption)));
    layout->addWidget(texts_);

    removal_ = new FormSection;
    remove_ = new QPushButton("Remove Header");
    remove_->setObjectName("removeHeader");
    setTextColor(*remove_, kFailureRed);
    removal_->addRow(remove_);
    connect(remove_, &QPushButton::clicked, this, [this] {
        if (!model_.document()) return;
        model_.updatePage("Remove Header", std::nullopt,
                          [](ScreenDocument& document) { document.header.reset(); });
        model_.setSelection(ScreenEditorModel::Selection::page());
    });
    layout->addWidget(removal_);
    layout->addStretch(1);

    modelChanged_ = model_.onChange.connect([this](ScreenEditorModel::Field field) {
        if (field == ScreenEditorModel::Field::document) refresh();
    });
    // Fills the form from the document it opens on, without waiting for the model's next change.
    refresh();
}

bool HeaderInspector::isEmpty() const {
    const auto& document = model_.document();
    return !document || !document->header;
}

void HeaderInspector::refresh() {
    const bool shown = !isEmpty();
    texts_->setVisible(shown);
    removal_->setVisible(shown);
    // isEmpty() has ruled out a missing document and a missing header, which both dereferences
    // here rely on.
    if (shown) syncText(*title_, qs(model_.document()->header->title));
}

}  // namespace tarn
