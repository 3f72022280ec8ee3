// The rooms: loading rm_map1 into a runtime from the built room file, and
// a place test of the own player's box against the map's wall pieces.
//
//   rooms_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <random>

#include "engine/gfx/gfx.h"
#include "engine/gfx/runtime_backend.h"
#include "engine/resources/resources.h"
#include "round/round.h"

namespace {

eng::MaskKind mask_of(eng::MaskShape m) {
  return m == eng::MaskShape::precise ? eng::MaskKind::precise
         : m == eng::MaskShape::box   ? eng::MaskKind::bounding_box
                                      : eng::MaskKind::empty;
}

// The build's sprites with their collision facts, made once.
struct Art {
  eng::SpriteStore store;
  eng::StoreSprites facts{store};
  Art() {
    std::string why;
    auto reg = eng::ResourceRegistry::load(eng::built_assets_dir(), &why);
    if (!reg) throw std::runtime_error(why);
    reg->set_generated_dir(eng::built_assets_dir());
    for (const eng::SpriteInfo& s : reg->sprites())
      if (store.load(s.number, {reg->sprite_png_path(s.number), s.frames, s.xorigin, s.yorigin, std::nullopt}))
        facts.add(s.number, mask_of(s.mask));
  }
};

Art& art() {
  static Art a;
  return a;
}

void prepare(eng::Runtime& rt) {
  rt.set_sprite_source(&art().facts);
  rt.define_kind(12, "Background");
  world::define_round_kinds(rt);
}

// Reading the room file and the outline table, then entering the room:
// every wall piece and object made, the indexed ones filed in the grid.
void BM_LoadMap1(benchmark::State& state) {
  art();
  for (auto _ : state) {
    state.PauseTiming();
    auto rt = std::make_unique<eng::Runtime>();
    prepare(*rt);
    state.ResumeTiming();
    world::LoadedRoom r = world::load_room(*rt, eng::built_assets_dir(), "rm_map1");
    rt->start(rt->add_room(std::move(r.room)));
    benchmark::DoNotOptimize(rt->count(eng::all_kinds));
    state.PauseTiming();
    rt.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadMap1)->Unit(benchmark::kMillisecond);

struct Loaded {
  eng::Runtime rt;
  std::vector<std::pair<double, double>> spots;
  Loaded() {
    prepare(rt);
    world::LoadedRoom r = world::load_room(rt, eng::built_assets_dir(), "rm_map1");
    rt.start(rt.add_room(std::move(r.room)));
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> x(240, 2440), y(240, 1480);
    for (int i = 0; i < 4096; ++i) spots.emplace_back(x(gen), y(gen));
  }
};

// The player's box against every sight-blocking piece (the whole map's
// walls), at spots all over the map.
void BM_PlayerPlaceTest(benchmark::State& state) {
  static Loaded m;
  const eng::Instance& p = *m.rt.first(world::kinds::Player);
  size_t i = 0;
  for (auto _ : state) {
    const auto& [x, y] = m.spots[i++ & 4095];
    benchmark::DoNotOptimize(m.rt.place_meeting(p, x, y, world::sight_blocker_kind));
  }
}
BENCHMARK(BM_PlayerPlaceTest);

// The same against every solid the player meets: walls, partitions,
// push-back props and doors.
void BM_PlayerPlaceTestAllSolids(benchmark::State& state) {
  static Loaded m;
  const eng::Instance& p = *m.rt.first(world::kinds::Player);
  const int solids[] = {world::kinds::LightParent, world::kinds::WallParent, world::kinds::Storage,
                        world::kinds::Console,     world::kinds::Console2,   world::kinds::Console3,
                        world::kinds::Console4,    world::kinds::Doors};
  size_t i = 0;
  for (auto _ : state) {
    const auto& [x, y] = m.spots[i++ & 4095];
    bool hit = false;
    for (int k : solids) hit = hit || m.rt.place_meeting(p, x, y, k);
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(BM_PlayerPlaceTestAllSolids);

}  // namespace
