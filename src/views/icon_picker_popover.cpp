/*
 * Builds the popup in which an icon is chosen: an optional row for the app's icon, a searchable
 * grid of symbols, an optional grid of emoji and a "No Icon" button. Clicks go to choices_, which
 * works on the host's fields; no handler here marks a cell as chosen. Marks come from
 * followFields(), which reads the fields again and sets highlights, checkmark, button state and
 * description, so it has to run after the fields change. Arrow keys travel from a cell as an
 * offset to step(), which moves the focus, while makeTabStop() keeps one cell per grid reachable
 * by Tab.
 */
#include "views/icon_picker_popover.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "platform/character_palette.h"
#include "platform/linux/device_font.h"
#include "platform/linux/qt_text.h"
#include "views/accessible_controls.h"
#include "views/contrast_style.h"
#include "views/pane_kit.h"
#include "views/symbol_icons.h"

namespace tarn {
namespace {

constexpr int kPopoverPadding = 12;
constexpr int kGap = 10;
constexpr int kSymbolsHeight = 220;
constexpr int kEmojiHeight = 190;
constexpr int kAppIconSide = 24;
constexpr qreal kCellRadius = 6;
constexpr int kSymbolPixels = 16;
constexpr int kEmojiPixels = 20;
constexpr qreal kFocusWidth = 2;

// A fixed-height scrolling area holding a grid of 8 columns, centred.
QScrollArea* gridArea(int height, QGridLayout*& grid) {
    auto* area = new QScrollArea;
    area->setFixedHeight(height);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    // Tab goes to the cells; the arrows move among them, not the view.
    area->setFocusPolicy(Qt::NoFocus);
    // The caller gets the grid back through the reference, and the grid's parentWidget() is this
    // content. makeSymbolsPage() uses that to put the "No Results" label in the same scrolling
    // area.
    auto* content = new QWidget;
    grid = new QGridLayout(content);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setHorizontalSpacing(IconPickerPopover::kSpacing);
    grid->setVerticalSpacing(IconPickerPopover::kSpacing);
    // Keeps a few search matches together at the top; without an alignment the rows would spread
    // over the full height.
    grid->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    area->setWidget(content);
    return area;
}

}  // namespace

// A cell stands for either a symbol or an emoji. A symbol cell is drawn from symbol_ and takes its
// tooltip and spoken name from it. An emoji cell keeps the emoji as the button's text, which is
// both what is painted and what followFields() compares with the fields.
IconCell::IconCell(std::optional<DeviceIcon> symbol, QString emoji, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol) {
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
    exposeAsChoice(*this);
    if (symbol_) {
        const QString name = qs(symbol_->displayName());
        setToolTip(name);
        setAccessibleName(name);
    } else {
        setText(emoji);
    }
}

void IconCell::setHighlighted(bool on) {
    // followFields() calls this on every cell at each refresh, so a cell whose state stays the
    // same is neither announced nor repainted.
    if (highlighted_ == on) return;
    highlighted_ = on;
    setSelectedChoice(*this, on);
    update();
}

// Painted from back to front: the chosen face, the focus ring, then the glyph. Ring and symbol
// change colour on a chosen cell because they then lie on the filled face instead of the window.
void IconCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The chosen one on a face as a checked toggle's, 3:1 against the others.
    if (highlighted_) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kCellRadius, kCellRadius);
        painter.fillPath(path, ContrastStyle::checkedFaceColor(palette()));
    }
    if (hasFocus()) {
        // A pen is centred on its path, so a ring drawn on the cell's edge would lose its outer
        // half. With a width of 2 the path moves in by 1 and its radius drops from 6 to 5, which
        // puts the ring's outer edge on the cell's own outline.
        const qreal half = kFocusWidth / 2;
        painter.setPen(QPen(highlighted_ ? ContrastStyle::onCheckedFaceColor(palette())
                                         : palette().color(QPalette::Highlight),
                            kFocusWidth));
        painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half),
                                kCellRadius - half, kCellRadius - half);
    }
    if (symbol_) {
        drawDeviceIcon(painter, QRectF(rect()), *symbol_, kSymbolPixels,
                       highlighted_ ? ContrastStyle::onCheckedFaceColor(palette())
                                    : palette().color(QPalette::WindowText));
        return;
    }
    QFont font(QStringLiteral("Noto Color Emoji"));
    font.setPixelSize(kEmojiPixels);
    painter.setFont(font);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// A cell does not know its neighbours. It turns an arrow into an offset in the list, one for
