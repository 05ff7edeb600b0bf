/*
 * Paints the application's icon, or a placeholder symbol in its stead, centred in a widget of
 * fixed size. Only the target is kept between draws; each paint event does the lookup itself.
 */
#include "views/app_icon_view.h"

#include <QPainter>

#include "platform/linux/app_locator.h"
#include "views/symbol_icons.h"

namespace tarn {

std::optional<QImage> appIconImage(const std::string& identifier) {
    if (identifier.empty()) return std::nullopt;
    return AppLocator::icon(identifier);
}

AppIconView::AppIconView(AppTarget app, QWidget* parent) : QWidget(parent), app_(std::move(app)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void AppIconView::setApp(AppTarget app) {
    app_ = std::move(app);
    updateGeometry();
    update();
}

int AppIconView::symbolSide() const {
    return fontMetrics().height();
}

// The larger of the two sides, so that neither picture is cut and a swap between them moves
// nothing: with a font 20 px high the hint is 20 x 20, and the 16 px icon sits in its middle.
QSize AppIconView::sizeHint() const {
    const int side = std::max(iconSide, symbolSide());
    return {side, side};
}

void AppIconView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (auto icon = appIconImage(app_.appID)) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QRect target(0, 0, iconSide, iconSide);
        target.moveCenter(rect().center());
        painter.drawImage(target, *icon);
        return;
    }
    const int side = symbolSide();
    QRect target(0, 0, side, side);
    target.moveCenter(rect().center());
    symbolIcon(placeholderSymbol).paint(&painter, target);
}

}  // namespace tarn
