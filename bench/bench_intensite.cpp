// Benchmarks of the intensity model: the cost of one call of each intensity function, and of the
// whole field for intensite.
#include <benchmark/benchmark.h>

#include "Intrf5tr.h"

namespace {

// Walks the field point by point, so the figure is the field's average rather than one point's.
template <int (*F)(int, int)>
void field_walk(benchmark::State& state) {
    int x = 1;
    int y = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(F(x, y));
        if (++y > 199) {
            y = 1;
            if (++x > 299) x = 1;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_intensite_call(benchmark::State& state) { field_walk<intensite>(state); }
BENCHMARK(BM_intensite_call);

// The variants the display does not call, over the same walk.
void BM_intensite0_call(benchmark::State& state) { field_walk<intensite0>(state); }
BENCHMARK(BM_intensite0_call);

void BM_intensite2_call(benchmark::State& state) { field_walk<intensite2>(state); }
BENCHMARK(BM_intensite2_call);

void BM_intensite3_call(benchmark::State& state) { field_walk<intensite3>(state); }
BENCHMARK(BM_intensite3_call);

void BM_intensite_field(benchmark::State& state) {
    for (auto _ : state) {
        for (int x = 1; x <= 299; ++x) {
            for (int y = 1; y <= 199; ++y) benchmark::DoNotOptimize(intensite(x, y));
        }
    }
    state.SetItemsProcessed(state.iterations() * 299 * 199);
}
BENCHMARK(BM_intensite_field)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
