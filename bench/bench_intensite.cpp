// Benchmarks of the intensity model: the cost of one intensite call and of the whole field.
#include <benchmark/benchmark.h>

#include "Intrf5tr.h"

namespace {

// Walks the field point by point, so the figure is the field's average rather than one point's.
void BM_intensite_call(benchmark::State& state) {
    int x = 1;
    int y = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(intensite(x, y));
        if (++y > 199) {
            y = 1;
            if (++x > 299) x = 1;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_intensite_call);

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
