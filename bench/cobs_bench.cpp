// COBS framing of a small and of a batch-sized frame; goal: 1 GB/s at 6000 bytes.
#include <benchmark/benchmark.h>

#include <random>

#include "link/cobs.h"

namespace tarn {
namespace {

// MessagePack-like bytes: mostly non-zero, with the zeros of small integers.
std::vector<uint8_t> payload(size_t n) {
    std::mt19937 random(3);
    std::vector<uint8_t> out(n);
    for (auto& b : out) b = (random() % 16 == 0) ? 0 : uint8_t(random());
    return out;
}

void CobsEncode(benchmark::State& state) {
    const auto data = payload(size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Cobs::encode(data));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void CobsDecode(benchmark::State& state) {
    const auto encoded = Cobs::encode(payload(size_t(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(Cobs::decode(encoded));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

BENCHMARK(CobsEncode)->Arg(64)->Arg(6000);
BENCHMARK(CobsDecode)->Arg(64)->Arg(6000);

}  // namespace
}  // namespace tarn
