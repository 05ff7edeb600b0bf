// NowPlayingBackdrop::make of a 1000 x 1000 JPEG with the Qt cover painter:
// decoding, sampling, the blurred background, compositing and the dither.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include "media/now_playing_backdrop.h"
#include "platform/linux/qt_cover_painter.h"

namespace {

std::vector<uint8_t> coverJPEG() {
    QImage image(1000, 1000, QImage::Format_RGB32);
    // Red and green rise slowly while the XOR adds fine detail for the decoder: x 600, y 100 gives
    // 150, 25 and 60.
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 1000; ++x) image.setPixel(x, y, qRgb(x / 4, y / 4, (x ^ y) & 0xFF));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return {bytes.begin(), bytes.end()};
}

void BM_NowPlayingBackdropMake(benchmark::State& state) {
    static int argc = 0;
    // The function may run several times while the iteration count is settled, but only one
    // application may exist. It is never deleted and refers to argc, which is therefore static.
    if (!QCoreApplication::instance()) new QCoreApplication(argc, nullptr);
    const auto jpeg = coverJPEG();
    tarn::QtCoverPainter painter;
    for (auto _ : state) {
        // Takes the encoded bytes, so decoding is timed on each pass.
        auto backdrop = tarn::NowPlayingBackdrop::make(jpeg, painter);
        if (!backdrop) state.SkipWithError("no backdrop");
        benchmark::DoNotOptimize(backdrop);
    }
}
BENCHMARK(BM_NowPlayingBackdropMake)->Unit(benchmark::kMillisecond);

}  // namespace
