// One frame of a map-sized room: wall pieces in the spatial index and 20
// moving instances that place-test against them every step, as the player
// does when it slides along walls. Run with 20 and 2,000 walls: the cost
// per frame should not depend on the wall count. The "unindexed" run shows
// what the index saves.
#include <benchmark/benchmark.h>

#include "engine/runtime/runtime.h"

namespace {

using namespace eng;

constexpr KindId wall_kind = 1, mover_kind = 2;
constexpr int wall_sprite = 1, mover_sprite = 2;

// The two sprites and kinds every scene uses; returns the mover kind.
ObjectKind& define_scene_kinds(Runtime& rt, SpriteTable& sprites, bool indexed) {
  sprites.add_box(wall_sprite, 32, 32);
  sprites.add_box(mover_sprite, 24, 24, 12, 12, MaskKind::precise);
  rt.set_sprite_source(&sprites);
  ObjectKind& w = rt.define_kind(wall_kind, "Wall");
  w.sprite = wall_sprite;
  w.indexed = indexed;
  ObjectKind& m = rt.define_kind(mover_kind, "Mover");
  m.sprite = mover_sprite;
  return m;
}

struct Scene {
  Runtime rt;
  SpriteTable sprites;
  explicit Scene(int walls, bool indexed) {
    ObjectKind& m = define_scene_kinds(rt, sprites, indexed);
    m.on(EventType::create, [](Runtime& r, Instance& i) {
      i.set_motion(static_cast<double>(r.platform().random.integer(359)), 3);
    });
    // Four probes a frame; turn around on a hit, as a push back would.
    m.on(EventType::step, [](Runtime& r, Instance& i) {
      int hits = 0;
      hits += r.place_meeting(i, i.x + i.hspeed(), i.y + i.vspeed(), wall_kind);
      hits += r.place_meeting(i, i.x + 1, i.y, wall_kind);
      hits += r.place_meeting(i, i.x, i.y + 1, wall_kind);
      hits += r.place_meeting(i, i.x - 1, i.y - 1, wall_kind);
      if (hits) i.set_direction(i.direction() + 180);
      if (i.x < 0 || i.y < 0 || i.x > r.room_width() || i.y > r.room_height()) {
        i.x = r.room_width() / 2.0;
        i.y = r.room_height() / 2.0;
      }
    });
    RoomData room;
    room.name = "rm_bench";
    room.width = 3200;
    room.height = 1600;
    // Wall pieces spread evenly over a grid of 32 px cells covering the map.
    const int cols = 100, rows = 50;
    const int step = walls >= cols * rows / 2 ? 2 : (cols * rows) / walls;
    InstanceId id = 1;
    for (int n = 0, cell = 0; n < walls; ++n, cell += step)
      room.placements.push_back({wall_kind, id++, (cell % cols) * 32.0, (cell / cols % rows) * 32.0, {}});
    rt.add_room(room);
    rt.start();
    for (int i = 0; i < 20; ++i) rt.create(mover_kind, 100 + 150.0 * i, 800);
  }
};

void frame(benchmark::State& state, bool indexed) {
  Scene scene(static_cast<int>(state.range(0)), indexed);
  for (auto _ : state) scene.rt.step_frame();
  state.counters["walls"] = static_cast<double>(scene.rt.count(wall_kind));
}

// One place test among the same 20 nearby pieces, with the other pieces
// (none, or 1,980) spread over the rest of the map: the index makes their
// number irrelevant.
void BM_PlaceTest(benchmark::State& state) {
  Runtime rt;
  SpriteTable sprites;
  define_scene_kinds(rt, sprites, true);
  RoomData room;
  room.name = "rm_place";
  room.width = 3200;
  room.height = 1600;
  InstanceId id = 1;
  for (int i = 0; i < 20; ++i) room.placements.push_back({wall_kind, id++, 40.0 * (i % 5), 40.0 * (i / 5), {}});
  for (int i = 20; i < state.range(0); ++i)
    room.placements.push_back({wall_kind, id++, 400 + 40.0 * (i % 70), 200 + 40.0 * (i / 70 % 34), {}});
  rt.add_room(room);
  rt.start();
  Instance& probe = rt.create(mover_kind, 0, 0);
  double x = 0;
  int hits = 0;
  for (auto _ : state) {
    x = x >= 190 ? 0 : x + 7;
    hits += rt.place_meeting(probe, x, x * 0.7, wall_kind);
  }
  benchmark::DoNotOptimize(hits);
  state.counters["walls"] = static_cast<double>(rt.count(wall_kind));
}

void BM_FrameIndexedWalls(benchmark::State& state) { frame(state, true); }
void BM_FrameUnindexedWalls(benchmark::State& state) { frame(state, false); }

BENCHMARK(BM_PlaceTest)->Arg(20)->Arg(2000);
BENCHMARK(BM_FrameIndexedWalls)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameUnindexedWalls)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
