// Widths of a 40-character label in the panel's font at two sizes, as the page
// builders and the custom screens measure their texts to fit them.
#include <benchmark/benchmark.h>

#include "pages/montserrat_metrics.h"

namespace {

void BM_WidthOf40CharacterLabel(benchmark::State& state) {
    const std::string label = "Quarterly Review: Budget & Hiring (Q3) \u2022";
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            tarn::MontserratMetrics::width(label, static_cast<int>(state.range(0))));
    }
}
BENCHMARK(BM_WidthOf40CharacterLabel)->Arg(14)->Arg(34);

}  // namespace
