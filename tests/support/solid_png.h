#pragma once
// A small picture file of one colour, as PNG bytes, for photo imports.
#include <QBuffer>
#include <QColor>
#include <QImage>
#include <string>

namespace tarn {

inline std::string solidPng(QColor colour, int width = 90, int height = 60) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes.toStdString();
}

}  // namespace tarn
