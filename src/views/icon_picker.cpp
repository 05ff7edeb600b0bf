/*
 * Draws a push button whose face is three labels in a row (image, text and chevron) and manages
 * the popover it opens. refresh() reads the fields, lets IconPickerChoices decide what to preview,
 * and repaints the face from that. A click goes through setPresented(), which holds the open
 * state: opening builds the popover and places it, closing discards it and refreshes the face. The
 * popover gets a binding to that same state, so it can close itself through setPresented() too.
 */
#include "views/icon_picker.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionButton>

#include "platform/character_palette.h"
#include "platform/linux/device_font.h"
#include "platform/linux/qt_text.h"
#include "views/app_icon_view.h"
#include "views/icon_picker_popover.h"
#include "views/pane_kit.h"
#include "views/symbol_icons.h"

namespace tarn {
namespace {

constexpr int kChevronSide = 10;

// Renders at the screen's own resolution: with side 16 and ratio 2 the pixmap is 32 by 32 pixels.
// The ratio is set before the painter starts, so drawing still uses coordinates from 0 to 16.
QPixmap glyphPixmap(DeviceIcon icon, const QColor& color, qreal ratio) {
    const int side = IconPicker::kPreviewSide;
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    drawDeviceIcon(painter, QRectF(0, 0, side, side), icon, side, color);
    return pixmap;
}

}  // namespace

// choices_ is declared before fields_ and so is built first: it copies the fields before fields_
// takes them by move. Swapping the two members would hand choices_ a moved-from value. This
// choices_ is used just to read values; choosing happens in the popover's own.
IconPicker::IconPicker(IconFields fields, bool allowsEmoji, std::optional<AppTarget> app,
                       IconEditGroup group, QWidget* parent)
    : QPushButton(parent),
      choices_(fields, {}),
      fields_(std::move(fields)),
      allowsEmoji_(allowsEmoji),
      app_(std::move(app)),
      group_(std::move(group)),
      palette_(&desktopCharacterPalette()),
      image_(new QLabel),
      text_(new QLabel),
      chevron_(new QLabel) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 2, 8, 2);
    row->setSpacing(6);
    image_->setFixedSize(kPreviewSide, kPreviewSide);
    row->addWidget(image_, 0, Qt::AlignVCenter);
    row->addWidget(text_, 0, Qt::AlignVCenter);
    const QIcon chevron = symbolIcon("chevron.up.chevron.down");
    if (chevron.isNull())
        chevron_->setText(QStringLiteral("⌄"));
    else
        setSymbolPixmap(*chevron_, "chevron.up.chevron.down", kChevronSide);
    // In the text's own colour: a thin glyph drawn fainter falls under 3:1.
    setTextColor(*chevron_,
                 [](const QPalette& palette) { return palette.color(QPalette::ButtonText); });
    row->addWidget(chevron_, 0, Qt::AlignVCenter);
    for (QLabel* label : {image_, text_, chevron_})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(this, &QPushButton::clicked, this, [this] { setPresented(true); });
    refresh();
}

void IconPicker::addTo(FormSection& form) {
    form.addRow(QString::fromLatin1(kRowTitle), this);
}

void IconPicker::setApp(std::optional<AppTarget> app) {
    // The popover is handed the app when open() builds it, so a new app reaches it at the next
    // opening.
    app_ = std::move(app);
    refresh();
}

