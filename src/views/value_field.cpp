/*
 * Edits one bound text that can contain placeholders, shown as raw text in a line edit and as a
 * row of token buttons with formatting menus. Changes made here, by typing, inserting from the
 * picker or using a token's menu, go through write, which sets the binding and then refreshes from
 * it; document changes in the model run the same refresh, so undo shows up too. The binding holds
 * the text, and tokensOf_ merely remembers which text the token row was built for.
 * DocumentFieldKeys separately turns the line edit's undo keys into steps of the document's
 * history.
 */
#include "views/value_field.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/undo_manager.h"
#include "editor/screen_editor_model.h"
#include "editor/value_field_edits.h"
#include "platform/linux/qt_text.h"
#include "views/pane_kit.h"
#include "views/source_picker_view.h"
#include "views/symbol_icons.h"

namespace tarn {
namespace {

}  // namespace

ValueField::ValueField(const QString& title, Binding<std::string> text, ScreenEditorModel& model,
                       SourceTries& tries, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), model_(model), tries_(tries) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new QLabel(title), 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    line->addLayout(column, 1);

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    field_ = new QLineEdit;
    field_->setObjectName("valueText");
    field_->setAccessibleName(title);
    new DocumentFieldKeys(model_, *field_);
    row->addWidget(field_, 1);
    insert_ = new QToolButton;
    insert_->setObjectName("insertValue");
    insert_->setAutoRaise(true);
    insert_->setIcon(symbolIcon("curlybraces.square"));
    if (insert_->icon().isNull()) insert_->setText("{}");
    insert_->setToolTip("Insert a value: something the computer reads, fetches or is sent");
    insert_->setAccessibleName("Insert Value into " + title);
    row->addWidget(insert_);
    column->addLayout(row);

    tokenRow_ = new QWidget;
    tokens_ = new QHBoxLayout(tokenRow_);
    tokens_->setContentsMargins(0, 0, 0, 0);
    tokens_->setSpacing(4);
    // This stretch stays the last item in the row. It pushes the tokens to the leading side, and
    // rebuildTokens counts on it when clearing and inserting.
    tokens_->addStretch(1);
    column->addWidget(tokenRow_);

    connect(field_, &QLineEdit::textEdited, this,
            [this](const QString& typed) { write(typed.toStdString()); });
    connect(insert_, &QToolButton::clicked, this, [this] { setPicking(true); });
    modelChanged_ = model_.onChange.connect([this](ScreenEditorModel::Field field) {
        if (field == ScreenEditorModel::Field::document) refresh();
    });
    refresh();
}

ValueField::~ValueField() {
    // Deletes an open picker while this field's members still exist. Left to the QWidget
    // destructor as a child, it would outlive them, although its insert callback points back here.
    // Deleting null does nothing.
    delete picker_;
}

void ValueField::refresh() {
    const std::string text = text_.get ? text_.get() : std::string();
    syncText(*field_, qs(text));
    rebuildTokens(text);
}

void ValueField::write(const std::string& text) {
    if (text_.set) text_.set(text);
    // Reads the binding back instead of trusting the argument, so text that the setter altered is
    // shown in its altered form.
    refresh();
}

void ValueField::insertToken(const std::string& token) {
    write(ValueFieldEdits::insertToken(text_.get ? text_.get() : std::string(), token));
    // Ends the run of edits that the model merges, so typing that follows does not join the
    // insertion in one undo step.
    model_.endCoalescing();
    setPicking(false);
}

void ValueField::replaceToken(size_t position, const std::optional<std::string>& replacement) {
    auto changed = ValueFieldEdits::replaceToken(text_.get ? text_.get() : std::string(), position,
                                                 replacement);
    // No result means there was nothing to replace; the binding and the undo grouping are then
    // left alone.
    if (!changed) return;
    write(*changed);
    model_.endCoalescing();
}

void ValueField::setPicking(bool picking) {
    if (picking == isPicking()) return;
    if (!picking) {
        // The picker may be the caller (its Insert button): let it return first.
        SourcePickerView* picker = std::exchange(picker_, nullptr);
        // With picker_ already null and the filter gone, the Hide event sent by the next line
        // cannot lead back into setPicking.
        picker->removeEventFilter(this);
        picker->hide();
        picker->deleteLater();
        return;
    }
    picker_ = new SourcePickerView(model_, tries_,
                                   [this](const std::string& token) { insertToken(token); }, this);
    // Installed before the popup is shown, so that no Hide is missed.
    picker_->installEventFilter(this);
    picker_->popUp(insert_);
}

bool ValueField::eventFilter(QObject* watched, QEvent* event) {
    // Without this, picker_ would go on pointing at a hidden picker after the popup closed itself,
    // and the next click on the insert button would count as already picking.
    if (watched == picker_ && event->type() == QEvent::Hide) {
        // Closed by a click outside or Escape.
        setPicking(false);
        return false;
    }
    return false;
}

