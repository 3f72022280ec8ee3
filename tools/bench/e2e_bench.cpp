// A whole online game in one process, through the lock-step harness: 12
// clients from the main menu into one lobby, walking there, then dealt
// into the round and walking the map for 20 s, each with its digests, as
// far as the game goes. One iteration is one game.
#include <benchmark/benchmark.h>

#include "tests/e2e/harness.h"
#include "tests/e2e/lobby.h"
#include "tools/playtest/flows.h"

namespace {

void BM_TwelveClientGame(benchmark::State& state) {
  uint64_t seed = 1;
  for (auto _ : state) {
    e2e::GameOptions o;
    o.seed = seed++;
    e2e::Game game(o);
    e2e::Lobby lobby{game, 12, 3};
    const std::string problem = lobby.fill(12);
    if (!problem.empty()) {
      state.SkipWithError(problem.c_str());
      return;
    }
    for (size_t i = 0; i < game.size(); ++i) game[i].script(playtest::flows::random_walk(o.seed * 100 + i, 300));
    game.frame(300);
    if (const std::string failed = lobby.start(); !failed.empty()) {
      state.SkipWithError(failed.c_str());
      return;
    }
    for (size_t i = 0; i < game.size(); ++i) game[i].script(playtest::flows::random_walk(o.seed * 300 + i, 1200));
    game.frame(1200);
    state.counters["frames"] = static_cast<double>(game.frames());
  }
}
BENCHMARK(BM_TwelveClientGame)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
