// The network client's per-frame cost: cvn_step with 11 remote players in
// the room, each sending variables every frame (the frame's bytes already
// received, as the socket layer would have posted them).
#include <benchmark/benchmark.h>

#include "tests/net/fakes.h"

namespace {

using namespace nettest;

constexpr int player_count = 11;
constexpr int frames_scripted = 120;

void BM_StepWithElevenPlayers(benchmark::State& state) {
  Rig r;
  r.set_up();
  r.log_in("Me", 5000);
  for (int i = 0; i < player_count; ++i) r.peer.presence(0, 1001 + i, "P" + std::to_string(i));
  r.serve();
  for (int i = 0; i < 130; ++i) r.client.cvn_step();

  // Two seconds of traffic: every player changes four variables per frame.
  std::vector<std::vector<uint8_t>> frames;
  for (int f = 0; f < frames_scripted; ++f) {
    for (int i = 0; i < player_count; ++i) {
      const int64_t id = 1001 + i;
      r.peer.variable(id, "room", 7);
      r.peer.variable(id, "image_index", f % 8);
      r.peer.variable(id, "image_angle", (f * 3 + i) % 360);
      r.peer.variable(id, "global.colour", "walk" + std::to_string((f + i) % 13));
    }
    frames.push_back(r.peer.take());
  }
  size_t f = 0, bytes = 0;
  for (auto _ : state) {
    deliver(r.client, frames[f]);
    bytes += frames[f].size();
    r.client.cvn_step();
    f = (f + 1) % frames.size();
    if (r.transport.sent.size() > (1u << 20)) r.transport.sent.clear();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["players"] = player_count;
}
BENCHMARK(BM_StepWithElevenPlayers)->Unit(benchmark::kMicrosecond);

}  // namespace