// The filter is a child of the field it watches and is destroyed with it, so callers can create
// one with new and keep no pointer.
DocumentFieldKeys::DocumentFieldKeys(ScreenEditorModel& model, QWidget& field)
    : QObject(&field), model_(model) {
    field.installEventFilter(this);
}

bool DocumentFieldKeys::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::FocusOut:
        model_.endCoalescing();
        break;
    // Qt offers a key as ShortcutOverride first and, once that is accepted, delivers it as
    // KeyPress instead of firing a shortcut. Both are consumed for undo and redo, but the step is
    // taken on KeyPress alone, so one keystroke moves the history once.
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        // The field's own history would fight the document's: its undo keys
        // step the window's history, which the field then follows.
        auto* key = static_cast<QKeyEvent*>(event);
        const bool undo = key->matches(QKeySequence::Undo);
        const bool redo = key->matches(QKeySequence::Redo);
        if (!undo && !redo) break;
        event->accept();
        if (event->type() == QEvent::KeyPress) {
            model_.endCoalescing();
            // Without an undo manager nothing is stepped, yet the key is still consumed, so the
            // line edit does not fall back on its own history.
            if (auto history = model_.undoManager()) undo ? history->undo() : history->redo();
        }
        return true;
    }
    default:
        break;
    }
    return false;
}

void ValueField::rebuildTokens(const std::string& text) {
    // refresh runs on document changes of all sorts, many of which leave this text alone.
    // Returning here keeps the existing buttons, along with any menu open on them.
    if (tokensOf_ == text) return;
    tokensOf_ = text;
    // Stops at 1 to spare the stretch: with three tokens the count is 4, and three passes each
    // take the item at index 0.
    while (tokens_->count() > 1) {
        // Later: the change may come from this token's own menu.
        auto* item = tokens_->takeAt(0);
        // The old button lives on until the event loop deletes it, while its replacement may get
        // the same name, such as token0. Clearing the name keeps a lookup from finding the old
        // one.
        item->widget()->setObjectName(QString());
        item->widget()->hide();
        item->widget()->deleteLater();
        // takeAt passes the layout item to the caller, and the item does not own its widget, so
        // the two are disposed of separately.
        delete item;
    }
    const auto placeholders = Template::placeholders(text);
    tokenRow_->setVisible(!placeholders.empty());
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(font.pointSizeF() * 0.85);
    for (size_t position = 0; position < placeholders.size(); ++position) {
        const auto& placeholder = placeholders[position];
        auto* token = new QToolButton;
        token->setObjectName(QString("token%1").arg(position));
        token->setText(qs(TokenMenu::label(placeholder)));
        token->setToolTip(qs(TokenMenu::helpText(placeholder)));
        token->setFont(font);
        token->setPopupMode(QToolButton::InstantPopup);
        token->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

        // Each action reads the placeholder as it is in the text at the
        // moment: the token may be stale by then.
        auto change = [this, position](auto makeText) {
            const auto current = Template::placeholders(text_.get ? text_.get() : std::string());
            // The text may have lost placeholders since the menu was built: position 2 with two
            // left has no target, so the action does nothing.
            if (position >= current.size()) return;
            replaceToken(position, makeText(current[position]));
        };
        auto* menu = new QMenu(token);
        menu->addSection("Show As");
        for (const auto& toggle : TokenMenu::toggles(placeholder)) {
            auto* action = menu->addAction(qs(toggle.label));
            action->setObjectName(qs(toggle.name));
            action->setCheckable(true);
            action->setChecked(toggle.isOn);
            // change and the name are copied into the lambda, because the loop variable is gone by
            // the time the user picks the action.
            connect(action, &QAction::triggered, this, [change, name = toggle.name](bool on) {
                change([&](const Template::Placeholder& p) {
                    return TokenMenu::toggleFormatter(p, name, on);
                });
            });
        }
        auto* round = menu->addMenu("Round");
        round->setObjectName("round");
        for (const auto& rounding : TokenMenu::roundings()) {
            auto* action = round->addAction(qs(rounding.label));
            connect(action, &QAction::triggered, this, [change, decimals = rounding.decimals] {
                change([&](const Template::Placeholder& p) {
                    return TokenMenu::setRounding(p, decimals);
                });
            });
        }
        menu->addSeparator();
        auto* remove = menu->addAction("Remove");
        remove->setObjectName("remove");
        connect(remove, &QAction::triggered, this,
                [this, position] { replaceToken(position, std::nullopt); });
        token->setMenu(menu);
        // After clearing, the stretch sits at index 0. Token 0 goes in there and moves it to 1,
        // token 1 moves it to 2, so the tokens keep text order with the stretch behind them.
        tokens_->insertWidget(static_cast<int>(position), token);
    }
}

}  // namespace tarn
