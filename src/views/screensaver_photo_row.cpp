/*
 * Shows one photo of the library as a row and turns its button clicks and menu choices into
 * signals; it changes no photo itself, so whoever listens must act on them. The photo is fixed
 * when the row is built, while its preview, allowed moves and spoken names can be replaced later.
 * The visible name is worked out again from the stored full name at every resize, and the spoken
 * names are kept apart from it, so shortening what is seen leaves what is read alone.
 */
#include "views/screensaver_photo_row.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include "info/photo_imaging.h"
#include "platform/linux/qt_text.h"
#include "views/symbol_icons.h"

namespace tarn {
namespace {

constexpr int kThumbnailHeight = 36;
constexpr int kThumbnailWidth = 54;  // a 3:2 frame

// The picture fitted into the 3:2 frame, clipped to corners of radius 4.
QPixmap roundedThumbnail(const RgbaBitmap& bitmap, qreal scale) {
    // The QImage wraps the bitmap's memory without copying it, with rows of width * 4 bytes and no
    // padding. It must not outlive the bitmap, so it stays local and the pixmap carries the result
    // out.
    const QImage image(bitmap.pixels.data(), bitmap.width, bitmap.height, bitmap.width * 4,
                       QImage::Format_RGBA8888);
    const QSize frame(kThumbnailWidth, kThumbnailHeight);
    // A 480 x 320 picture fills the 54 x 36 frame, while a 100 x 200 one becomes 18 x 36 and gives
    // a narrower thumbnail, without bars.
    const QSize fitted = image.size().scaled(frame, Qt::KeepAspectRatio);
    // Allocated in device pixels: at scale 2, 54 x 36 becomes 108 x 72. The ratio set next lets
    // the painting below go on in logical units.
    QPixmap pixmap(fitted * scale);
    pixmap.setDevicePixelRatio(scale);
    // A new pixmap starts with undefined content, and the clipped corners are not painted over
    // later.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), fitted), 4, 4);
    painter.setClipPath(clip);
    painter.drawImage(QRectF(QPointF(0, 0), fitted), image);
    return pixmap;
}

QToolButton* photoRowButton(std::string_view symbol, const QString& title, const QString& help,
                            QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    const QIcon icon = symbolIcon(symbol);
    if (icon.isNull())
        button->setText(title);
    else
        button->setIcon(icon);
    button->setAccessibleName(title);
    button->setToolTip(help);
    return button;
}

}  // namespace

ScreensaverPhotoRow::ScreensaverPhotoRow(const ScreensaverState::Photo& photo, QWidget* parent)
    : QWidget(parent), photo_(photo) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    thumbnail_ = new QLabel(this);
    thumbnail_->hide();
    name_ = new QLabel(this);
    name_->setTextFormat(Qt::PlainText);
    // With the Ignored policy the label's text does not set its width, so a long name cannot widen
    // the row; the label takes what the layout leaves and elideName() fits the text to it.
    name_->setMinimumWidth(1);
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    const QString name = qs(photo.name);
    crop_ = photoRowButton("crop", QStringLiteral("Crop"), qs(cropPhotoHelp(photo.name)), this);
    remove_ = photoRowButton("minus.circle", QStringLiteral("Remove"),
                             qs(removePhotoHelp(photo.name)), this);
    connect(crop_, &QToolButton::clicked, this, &ScreensaverPhotoRow::cropRequested);
    connect(remove_, &QToolButton::clicked, this, &ScreensaverPhotoRow::removeRequested);
    layout->addWidget(thumbnail_, 0, Qt::AlignVCenter);
    layout->addWidget(name_, 1, Qt::AlignVCenter);
    layout->addWidget(crop_, 0, Qt::AlignVCenter);
    layout->addWidget(remove_, 0, Qt::AlignVCenter);
    elideName();
    setSpokenName(name);
}

ScreensaverPhotoRow::~ScreensaverPhotoRow() = default;

void ScreensaverPhotoRow::setPreview(std::shared_ptr<const RgbaBitmap> preview) {
    // Compares pointers, not pixels: setting the same bitmap again costs nothing, but changed
    // pixels show up only through a new object.
    if (preview == preview_) return;
    preview_ = std::move(preview);
    // The bitmap must hold exactly four bytes a pixel, so 54 x 36 needs 7776, or QImage would read
    // past its end. The cast comes first so that the product is computed in size_t rather than
    // int.
    const bool drawable = preview_ && preview_->width > 0 && preview_->height > 0 &&
                          preview_->pixels.size() ==
                              static_cast<size_t>(preview_->width) * preview_->height * 4;
    if (drawable) thumbnail_->setPixmap(roundedThumbnail(*preview_, devicePixelRatioF()));
    thumbnail_->setVisible(drawable);
}

void ScreensaverPhotoRow::setSpokenName(const QString& name) {
    name_->setAccessibleName(name);
    // Said once where the name says it already ("Photo 2026-12-18 1120-1").
    const QString photo = tr("Photo");
    // The character after the prefix must be a space, so "Photograph" still becomes "Photo
    // Photograph". at() is in range there, since a name of the same length has already matched.
    const bool saysPhoto = name.startsWith(photo, Qt::CaseInsensitive) &&
                           (name.size() == photo.size() || name.at(photo.size()).isSpace());
    thumbnail_->setAccessibleName(saysPhoto ? name : photo + u' ' + name);
    crop_->setAccessibleName(tr("Crop ") + name);
    remove_->setAccessibleName(tr("Remove ") + name);
}

std::unique_ptr<QMenu> ScreensaverPhotoRow::makeMenu() {
    auto menu = std::make_unique<QMenu>(this);
    QAction* up = menu->addAction(QStringLiteral("Move Up"));
    up->setEnabled(moves_.up);
    connect(up, &QAction::triggered, this, [this] { Q_EMIT moveRequested(-1); });
    QAction* down = menu->addAction(QStringLiteral("Move Down"));
    down->setEnabled(moves_.down);
    connect(down, &QAction::triggered, this, [this] { Q_EMIT moveRequested(+1); });
    menu->addSeparator();
    QAction* remove = menu->addAction(QStringLiteral("Remove…"));
    connect(remove, &QAction::triggered, this, &ScreensaverPhotoRow::removeRequested);
    return menu;
}

void ScreensaverPhotoRow::contextMenuEvent(QContextMenuEvent* event) {
    // Not modal: a change of the library may take this row away while the menu is open.
    QMenu* menu = makeMenu().release();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void ScreensaverPhotoRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Qt gives a resize to the layout before this handler, so name_ already has its new width.
    elideName();
}

void ScreensaverPhotoRow::elideName() {
    const QString full = qs(photo_.name);
    const int width = name_->width();
    name_->setText(width > 1 ? name_->fontMetrics().elidedText(full, Qt::ElideMiddle, width)
                             : full);
}

}  // namespace tarn
