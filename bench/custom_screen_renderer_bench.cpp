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

// A page whose source pushed a megabyte on one line: a centred label (measured),
// the same text upper-cased, and a colour rule and a condition reading it.
void LayoutOfAMegabyteText(benchmark::State& state) {
    CustomScreen screen;
    screen.id = "big";
    CustomScreen::TextWidget centred;
    centred.text = "{{big}}";
    centred.alignment = CustomScreen::Alignment::center;
    centred.width = 200;
    centred.rule = CustomScreen::ColorRule{.by = "{{big}}"};
    CustomScreen::TextWidget upper = centred;
    upper.text = "{{big | upper}}";
    upper.y = 40;
    screen.widgets = {centred, upper};
    screen.conditions[1] = CustomScreen::Condition{"{{big}}", false};
    std::string big;
    while (big.size() < (1u << 20)) big += "load 42.5 % caf\u00E9 \u00D7 ";
    const Template::Values values{{"big", big}};
    for (auto _ : state) {
        CustomScreenRenderer::Layout layout;
        benchmark::DoNotOptimize(CustomScreenRenderer::layout(screen, values, 0, layout, 0));
    }
}
BENCHMARK(LayoutOfAMegabyteText)->Unit(benchmark::kMicrosecond);

}  // namespace