// sideways and a whole row for up or down, and the popover's step() decides whether there is a
// cell to go to.
void IconCell::keyPressEvent(QKeyEvent* event) {
    int by = 0;
    switch (event->key()) {
        case Qt::Key_Left: by = -1; break;
        case Qt::Key_Right: by = 1; break;
        case Qt::Key_Up: by = -IconPickerPopover::kColumns; break;
        case Qt::Key_Down: by = IconPickerPopover::kColumns; break;
        // Return picks, as Space does.
        case Qt::Key_Return:
        case Qt::Key_Enter:
            click();
            event->accept();
            return;
        // Space, Tab and the rest keep the button's normal handling.
        default: QAbstractButton::keyPressEvent(event); return;
    }
    // The grid is mirrored in right-to-left layouts, so the cell on the left is the next one in
    // the list: Left turns from -1 into 1. Up and Down keep their sign, as rows are not mirrored.
    if (layoutDirection() == Qt::RightToLeft && std::abs(by) == 1) by = -by;
    Q_EMIT stepped(by);
    event->accept();
}

IconPickerPopover::IconPickerPopover(QWidget& anchor, IconFields fields,
                                     Binding<bool> isPresented, Options options,
                                     CharacterPalette& palette)
    : AnchoredPopup(anchor, isPresented),
      choices_(std::move(fields), isPresented, options.group),
      options_(std::move(options)),
      palette_(palette),
      pages_(new QStackedWidget) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPopoverPadding, kPopoverPadding, kPopoverPadding, kPopoverPadding);
    column->setSpacing(kGap);

    // Without both an app and its image there is no row and no checkmark, which is why
    // followFields() tests checkmark_ before using it.
    if (options_.app && options_.appImage) {
        appRow_ = new QPushButton;
        appRow_->setFlat(true);
        appRow_->setAccessibleName(qs(IconPickerChoices::useAppIconTitle(*options_.app)));
        auto* row = new QHBoxLayout(appRow_);
        row->setContentsMargins(4, 2, 4, 2);
        row->setSpacing(8);
        auto* image = new QLabel;
        image->setPixmap(QPixmap::fromImage(options_.appImage->scaled(
            kAppIconSide, kAppIconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        image->setFixedSize(kAppIconSide, kAppIconSide);
        row->addWidget(image);
        row->addWidget(new QLabel(appRow_->accessibleName()));
        row->addStretch();
        checkmark_ = new QLabel;
        const QIcon check = symbolIcon("checkmark");
        if (check.isNull())
            checkmark_->setText(QStringLiteral("✓"));
        else
            setSymbolPixmap(*checkmark_, "checkmark", 16);
        row->addWidget(checkmark_);
        for (QLabel* label : appRow_->findChildren<QLabel*>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // QPushButton takes its size from its text and icon, not from a layout inside it, so the
        // height is set by hand: 24 for the image and 8 around it, 32 in all.
        appRow_->setMinimumHeight(kAppIconSide + 8);
        connect(appRow_, &QPushButton::clicked, this, [this] { choices_.selectAppIcon(); });
        column->addWidget(appRow_);
        auto* divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Sunken);
        column->addWidget(divider);
    }

    if (options_.allowsEmoji) {
        tabSwitch_ = new QWidget;
        auto* segments = new QHBoxLayout(tabSwitch_);
        segments->setContentsMargins(0, 0, 0, 0);
        segments->setSpacing(0);
        tabs_ = new QButtonGroup(this);
        tabs_->setExclusive(true);
        for (IconPickerTab tab : {IconPickerTab::symbols, IconPickerTab::emoji}) {
            auto* segment = new QPushButton(qs(IconPickerChoices::tabTitle(tab)));
            segment->setCheckable(true);
            segment->setChecked(tab == tab_);
            tabs_->addButton(segment, static_cast<int>(tab));
            segments->addWidget(segment);
        }
        // Switching tabs toggles two segments, one off and one on, and only the one turned on
        // selects a page. The connection is made after the first setChecked(), because setTab()
        // writes to a footer that does not exist yet.
        connect(tabs_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
            if (checked) setTab(static_cast<IconPickerTab>(id));
        });
        column->addWidget(tabSwitch_);
    }

    // The symbols page must be added first, since setTab() takes it to be index 0. The emoji page
    // is built on its first showing and becomes index 1.
    pages_->addWidget(makeSymbolsPage());
    column->addWidget(pages_);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    noIcon_ = new QPushButton(QStringLiteral("No Icon"));
    connect(noIcon_, &QPushButton::clicked, this, [this] { choices_.clearIcon(); });
    footer->addWidget(noIcon_, 0, Qt::AlignVCenter);
    footer_ = new QLabel;
    // The space between them is the caption's; it wraps rather than widen the popup.
    footer_->setWordWrap(true);
    footer_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont caption = footer_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    footer_->setFont(caption);
    setTextColor(*footer_, secondaryLabelColor);
    footer->addWidget(footer_, 1);
    column->addLayout(footer);

    // The grid needs its 8 columns beside the scroll bar, which Linux styles
    // draw beside the content rather than over it.
    // The frame and the grid's own margins take room too.
    setFixedWidth(kWidth + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * frameWidth() +
                  4);
    // Runs once the footer and the pages exist, because it sets the caption of one and the index
    // of the other.
    setTab(IconPickerTab::symbols);
    // Read as the row it opens from, then the icon it has; the keyboard
    // starts in the search.
    setAccessibleName(QStringLiteral("Icon"));
    search_->setFocus();
    // Needs the cells, the search field and noIcon_, so it comes after all of them are built.
    followFields();
}

QWidget* IconPickerPopover::makeSymbolsPage() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kGap);
    search_ = new QLineEdit;
    search_->setPlaceholderText(QStringLiteral("Search"));
    search_->setAccessibleName(search_->placeholderText());
    search_->setClearButtonEnabled(false);
    column->addWidget(search_);
    column->addWidget(gridArea(kSymbolsHeight, symbolGrid_));
    noMatch_ = new QLabel(QStringLiteral("No Results"), symbolGrid_->parentWidget());
    noMatch_->setAlignment(Qt::AlignCenter);
    setTextColor(*noMatch_, secondaryLabelColor);
    // One cell is made for each icon and kept; searching only places or hides them.
    // layOutSymbols() and symbolCells() find a cell by icon.value(), so allCases() has to list the
    // icons in the order of their values, starting at 0.
    for (DeviceIcon icon : DeviceIcon::allCases()) {
        auto* cell = new IconCell(icon, {});
        connect(cell, &IconCell::clicked, this, [this, icon] { choices_.selectIcon(icon); });
        // The list is asked for at each key press, so the arrows follow the matches of the current
        // search and not those present when the cell was made.
        connect(cell, &IconCell::stepped, this,
                [this, cell](int by) { step(symbolCells(), *cell, by); });
        allSymbolCells_.push_back(cell);
    }
    connect(search_, &QLineEdit::textChanged, this, [this] { layOutSymbols(); });
    // Comes after the loop because it indexes allSymbolCells_, which must be complete by then.
    layOutSymbols();
    return page;
}

