// Foundation benches: the grid's stable sort (the game sorts its rosters and
// chat log every frame) and typed buffer reads (the network parses every
// frame through the bounded reader).
#include <benchmark/benchmark.h>

#include "engine/base/buffer.h"
#include "engine/base/grid.h"
#include "engine/base/random.h"

namespace {

eng::Grid make_roster(int rows) {
  // The fixed seed gives the same roster on each run, so timings compare like with like.
  eng::Random rnd(7);
  eng::Grid g(8, rows);
  for (int r = 0; r < rows; ++r) {
    g.set(0, r, "Player" + std::to_string(r));
    // So few different values make many rows tie in the sorted column.
    for (int c = 1; c < 8; ++c) g.set(c, r, static_cast<double>(rnd.integer(3)));
  }
  return g;
}

void BM_GridSort(benchmark::State& state) {
  eng::Grid base = make_roster(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Sorting works in place, so each round needs an unsorted copy. The copy's cost is part of the
    // measured time.
    eng::Grid g = base;
    g.sort(5, true);
    benchmark::DoNotOptimize(g);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GridSort)->Arg(12)->Arg(1000);

void BM_GridRemoveRow(benchmark::State& state) {
  eng::Grid base = make_roster(12);
  for (auto _ : state) {
    // A fresh copy keeps the roster at 12 rows; otherwise it would shrink each round.
    eng::Grid g = base;
    eng::remove_row(g, 4);
    benchmark::DoNotOptimize(g);
  }
}
BENCHMARK(BM_GridRemoveRow);

void BM_ReaderTypedReads(benchmark::State& state) {
  eng::Buffer b;
  // Each pass writes four values of different widths, 16384 in all, matching the item count below.
  // The byte-sized one wraps after 255.
  for (int i = 0; i < 4096; ++i) {
    b.write_u8(static_cast<uint8_t>(i));
    b.write_u16(static_cast<uint16_t>(i));
    b.write_f32(static_cast<float>(i));
    b.write_f64(i * 0.5);
  }
  for (auto _ : state) {
    // A new reader starts each round from the beginning of the same buffer.
    eng::Reader r = b.reader();
    double sum = 0;
    while (!r.at_end()) sum += r.u8() + r.u16() + r.f32() + r.f64();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 4096 * 4);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(b.size()));
}
BENCHMARK(BM_ReaderTypedReads);

}  // namespace
