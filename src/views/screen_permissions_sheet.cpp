/*
 * Shows in a modal dialog what a custom screen runs, and lets the user approve it or take the
 * approval back. The constructor builds the heading, a list with one entry per permission and four
 * buttons; refresh() then sets the texts and picks the pair of buttons to show from the trust's
 * present answer. It runs again whenever the trust reports a change. The dialog keeps its own copy
 * of the screen, so the content it approves is the content it listed.
 */
#include "views/screen_permissions_sheet.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

#include "editor/screen_file_row_model.h"
#include "platform/linux/qt_text.h"
#include "screens/screen_trust.h"
#include "views/pane_kit.h"
#include "views/symbol_icons.h"

namespace tarn {

namespace {

constexpr int kSheetWidth = 520;
constexpr int kListHeightLimit = 320;
constexpr int kEntryGap = 5;  // around each entry: twice that between two

// The entry the keyboard is on shows a ring, not a fill: its grey titles keep
// their contrast on the list's ground.
class EntryRingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Skips the base class on purpose: the entry's widget supplies the content, and the base would
    // paint its own focus and background under it.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex&) const override {
        if (!(option.state & QStyle::State_HasFocus)) return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(option.palette.color(QPalette::Highlight), 2));
        painter->setBrush(Qt::NoBrush);
        // The 2 px pen straddles its path, so an inset of 1 keeps the ring within the row: it
        // covers the outermost 0 to 2 px.
        painter->drawRoundedRect(QRectF(option.rect).adjusted(1, 1, -1, -1), 4, 4);
        painter->restore();
    }
};

// Entries that wrap: each row is as tall as its entry at the list's width,
// the list as tall as its rows up to its limit, then it scrolls.
class PermissionList : public QListWidget {
public:
    PermissionList() {
        setSelectionMode(QAbstractItemView::NoSelection);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setSpacing(kEntryGap);
        setMaximumHeight(kListHeightLimit);
        // A view does not own its delegate, so the list is made its parent.
        setItemDelegate(new EntryRingDelegate(this));
    }
    // Every item must have its widget set before this runs, as each one is measured. With no
    // frame, entries of 40 and 60 px give (40 + 10) + (60 + 10) = 120.
    void fitRows() {
        // The spacing lies on both sides of an entry, so a 480 px viewport leaves 470 for it.
        const int width = viewport()->width() - 2 * kEntryGap;
        // Without any width there is nothing to wrap to, so the former sizes stay.
        if (width <= 0) return;
        int height = 2 * frameWidth();
        for (int i = 0; i < count(); ++i) {
            QWidget* entry = itemWidget(item(i));
            const int entryHeight = entry->hasHeightForWidth() ? entry->heightForWidth(width)
                                                               : entry->sizeHint().height();
            item(i)->setSizeHint(QSize(width, entryHeight));
            height += entryHeight + 2 * kEntryGap;
        }
        // Stopping at an unchanged total also ends the loop in which updateGeometry() leads to a
        // resize and the resize back here.
        if (height == contentHeight_) return;
        contentHeight_ = height;
        updateGeometry();
    }
    QSize sizeHint() const override {
        // A total of 120 is asked for as it is; 500 is cut to 320 and the rest scrolls.
        return {QListWidget::sizeHint().width(), std::min(contentHeight_, kListHeightLimit)};
    }

protected:
    // The width decides where the text wraps, so the row heights are worked out again at each
    // resize.
    void resizeEvent(QResizeEvent* event) override {
        QListWidget::resizeEvent(event);
        fitRows();
    }

private:
    // Starts at the limit so that the size hint has a usable height before the first fitRows().
    int contentHeight_ = kListHeightLimit;
};

// The entry is returned without a parent; setItemWidget() hands it to the list.
QWidget* permissionEntry(const CustomScreen::Permission& permission) {
    using Kind = CustomScreen::Permission::Kind;
    auto* entry = new QWidget;
    auto* column = new QVBoxLayout(entry);
    column->setContentsMargins(8, 5, 8, 5);
    column->setSpacing(2);

    auto* caption = new QHBoxLayout;
    caption->setSpacing(6);
    auto* icon = new QLabel;
    caption->addWidget(icon);
    auto* title = new QLabel(qs(permission.title));
    title->setObjectName("permissionTitle");
    title->setTextFormat(Qt::PlainText);
    QFont small = title->font();
    if (small.pointSizeF() > 0) small.setPointSizeF(small.pointSizeF() * 0.85);
    title->setFont(small);
    setTextColor(*title, secondaryLabelColor);
    setSymbolPixmap(*icon, permissionSymbol(permission.kind), 14, secondaryLabelColor);
    caption->addWidget(title, 1);
    column->addLayout(caption);

    auto* detail = new QLabel(qs(permission.detail));
    detail->setObjectName("permissionDetail");
    // Shown literally, because rendered markup could hide or alter part of what the user is asked
    // to approve.
    detail->setTextFormat(Qt::PlainText);
    detail->setWordWrap(true);
    detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detail->setContentsMargins(22, 0, 0, 0);
    // Everything but an action is set in a fixed-pitch font; the style hint steers font matching
    // to another monospaced family if this one is not found.
    if (permission.kind != Kind::action) {
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setStyleHint(QFont::Monospace);
        mono.setFixedPitch(true);
        detail->setFont(mono);
    }
    column->addWidget(detail);
    return entry;
}

}  // namespace

