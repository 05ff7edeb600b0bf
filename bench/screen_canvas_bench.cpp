// Drawing the editor's canvas of a 30-widget screen at 720 points into an
// image, offscreen, with live values for every widget.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QImage>

#include "editor/screen_editor_model.h"
#include "editor_bench_screen.h"
#include "views/screen_canvas.h"

namespace tarn {
namespace {

// The model, its document and the canvas are built once, before the loop, so the time measured is
// that of filling and rendering.
void BM_DrawThirtyWidgets(benchmark::State& state) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int argc = 1;
    // QApplication keeps using argc and argv, so both live in this function for as long as app
    // does.
    char name[] = "bench";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    bench::StillScheduler scheduler;
    const std::string bytes = bench::screenFile();
    // The reader hands back the bytes in memory whatever path it is given.
    ScreenEditorModel model(
        "/nonexistent/bench.json", nullptr, scheduler,
        [&](const std::filesystem::path&) -> Result<std::string, std::string> { return bytes; });
    // Also guards the index 7 below, which needs at least eight widgets.
    if (!model.document() || model.document()->widgets.size() != 30) {
        state.SkipWithError("the bench screen does not open");
        return;
    }
    model.setSelection(ScreenEditorModel::Selection::widget(model.document()->widgets[7].id));
    ScreenCanvas canvas(model);
    canvas.setValues({{"up", "42.5"}, {Template::historyKey("up"), "1 4 2 8 5 7 3 9 6 4 2 5"}});
    canvas.resize(ScreenCanvas::kMaxWidth, ScreenCanvas::kMaxWidth * 2 / 3);
    QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Part of the measured time: it wipes the last frame before the next is drawn.
        image.fill(Qt::black);
        canvas.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    // Saved after the loop, so writing the image is not timed.
    if (const char* out = ::getenv("SCREEN_CANVAS_BENCH_IMAGE")) image.save(QString::fromUtf8(out));
}
BENCHMARK(BM_DrawThirtyWidgets)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarn
