/*
 * Builds the Stocks pane once, in the constructor, and from then on updates the same widgets from
 * the manager's stock store. Typing goes through edited into the store, and refresh then copies
 * symbols, statuses, time and error back out, so the widgets show what the store holds rather than
 * what was typed. Pressing Return or moving the focus out of a field asks the manager to check
 * that slot. A row in slots_ and a symbol in the store share one index, so the rows must stay in
 * store order. The pointers in slots_ don't own their widgets; the Qt parents do.
 */
#include "views/stocks_view.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <chrono>

#include "device/device_manager.h"
#include "info/stock_store.h"
#include "platform/linux/qt_text.h"
#include "views/pane_kit.h"

namespace tarn {

namespace {

// The platform's small indeterminate progress indicator.
QProgressBar* stockSpinner(QWidget* parent) {
    auto* spinner = new QProgressBar(parent);
    // An equal minimum and maximum of 0 puts QProgressBar into its busy mode, which shows activity
    // without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(16, 16);
    spinner->setAccessibleName(QStringLiteral("Progress"));
    // Hidden from the start, since a child widget otherwise appears together with its parent;
    // refresh shows it when there is something to wait for.
    spinner->hide();
    return spinner;
}

QHBoxLayout* stockRowLayout(QWidget* row, int spacing) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignVCenter);
    return layout;
}

}  // namespace

StocksView::StocksView(DeviceManager& manager, QWidget* parent)
    : QWidget(parent), manager_(manager) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new FormPage(this);
    layout->addWidget(page);

    StockStore& store = manager_.stocks();
    FormSection& symbols = page->addSection(QStringLiteral("Symbols"));
    symbols.setFooter(QStringLiteral("Nasdaq public delayed quotes. No API key is required."));
    for (size_t i = 0; i < store.symbols.size(); ++i) {
        // The lambdas below capture this number by value, because they run long after the loop has
        // ended.
        const int index = static_cast<int>(i);
        auto* content = new QWidget(&symbols);
        QHBoxLayout* row = stockRowLayout(content, 10);
        Slot slot;
        slot.spinner = stockSpinner(content);
        slot.notFound = new WarningLine(content);
        slot.secondary = secondaryLabel({}, content);
        slot.secondary->setWordWrap(false);
        slot.field = new QLineEdit(content);
        slot.field->setFixedWidth(90);
        slot.field->setPlaceholderText(QStringLiteral("Symbol"));
        slot.field->setAccessibleName(QStringLiteral("Symbol %1").arg(index + 1));
        slot.field->installEventFilter(this);
        // textEdited reports the user's edits and not setText, so refresh can rewrite the field
        // without coming back here.
        connect(slot.field, &QLineEdit::textEdited, this,
                [this, index](const QString& text) { edited(index, text); });
        connect(slot.field, &QLineEdit::returnPressed, this,
                [this, index] { manager_.checkStockSymbol(index); });
        row->addWidget(slot.spinner);
        row->addWidget(slot.notFound);
        row->addWidget(slot.secondary);
        row->addWidget(slot.field);
        symbols.addRow(QStringLiteral("Slot %1").arg(index + 1), content);
        slots_.push_back(slot);
    }

    FormSection& refreshing = page->addSection();
    refreshing.setFooter(
        QStringLiteral("Quotes refresh every 15 minutes while the Stocks screen is showing on Tarn."));
    lastUpdated_ = new QLabel(&refreshing);
    refreshing.addRow(QStringLiteral("Last updated"), lastUpdated_);
    auto* buttons = new QWidget(&refreshing);
    QHBoxLayout* buttonRow = stockRowLayout(buttons, 8);
    refreshSpinner_ = stockSpinner(buttons);
    refreshButton_ = new QPushButton(QStringLiteral("Refresh Now"), buttons);
    // The refresh runs on its own; the button follows it only through the store.
    connect(refreshButton_, &QPushButton::clicked, this, [this] { manager_.refreshStocks(); });
    buttonRow->addWidget(refreshSpinner_);
    buttonRow->addWidget(refreshButton_);
    refreshing.addRow(QStringLiteral("Refresh"), buttons);
    error_ = new WarningLine(&refreshing);
    refreshing.addRow(error_);

    // Connected once the widgets exist, because refresh dereferences all of them. The direct call
    // after it fills in what the store already holds.
    storeChanged_ = store.onChange.connect([this] { refresh(); });
    refresh();
}

