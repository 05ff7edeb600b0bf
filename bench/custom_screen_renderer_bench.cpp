// Laying out a 20-widget custom screen and working out the changes after one
// value moved, as the device manager does for every value update.
#include <benchmark/benchmark.h>

#include "screens/custom_screen_renderer.h"
#include "screens/twenty_widget_screen.h"

namespace {

using namespace tarn;

void LayoutAndDiffAfterOneValue(benchmark::State& state) {
    const CustomScreen screen = sample::twentyWidgetScreen();
    const Template::Values before = sample::twentyWidgetValues();
    Template::Values after = before;
    after["cpu"] = "61.8";
    CustomScreenRenderer::Layout held;
    CustomScreenRenderer::layout(screen, before, 0, held, 0);
    for (auto _ : state) {
        CustomScreenRenderer::Layout next;
        benchmark::DoNotOptimize(CustomScreenRenderer::layout(screen, after, 0, next, 0));
        auto changes = CustomScreenRenderer::diff(held, next);
        benchmark::DoNotOptimize(changes);
    }
}
BENCHMARK(LayoutAndDiffAfterOneValue);

}  // namespace