QWidget* IconPickerPopover::makeEmojiPage() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kGap);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    emojiField_ = new QLineEdit;
    emojiField_->setPlaceholderText(QStringLiteral("Type or paste an emoji"));
    emojiField_->setAccessibleName(emojiField_->placeholderText());
    line->addWidget(emojiField_);
    if (palette_.isAvailable()) {
        more_ = new QPushButton(QStringLiteral("More…"));
        more_->setToolTip(
            QStringLiteral("Open the desktop's emoji palette; pick one and it lands in the field"));
        connect(more_, &QPushButton::clicked, this, [this] {
            // The field needs the focus before the palette opens, since the chosen emoji is meant
            // to land in it.
            emojiField_->setFocus();
            palette_.open();
        });
        line->addWidget(more_);
    }
    column->addLayout(line);
    QGridLayout* grid = nullptr;
    column->addWidget(gridArea(kEmojiHeight, grid));
    int index = 0;
    for (std::string_view emoji : IconPickerChoices::emojiChoices()) {
        auto* cell = new IconCell(std::nullopt, qs(emoji));
        // An owned copy for the click handler, which outlives the string_view of this loop.
        const std::string chosen(emoji);
        connect(cell, &IconCell::clicked, this, [this, chosen] { choices_.selectEmoji(chosen); });
        connect(cell, &IconCell::stepped, this,
                [this, cell](int by) { step(emojiCells_, *cell, by); });
        grid->addWidget(cell, index / kColumns, index % kColumns);
        emojiCells_.push_back(cell);
        ++index;
    }
    // No cell is highlighted yet, so the first one becomes the tab stop; setTab() calls
    // followFields() right after this page is built and corrects it.
    makeTabStop(emojiCells_, nullptr);
    // Typed, pasted or put there by the palette; not the field's first showing.
    connect(emojiField_, &QLineEdit::textChanged, this, [this] { takeTypedEmoji(); });
    return page;
}

void IconPickerPopover::layOutSymbols() {
    // Everything is taken out and the matches are added again from the top left, so they close up
    // without gaps. Removing a widget from a layout neither hides nor deletes it, hence the
    // hide().
    for (IconCell* cell : allSymbolCells_) {
        symbolGrid_->removeWidget(cell);
        cell->hide();
    }
    symbolGrid_->removeWidget(noMatch_);
    int index = 0;
    for (DeviceIcon icon : IconPickerChoices::filteredIcons(search_->text().toStdString())) {
        IconCell* cell = allSymbolCells_[icon.value()];
        // Fills row by row: with 8 columns, the match at index 10 goes to row 1, column 2.
        symbolGrid_->addWidget(cell, index / kColumns, index % kColumns);
        cell->show();
        ++index;
    }
    // Spans all the columns so that the text is centred over the grid's width, not squeezed into
    // the first column.
    if (index == 0) symbolGrid_->addWidget(noMatch_, 0, 0, 1, kColumns);
    noMatch_->setVisible(index == 0);
    // The previous tab stop may have been filtered out, which would leave the grid out of Tab's
    // reach.
    makeTabStop(symbolCells(), nullptr);
}

void IconPickerPopover::step(const std::vector<IconCell*>& cells, IconCell& from, int by) {
    const auto at = std::find(cells.begin(), cells.end(), &from);
    if (at == cells.end()) return;
    // Works on list positions, not on rows. With 8 columns, Down from 10 goes to 18, and Right
    // from 7 goes to 8, the start of the next row. A target outside the list, such as Up from 3
    // (-5), leaves the focus where it is.
    const auto to = (at - cells.begin()) + by;
    if (to < 0 || to >= static_cast<std::ptrdiff_t>(cells.size())) return;
    IconCell* next = cells[static_cast<size_t>(to)];
    // The tab stop moves along with the focus, so Tab later returns to the cell that was reached.
    makeTabStop(cells, next);
    next->setFocus(Qt::TabFocusReason);
    // The cell may lie above or below the visible part of the grid. The nearest scroll area around
    // it is found by climbing the parents, and it scrolls just far enough, with one spacing to
    // spare.
    for (QWidget* up = next->parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            area->ensureWidgetVisible(next, 0, IconPickerPopover::kSpacing);
            break;
        }
}