StocksView::~StocksView() = default;

void StocksView::refresh() {
    const StockStore& store = manager_.stocks();
    // Bounded by both lists: if the store ever held fewer symbols than there are rows, the extra
    // rows would stay as they are instead of reading past its end.
    for (size_t i = 0; i < slots_.size() && i < store.symbols.size(); ++i) {
        Slot& slot = slots_[i];
        const std::string& symbol = store.symbols[i];
        const QString stored = qs(symbol);
        if (slot.field->text() != stored) {
            // Keep the cursor after the characters before it that were kept.
            const std::string before =
                StockStore::cleanSymbol(slot.field->text().left(slot.field->cursorPosition()).toStdString());
            // The prefix has to be cut out before this call replaces the text. With the cursor
            // after 3 characters of which cleaning keeps 2, the cursor lands at 2, or at the end
            // of the stored text if that is shorter.
            syncText(*slot.field, stored);
            slot.field->setCursorPosition(std::min<int>(static_cast<int>(before.size()), stored.size()));
        }

        // Worked out anew on each pass, so the view keeps no status of its own. The kinds exclude
        // one another: checking shows the spinner, notFound fills the warning, unreachable and
        // company share the secondary label, and any other kind leaves all three without content.
        const StockSlotStatus status = stockSlotStatus(store, symbol);
        using Kind = StockSlotStatus::Kind;
        slot.spinner->setVisible(status.kind == Kind::checking);
        slot.notFound->setMessage(status.kind == Kind::notFound ? qs(status.text) : QString());
        slot.notFound->setToolTip(status.kind == Kind::notFound ? qs(status.help) : QString());
        const bool secondary = status.kind == Kind::unreachable || status.kind == Kind::company;
        slot.secondary->setText(secondary ? qs(status.text) : QString());
        slot.secondary->setToolTip(secondary ? qs(status.help) : QString());
        slot.secondary->setVisible(secondary && !status.text.empty());
    }

    if (store.lastUpdated) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
            store.lastUpdated->time_since_epoch());
        // QDateTime converts the seconds to local time by default, so the label shows the user's
        // wall clock, in the short format of their locale.
        const QTime time = QDateTime::fromSecsSinceEpoch(seconds.count()).time();
        lastUpdated_->setText(QLocale().toString(time, QLocale::ShortFormat));
    } else {
        lastUpdated_->setText(QStringLiteral("Never"));
    }
    refreshSpinner_->setVisible(store.isRefreshing);
    // Disabled while a refresh is running, so a second click cannot ask for another.
    refreshButton_->setEnabled(!store.isRefreshing);
    error_->setMessage(store.errorMessage ? qs(*store.errorMessage) : QString());
}

void StocksView::edited(int index, const QString& text) {
    manager_.stocks().setSymbol(index, text.toStdString());
    // A change the store rejects announces nothing; show the stored form anyway.
    refresh();
}

bool StocksView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        for (size_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i].field != watched) continue;
            // When the focus moves from slot 0 to slot 1, Qt sends FocusOut to 0 first, which
            // clears the editing slot, and then FocusIn to 1. The comparison in the other branch
            // keeps a FocusOut from a slot that is no longer the editing one from clearing its
            // successor.
            if (event->type() == QEvent::FocusIn)
                focusChanged(static_cast<int>(i));
            else if (focus_.editing() == static_cast<int>(i))
                focusChanged(std::nullopt);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void StocksView::focusChanged(std::optional<int> slot) {
    // setEditing takes the new slot, or none, and hands back the slot to check, if there is one.
    if (const std::optional<int> left = focus_.setEditing(slot)) manager_.checkStockSymbol(*left);
}

}  // namespace tarn