void IconPicker::refresh() {
    const IconValues values = choices_.values();
    // The icon is looked up only when the field is on and there is an app. The lookup can still
    // find nothing, so preview() is told separately whether an image exists; the appIcon case
    // below dereferences the image and relies on that.
    const bool showsAppIcon = app_ && values.appIcon;
    const std::optional<QImage> appImage =
        showsAppIcon ? appIconImage(app_->appID) : std::nullopt;
    const IconPreview preview = IconPickerChoices::preview(values, showsAppIcon, appImage.has_value());
    // On the button's face.
    setTextColor(*text_, preview.kind == IconPreview::Kind::none
                             ? PaletteColor(secondaryLabelColor)
                             : PaletteColor([](const QPalette& palette) {
                                   return palette.color(QPalette::ButtonText);
                               }));
    text_->setText(qs(preview.text));
    // A screen reader names it by its row, then says what it shows.
    setAccessibleName(QString::fromLatin1(kRowTitle));
    setAccessibleDescription(text_->text());
    switch (preview.kind) {
    case IconPreview::Kind::appIcon:
        // Scaled to fit inside the 16 by 16 box with its proportions kept: a 64 by 32 image
        // becomes 16 by 8.
        followPalette(*image_, "symbol",
                      [this, image = QPixmap::fromImage(appImage->scaled(
                                 kPreviewSide, kPreviewSide, Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation))] { image_->setPixmap(image); });
        image_->show();
        break;
    case IconPreview::Kind::symbol:
        // Only the icon is captured. The colour and pixel ratio are read each time the callback
        // runs, so a redraw uses the current ones.
        followPalette(*image_, "symbol", [this, icon = *preview.icon] {
            image_->setPixmap(
                glyphPixmap(icon, palette().color(QPalette::ButtonText), devicePixelRatio()));
        });
        image_->show();
        break;
    case IconPreview::Kind::emoji:
    case IconPreview::Kind::none:
        followPalette(*image_, "symbol", [this] { image_->clear(); });
        image_->hide();
        break;
    }
    if (popover_) popover_->refresh();
    // sizeHint() is computed from the labels, which have just changed, so the layout around the
    // button has to ask again.
    updateGeometry();
}

IconPickerPopover* IconPicker::popover() const {
    return popover_;
}

void IconPicker::setPresented(bool presented) {
    // Set before anything else because the popover reads it through its binding: when closing, the
    // popover's refresh() must already see false.
    isPresented_ = presented;
    if (presented) {
        open();
        return;
    }
    if (popover_) {
        popover_->refresh();
        // The request to close can come from the popover's own code, so it is deleted later from
        // the event loop. Clearing the pointer at once lets the next opening build a new one.
        popover_->deleteLater();
        popover_ = nullptr;
    }
    refresh();
}

void IconPicker::open() {
    // Asked to open while already open, it keeps the popover and only refreshes and places it
    // again. fields_ is kept as a member so that each new popover can be given a copy.
    if (!popover_) {
        IconPickerPopover::Options options{allowsEmoji_, app_, std::nullopt, group_};
        if (app_) options.appImage = appIconImage(app_->appID);
        popover_ = new IconPickerPopover(
            *this, fields_,
            {[this] { return isPresented_; }, [this](bool on) { setPresented(on); }},
            std::move(options), *palette_);
    }
    popover_->refresh();
    placeOnLeadingSide();
}

// Beside the button, centred on it, where the screen has room; else where
// the popup put itself, under the button.
void IconPicker::placeOnLeadingSide() {
    if (!popover_ || !popover_->isVisible()) return;
    const QScreen* screen = this->screen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    const QRect button(mapToGlobal(QPoint(0, 0)), size());
    const QSize size = popover_->size();
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    // QRect::right() is the last column inside the rectangle, hence the 1. For a button at 500
    // that is 100 wide, right() is 599: a popup 300 wide starts at 600 in right-to-left layouts
    // and at 200 otherwise.
    const int x = rightToLeft ? button.right() + 1 : button.left() - size.width();
    if (x < room.left() || x + size.width() > room.right() + 1) return;
    // In a room from 0 to 1079, a popup 400 high centred on 1000 would start at 800; the clamp
    // moves it up to 680. The max() keeps the upper bound from falling below the lower one, which
    // std::clamp requires, so a popup taller than the room starts at its top.
    const int y = std::clamp(button.center().y() - size.height() / 2, room.top(),
                             std::max(room.top(), room.bottom() + 1 - size.height()));
    popover_->move(x, y);
}

// QPushButton measures its own text and icon, which are not set here. The labels' layout is
// measured instead, and the style adds its button frame around that.
QSize IconPicker::sizeHint() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, layout()->sizeHint(), this);
}

}  // namespace tarn