// The trust is kept by reference and must outlive the sheet.
ScreenPermissionsSheet::ScreenPermissionsSheet(CustomScreen screen, ScreenTrust& trust,
                                               QWidget* parent)
    : QDialog(parent), screen_(std::move(screen)), trust_(trust) {
    setModal(true);
    setFixedWidth(kSheetWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(4);
    title_ = new QLabel;
    title_->setTextFormat(Qt::PlainText);
    QFont headline = title_->font();
    headline.setBold(true);
    title_->setFont(headline);
    heading->addWidget(title_);
    explanation_ = secondaryLabel({});
    heading->addWidget(explanation_);
    column->addLayout(heading);

    // A list the keyboard reaches, named, each entry read whole: the sheet
    // opens on it, so a screen reader starts with what the screen runs.
    auto* list = new PermissionList;
    list_ = list;
    list_->setObjectName("permissionList");
    list_->setAccessibleName(QStringLiteral("What “%1.json” runs").arg(qs(screen_.id)));
    list_->setFrameShape(QFrame::NoFrame);
    setPaletteStyleSheet(*list_,
                         [] { return QStringLiteral("#permissionList { border-radius: 8px; }"); });
    list_->viewport()->setBackgroundRole(QPalette::AlternateBase);
    for (const CustomScreen::Permission& permission : screen_.permissions()) {
        auto* item = new QListWidgetItem(list_);
        // Enabled but not selectable: the arrow keys can still move the current entry, which the
        // ring marks.
        item->setFlags(Qt::ItemIsEnabled);
        // The item has no text of its own, since the widget draws it; this gives a screen reader
        // the title and detail as one phrase.
        item->setData(Qt::AccessibleTextRole, qs(permission.title + ": " + permission.detail));
        list_->setItemWidget(item, permissionEntry(permission));
    }
    // Gives the keyboard an entry to start on. With no permissions there is no row 0, and none
    // becomes current.
    list_->setCurrentRow(0);
    // Has to follow the loop, as it measures the widgets set there; resizeEvent() repeats it when
    // the layout settles the width.
    list->fitRows();
    column->addWidget(list_);

    auto* buttons = new QHBoxLayout;
    revoke_ = new QPushButton(tr("Revoke"));
    setTextColor(*revoke_, kFailureRed);
    buttons->addWidget(revoke_);
    buttons->addStretch();
    cancel_ = new QPushButton(tr("Cancel"));
    buttons->addWidget(cancel_);
    allow_ = new QPushButton(tr("Allow"));
    buttons->addWidget(allow_);
    done_ = new QPushButton(tr("Done"));
    buttons->addWidget(done_);
    column->addLayout(buttons);
    // Return goes to the default button of the form on show, never to the
    // button that happens to have focus.
    for (QPushButton* button : {revoke_, cancel_, allow_, done_}) button->setAutoDefault(false);

    connect(revoke_, &QPushButton::clicked, this, [this] {
        trust_.revoke(screen_.id);
        accept();
    });
    connect(allow_, &QPushButton::clicked, this, [this] {
        // Approving hands over the whole screen just listed, while revoking needs only its id.
        trust_.approve(screen_);
        accept();
    });
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);
    list_->setFocus();
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    approvalsChanged_ = trust_.onChange.connect([this] { refresh(); });
    refresh();
}

// One flag drives both pairs: approved shows "Revoke" and "Done", otherwise "Cancel" and "Allow".
// The default moves with it, so Return never lands on a hidden button.
void ScreenPermissionsSheet::refresh() {
    const ScreenPermissionsTexts texts = screenPermissionsTexts(screen_, trust_);
    title_->setText(qs(texts.title));
    explanation_->setText(qs(texts.explanation));
    setWindowTitle(title_->text());
    revoke_->setVisible(texts.approved);
    done_->setVisible(texts.approved);
    cancel_->setVisible(!texts.approved);
    allow_->setVisible(!texts.approved);
    done_->setDefault(texts.approved);
    allow_->setDefault(!texts.approved);
}

}  // namespace tarn
