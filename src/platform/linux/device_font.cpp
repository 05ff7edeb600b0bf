/*
 * Sets up the font for the device's labels and icons and draws single icons with it; icon glyphs
 * take the same path as label text, so the code point swap holds for both.
 */
#include "platform/linux/device_font.h"

#include <QPainter>
#include <QStringList>
#include <algorithm>

#include "platform/linux/qt_text.h"

namespace tarn {

QFont deviceFont(int pixelSize) {
    QFont font;
    font.setFamilies({QStringLiteral("Montserrat"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("FontAwesome")});
    font.setStyleHint(QFont::SansSerif);
    // Qt refuses pixel sizes of 0 or less, so 0 becomes 1; 500 becomes 200.
    font.setPixelSize(std::clamp(pixelSize, 1, 200));
    return font;
}

QString deviceText(std::string_view utf8) {
    QString text = qs(utf8);
    text.replace(QChar(0xF2ED), QChar(0xF1F8));
    return text;
}

void drawDeviceIcon(QPainter& painter, const QRectF& box, DeviceIcon icon, int pixelSize,
                    const QColor& color) {
    // Gives the caller back its own font and pen.
    painter.save();
    painter.setFont(deviceFont(pixelSize));
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, deviceText(icon.glyph()));
    painter.restore();
}

}  // namespace tarn
