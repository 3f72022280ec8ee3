// A whole online game in one process, through the lock-step harness: 12
// clients from the main menu into one lobby, the host's Start, the deal,
// and the round played to the end screen (three kills, a report, a crew
// member voted out, two more kills), each frame with its digests. One
// iteration is one game; "frames" counts them, "round_frames" those from
// the Start to the last end screen.
#include <benchmark/benchmark.h>

#include "tests/e2e/harness.h"
#include "tests/e2e/lobby.h"

namespace {

void BM_TwelveClientGame(benchmark::State& state) {
  uint64_t seed = 1;
  for (auto _ : state) {
    e2e::GameOptions o;
    o.seed = seed++;
    e2e::Game game(o);
    e2e::Lobby lobby{game, 12, 3};
    e2e::Play play{game};
    std::string failed = lobby.fill(12);
    const std::map<std::string, e2e::Stats> before = play.all_stats();
    const uint64_t lobby_frames = game.frames();
    int result = 0;
    if (failed.empty() && !game.until([&] { return lobby.start_enabled(game[0]); }, 120)) failed = "Start lights up";
    if (failed.empty()) failed = lobby.start();
    if (failed.empty()) failed = play.deal(3);
    if (failed.empty()) failed = play.whole_round(3, o.seed, result);
    if (failed.empty()) failed = play.end(result, before);
    if (!failed.empty()) {
      state.SkipWithError(failed.c_str());
      return;
    }
    state.counters["frames"] = static_cast<double>(game.frames());
    state.counters["round_frames"] = static_cast<double>(game.frames() - lobby_frames);
  }
}
BENCHMARK(BM_TwelveClientGame)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
