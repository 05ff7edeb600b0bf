// One drag step of the photo crop editor: the framing settled and the
// 960 x 640 preview drawn, on a 2048 x 1536 picture turned a quarter.
#include <benchmark/benchmark.h>

#include <QImage>
#include <cstdint>
#include <vector>

#include "info/photo_crop_model.h"
#include "info/photo_imaging.h"
#include "views/photo_crop_preview.h"

namespace {

using namespace tarn;

RgbaBitmap gradient(int width, int height) {
    RgbaBitmap bitmap{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &bitmap.pixels[(size_t(y) * width + x) * 4];
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(x ^ y), p[3] = 255;
        }
    return bitmap;
}

void BM_PhotoCropDragStep(benchmark::State& state) {
    const RgbaBitmap source = gradient(2048, 1536);
    PhotoCropModel model(source.width, source.height, {.quarterTurns = 1});
    PhotoCropRenderer renderer(source);
    renderer.render(model.adjustment());  // the sheet opened: the turned copy is made
    double dy = 0;
    for (auto _ : state) {
        dy = dy >= 200 ? -200 : dy + 7;
        model.drag(0, dy);
        QImage preview = renderer.render(model.adjustment());
        benchmark::DoNotOptimize(preview.constBits());
    }
}
BENCHMARK(BM_PhotoCropDragStep)->Unit(benchmark::kMillisecond);

}  // namespace
