// The device's icons as the desktop draws them: every icon leaves ink, also
// those the installed FontAwesome has no glyph for at the device's code point.
#include "platform/linux/device_font.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "support/gui_app_test.h"

namespace tarn {
namespace {

using DeviceFont = GuiAppTest;

TEST_F(DeviceFont, EveryIconLeavesInk) {
    for (DeviceIcon icon : DeviceIcon::allCases()) {
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            drawDeviceIcon(painter, QRectF(0, 0, 40, 40), icon, 24, Qt::white);
        }
        int ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) ink += qGray(image.pixel(x, y)) > 128;
        EXPECT_GT(ink, 10) << icon.rawValue();
    }
}

}  // namespace
}  // namespace tarn
