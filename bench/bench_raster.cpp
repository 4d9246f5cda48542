// Benchmarks of the raster: interf() into the kit's putpixel against the same loop into a
// plain array, which shows what putpixel adds. The kit needs a display: run under Xvfb.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "Intrf5tr.h"
#include "graphics.h"

namespace {

std::uint8_t screen[480][640];

// Opened once for the whole run, as the program does; it stays open until the process ends.
bool window_up() {
    static const bool up = [] {
        int driver = DETECT;
        int mode   = VGAHI;
        initgraph(&driver, &mode, "");
        return graphresult() == grOk;
    }();
    return up;
}

void BM_raster_putpixel(benchmark::State& state) {
    if (!window_up()) {
        state.SkipWithError("initgraph failed: is DISPLAY set to a running X server?");
        return;
    }
    for (auto _ : state) interf();
    state.SetItemsProcessed(state.iterations() * 299 * 199);
}
BENCHMARK(BM_raster_putpixel)->Unit(benchmark::kMillisecond);

void BM_raster_array(benchmark::State& state) {
    for (auto _ : state) {
        for (int x = 1; x <= 299; ++x) {
            for (int y = 1; y <= 199; ++y) {
                screen[y][x] = static_cast<std::uint8_t>(intensite(x, y) & 15);
            }
        }
        benchmark::DoNotOptimize(screen);
    }
    state.SetItemsProcessed(state.iterations() * 299 * 199);
}
BENCHMARK(BM_raster_array)->Unit(benchmark::kMillisecond);

// putpixel alone over the field, with no model in the loop: its own cost per call.
void BM_putpixel_field(benchmark::State& state) {
    if (!window_up()) {
        state.SkipWithError("initgraph failed: is DISPLAY set to a running X server?");
        return;
    }
    for (auto _ : state) {
        for (int x = 1; x <= 299; ++x) {
            for (int y = 1; y <= 199; ++y) putpixel(x, y, x ^ y);
        }
    }
    state.SetItemsProcessed(state.iterations() * 299 * 199);
}
BENCHMARK(BM_putpixel_field);

}  // namespace

BENCHMARK_MAIN();
