#pragma once
// The device's type as the desktop draws it: its text font where installed,
// else any scalable sans, with the device's icons at FontAwesome's code
// points. The emulated panel and the key tiles draw icons through here.
#include <QFont>
#include <QString>
#include <string_view>

#include "pages/device_icon.h"

class QColor;
class QPainter;
class QRectF;

namespace tarn {

// Pixel sizes are clamped to 1 to 200.
QFont deviceFont(int pixelSize);
// A label's text for deviceFont: the installed FontAwesome 4 has the trash
// can at another code point than the device, so it is swapped in here.
QString deviceText(std::string_view utf8);
// The icon's glyph centred in the box.
void drawDeviceIcon(QPainter& painter, const QRectF& box, DeviceIcon icon, int pixelSize,
                    const QColor& color);

}  // namespace tarn