// Gives one cell StrongFocus and the others ClickFocus, so Tab passes through the grid in a single
// stop instead of visiting each cell; the arrows do the rest. With no cells the stop is null and
// nothing happens.
void IconPickerPopover::makeTabStop(const std::vector<IconCell*>& cells, IconCell* stop) {
    if (!stop) {
        // The chosen cell, else the first.
        const auto chosen = std::find_if(cells.begin(), cells.end(),
                                         [](IconCell* cell) { return cell->isHighlighted(); });
        stop = chosen != cells.end() ? *chosen : cells.empty() ? nullptr : cells.front();
    }
    for (IconCell* cell : cells) cell->setFocusPolicy(cell == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

void IconPickerPopover::takeTypedEmoji() {
    // The field is passed as a getter and a setter, so choices_ can both read what was typed and
    // replace it.
    choices_.takeTypedEmoji({[this] { return emojiField_->text().toStdString(); },
                             [this](std::string text) { syncText(*emojiField_, qs(text)); }});
}

void IconPickerPopover::setTab(IconPickerTab tab) {
    if (tab == IconPickerTab::emoji && !options_.allowsEmoji) return;
    tab_ = tab;
    if (tab == IconPickerTab::emoji && !emojiPage_) {
        emojiPage_ = makeEmojiPage();
        pages_->addWidget(emojiPage_);
        // The new cells start without a highlight, so the fields are read again to mark the chosen
        // emoji.
        followFields();
    }
    if (tabs_) {
        // Checking the segment from code would otherwise emit idToggled and call setTab() a second
        // time.
        const QSignalBlocker blocker(tabs_);
        tabs_->button(static_cast<int>(tab))->setChecked(true);
    }
    pages_->setCurrentIndex(tab == IconPickerTab::symbols ? 0 : 1);
    footer_->setText(qs(IconPickerChoices::footer(options_.allowsEmoji, tab)));
}

void IconPickerPopover::refresh() {
    followFields();
    AnchoredPopup::refresh();
}

// Reads the fields and writes only to widgets. It also runs before the emoji page exists;
// emojiCells_ is then empty and its loop does nothing.
void IconPickerPopover::followFields() {
    const IconValues values = choices_.values();
    for (IconCell* cell : allSymbolCells_)
        cell->setHighlighted(IconPickerChoices::isChosen(*cell->symbol(), values));
    for (IconCell* cell : emojiCells_)
        cell->setHighlighted(IconPickerChoices::isChosen(cell->text().toStdString(), values));
    if (checkmark_) checkmark_->setVisible(values.appIcon);
    noIcon_->setEnabled(choices_.canClear());
    // Same condition as in IconPicker::refresh(), so the description spoken here matches what the
    // button shows.
    const bool showsAppIcon = options_.app && values.appIcon;
    setAccessibleDescription(qs(
        IconPickerChoices::preview(values, showsAppIcon, options_.appImage.has_value()).text));
    // Comes after the highlights because the tab stop is chosen from them. It also moves a stop
    // left elsewhere by the arrows back to the chosen cell, or to the first one shown if the
    // chosen cell is filtered out.
    makeTabStop(symbolCells(), nullptr);
    makeTabStop(emojiCells_, nullptr);
}

// Uses the same filter and order as layOutSymbols(), so a position in this list is also the cell's
// place in the grid. step() depends on that when it adds a row's worth of columns.
std::vector<IconCell*> IconPickerPopover::symbolCells() const {
    std::vector<IconCell*> shown;
    for (DeviceIcon icon : IconPickerChoices::filteredIcons(search_->text().toStdString()))
        shown.push_back(allSymbolCells_[icon.value()]);
    return shown;
}

}  // namespace tarn
