// The network client's per-frame cost: cvn_step with 11 remote players in
// the room, each sending variables every frame (the frame's bytes already
// received, as the socket layer would have posted them); the same with a
// position per player and 12 synced bodies mirrored; and the update and
// smoothing steps alone, with the allocations they make counted.
#include <benchmark/benchmark.h>

#include "net/smoothing.h"
#include "tests/net/fakes.h"
#include "tools/bench/allocations.h"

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

constexpr int body_kind = 10, body_count = 12;

// The game's frame in a round: every player walks (one position message)
// and changes four variables; twelve bodies synced by others are mirrored.
void BM_StepWithPositionsAndBodies(benchmark::State& state) {
  Rig r;
  r.host.kinds.insert(body_kind);
  r.set_up();
  r.log_in("Me", 5000);
  for (int i = 0; i < player_count; ++i) {
    r.peer.presence(0, 1001 + i, "P" + std::to_string(i));
    r.peer.variable(1001 + i, "room", 7);
  }
  for (int b = 0; b < body_count; ++b) {
    wire::SyncHeader h;
    h.wire_id = static_cast<uint16_t>(1000 + b);
    h.object_index = body_kind;
    h.pos = {100.0 + 20 * b, 200, 0, 0};
    h.variable_count = 1;
    r.peer.begin();
    r.peer.player_index(1001 + b % player_count);
    wire::write_sync_header(r.peer.w.build(), h, true);
    wire::write_variable(r.peer.w, r.peer.enc.slot(wire::Slot::sync_message), "colour", b, wire::default_precision);
    r.peer.send(wire::s2c_sync_full);
  }
  r.serve();
  for (int i = 0; i < 130; ++i) r.client.cvn_step();

  std::vector<std::vector<uint8_t>> frames;
  for (int f = 0; f < frames_scripted; ++f) {
    for (int i = 0; i < player_count; ++i) {
      const int64_t id = 1001 + i;
      r.peer.begin();
      r.peer.player_index(id);
      const wire::Pos4D p{100.0 + (f * 2 + i * 7) % 150, 100.0 + i * 10, 0, 0};
      const uint8_t form = wire::write_position_form(r.peer.w.build(), wire::dirty_x | wire::dirty_y, p);
      r.peer.send(static_cast<uint8_t>(wire::s2c_player_position + form));
      r.peer.variable(id, "room", 7);
      r.peer.variable(id, "image_index", f % 8);
      r.peer.variable(id, "image_angle", (f * 3 + i) % 360);
      r.peer.variable(id, "global.colour", "walk" + std::to_string((f + i) % 13));
    }
    frames.push_back(r.peer.take());
  }
  size_t f = 0;
  for (auto _ : state) {
    deliver(r.client, frames[f]);
    r.client.cvn_step();
    f = (f + 1) % frames.size();
    if (r.transport.sent.size() > (1u << 20)) r.transport.sent.clear();
  }
  state.counters["players"] = player_count;
  state.counters["bodies"] = static_cast<double>(r.host.instances_of(body_kind).size());
}
BENCHMARK(BM_StepWithPositionsAndBodies)->Unit(benchmark::kMicrosecond);

// The update and smoothing steps of 23 records (11 players, 12 bodies) per
// iteration; "allocations" counts what the loop allocated (all of it).
void BM_UpdateAndSmoothing(benchmark::State& state) {
  std::vector<net::Smoothing> records(player_count + body_count);
  int64_t now = 0;
  double x = 0;
  const uint64_t before = bench::allocations.load();
  for (auto _ : state) {
    now += 16667;
    x += 2;
    for (net::Smoothing& s : records) {
      s.retarget({x, 100, 2, 0});
      net::XServer_updatecoords(s, now, 16667);
      for (int m = 0; m <= net::smooth_chase; ++m) net::XServer_updateposition(s, m, now, 16667);
    }
    benchmark::DoNotOptimize(records.data());
  }
  state.counters["allocations"] = static_cast<double>(bench::allocations.load() - before);
}
BENCHMARK(BM_UpdateAndSmoothing)->Unit(benchmark::kMicrosecond);

}  // namespace
