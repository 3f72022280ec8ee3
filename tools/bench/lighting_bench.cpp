// The lighting pass on a map of the size of the round's map, seen through a
// 569 x 320 view 0, and the whole map frame around it. One core, no window;
// run it next to gfx_bench's BM_MapFrame on the same machine.
//
//   BM_LightingPass      the renderer's work of both passes alone, as the
//                        lighting draws them (a model of the draw calls)
//   BM_LightingMapFrame  that model inside a whole frame with 12 players
//   BM_RoomLighting      the lighting library itself in a runtime room:
//                        Shadows' step (177 vertices), Surface's culling
//                        step, both passes and the draw-backs, timed inside
//                        the frame (CPU time of the thread, as below)
//   BM_RoomFrame         that room's whole frame, lit
//   BM_Map1Lighting      a whole game client in the offline round on
//                        rm_map1 with 12 players: the lighting's events
//                        (Shadows' step, Surface's step and both passes
//                        with the draw-backs), timed inside the frame by
//                        the thread's CPU clock, which other programs on
//                        a shared machine do not stretch (for the frames
//                        read the CPU column)
//   BM_Map1Frame         that client's whole frame, lit
//                        (LIGHTING_BENCH_SHOT=FILE writes the last one;
//                        LIGHTING_BENCH_DIGEST=FILE a digest line of each
//                        frame, so a faster renderer can be shown to
//                        draw the same pixels)
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "app/client.h"
#include "core/core.h"
#include "engine/gfx/gfx.h"
#include "engine/gfx/runtime_backend.h"
#include "engine/runtime/runtime.h"
#include "lighting/lighting.h"
#include "round/round.h"

namespace {

using namespace eng;

constexpr int room_w = 2640, room_h = 1560;
constexpr int view_w = 569, view_h = 320;

// Art with the traits of the game's: an opaque floor, a hull that is clear
// inside with antialiased edges, props with soft rims.
Image floor_art() {
  Image img(2200, 1240);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      bool seam = x % 40 == 0 || y % 40 == 0;
      img.set(x, y, make_pixel(seam ? make_colour_rgb(70, 76, 90) : make_colour_rgb(96, 102, 118), 255));
    }
  return img;
}

Image hull_art() {
  Image img(2560, 1320);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      // Bands of hull every 400 px with a two-pixel soft edge.
      int d = std::min({x % 400, 400 - x % 400, y % 330, 330 - y % 330});
      int a = d < 24 ? 255 : d < 26 ? (26 - d) * 100 : 0;
      if (a > 0) img.set(x, y, make_pixel(make_colour_rgb(150, 156, 170), a));
    }
  return img;
}

Sprite soft_disc(int w, int h, Colour c) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double dx = (x + 0.5 - w / 2.0) / (w / 2.0), dy = (y + 0.5 - h / 2.0) / (h / 2.0);
      double e = (1 - std::sqrt(dx * dx + dy * dy)) * w / 2;
      if (e > 0) img.set(x, y, make_pixel(c, e >= 1 ? 255 : static_cast<int>(e * 255)));
    }
  return sprite_from_images({img}, w / 2, h / 2);
}

struct Map {
  Renderer r;
  Sprite space, floor, hull, prop, player;
  std::vector<std::pair<double, double>> props;
  std::vector<std::vector<std::pair<double, double>>> outlines;
  std::vector<std::vector<std::pair<double, double>>> projected;
  int s = -1, s2 = -1, font = -1;
  double vx = 1040, vy = 620, bx = 512;
  double px = 1324, py = 780;  // the viewed player

  Map() {
    Image tile(512, 512, make_pixel(make_colour_rgb(8, 8, 20), 255));
    for (int i = 0; i < 300; ++i) tile.set((i * 97) % 512, (i * 57) % 512, make_pixel(c_white, 255));
    space = sprite_from_images({tile}, 0, 0);
    floor = sprite_from_images({floor_art()}, 0, 0);
    hull = sprite_from_images({hull_art()}, 0, 0);
    prop = soft_disc(40, 40, make_colour_rgb(120, 126, 140));
    player = soft_disc(24, 32, make_colour_rgb(200, 60, 60));
    for (int i = 0; i < 120; ++i) props.push_back({260.0 + (i * 211) % 2200, 260.0 + (i * 137) % 1200});
    // Four outlines with the round's vertex counts: 28, 75, 50 and 24.
    const int counts[4] = {28, 75, 50, 24};
    const double cx[4] = {1800, 1340, 1080, 1440}, cy[4] = {820, 860, 860, 1195};
    const double rx[4] = {240, 1100, 400, 79}, ry[4] = {300, 620, 340, 70};
    for (int k = 0; k < 4; ++k) {
      std::vector<std::pair<double, double>> o;
      for (int i = 0; i < counts[k]; ++i) {
        double a = 2 * std::numbers::pi * i / counts[k];
        o.push_back({cx[k] + rx[k] * std::cos(a), cy[k] - ry[k] * std::sin(a)});
      }
      outlines.push_back(o);
    }
    projected = outlines;
    font = r.fonts().add_font("fnt_Arial", 12);
    s = r.surface_create(room_w, room_h);
    s2 = r.surface_create(room_w, room_h);
  }

  void project() {
    for (size_t k = 0; k < outlines.size(); ++k)
      for (size_t i = 0; i < outlines[k].size(); ++i) {
        auto [x, y] = outlines[k][i];
        double d = std::atan2(py - y, x - px);
        projected[k][i] = {x + 1500 * std::cos(d), y - 1500 * std::sin(d)};
      }
  }

  void clip_to_view() { r.set_clip(static_cast<int>(vx), static_cast<int>(vy), view_w, view_h); }

  void static_scene() {
    r.draw_sprite_tiled_ext(space, 0, bx, 0, 1, 1, c_white, 1);
    r.draw_sprite_part_ext(floor, 0, 0, 0, 2200, 1240, 240, 240, 1, 1, c_grey, 1);
    r.draw_sprite(hull, 0, 62, 200);
    for (auto [x, y] : props)
      if (x + 20 >= vx && x - 20 < vx + view_w && y + 20 >= vy && y - 20 < vy + view_h)
        r.draw_sprite_ext(prop, 0, x, y, 1, 1, 0, c_grey, 1);
  }

  void draw_back(int surface) {
    r.draw_surface_part(surface, vx, vy, view_w, view_h, vx, vy);
  }

  void lighting() {
    project();
    // Shadow pass.
    r.surface_set_target(s);
    clip_to_view();
    r.set_blend_enabled(false);
    r.set_colour(c_black);
    r.set_alpha(0);
    r.draw_rectangle(vx, vy, vx + view_w - 1, vy + view_h - 1, false);
    r.set_alpha(1);
    r.set_colour(c_grey);
    for (size_t k = 0; k < outlines.size(); ++k) {
      r.primitive_begin(PrimitiveKind::triangle_strip);
      for (size_t i = 0; i <= outlines[k].size(); ++i) {
        size_t j = i % outlines[k].size();
        r.vertex(outlines[k][j].first, outlines[k][j].second);
        r.vertex(projected[k][j].first, projected[k][j].second);
      }
      r.primitive_end();
    }
    r.set_blend(scene_blend);
    bx = bx > 0 ? bx - 2 : 512;
    static_scene();
    r.set_blend_mode(BlendMode::normal);
    r.surface_reset_target();
    draw_back(s);
    // Sight pass.
    r.surface_set_target(s2);
    clip_to_view();
    r.set_colour(c_grey);
    r.draw_rectangle(vx, vy, vx + view_w - 1, vy + view_h - 1, false);
    r.set_blend_mode(BlendMode::subtract);
    double cx = vx + view_w / 2.0, cy = vy + view_h / 2.0;
    r.draw_ellipse_colour(cx - 135, cy - 135, cx + 135, cy + 135, c_white, c_black, false);
    r.set_blend(scene_blend);
    static_scene();
    r.set_blend_mode(BlendMode::normal);
    r.surface_reset_target();
    draw_back(s2);
  }

  // The whole map frame: the room through view 0, 12 players, the
  // lighting, a few lines of HUD.
  void frame() {
    r.begin_frame(view_w, view_h);
    r.set_transform(Transform::view(vx, vy, view_w, view_h, 0, 0, view_w, view_h));
    r.set_clip(0, 0, view_w, view_h);
    r.draw_sprite_part(floor, 0, 0, 0, 2200, 1240, 240, 240);
    r.draw_sprite(hull, 0, 62, 200);
    for (auto [x, y] : props)
      if (x + 20 >= vx && x - 20 < vx + view_w && y + 20 >= vy && y - 20 < vy + view_h)
        r.draw_sprite(prop, 0, x, y);
    for (int i = 0; i < 12; ++i) r.draw_sprite(player, 0, vx + 40 + i * 42, vy + 100 + (i % 3) * 50);
    lighting();
    r.set_transform({});
    r.reset_clip();
    r.set_font(font);
    r.set_colour(c_white);
    for (int i = 0; i < 6; ++i) r.draw_text(4, 4 + i * 16, "Task " + std::to_string(i) + ": fix the wiring");
  }

  BlendState scene_blend = BlendState::premultiplied_factors(BlendFactor::dest_alpha, BlendFactor::inv_src_alpha);
};

void walk(Map& map, int n) {
  // The viewer strolls about, the view following it.
  map.px = 1324 + 200 * std::sin(n * 0.01);
  map.py = 780 + 120 * std::cos(n * 0.013);
  map.vx = map.px - view_w / 2.0;
  map.vy = map.py - view_h / 2.0;
}

void BM_LightingPass(benchmark::State& state) {
  Map map;
  map.r.begin_frame(view_w, view_h);
  int n = 0;
  for (auto _ : state) {
    walk(map, n++);
    map.r.set_transform(Transform::view(map.vx, map.vy, view_w, view_h, 0, 0, view_w, view_h));
    map.r.set_clip(0, 0, view_w, view_h);
    map.lighting();
    benchmark::DoNotOptimize(map.r.frame().pixels.data());
  }
}
BENCHMARK(BM_LightingPass)->Unit(benchmark::kMillisecond);

void BM_LightingMapFrame(benchmark::State& state) {
  Map map;
  int n = 0;
  for (auto _ : state) {
    walk(map, n++);
    map.frame();
    benchmark::DoNotOptimize(map.r.frame().pixels.data());
  }
}
BENCHMARK(BM_LightingMapFrame)->Unit(benchmark::kMillisecond);

// The lighting library in a runtime room ----------------------------------------------

namespace kind {
constexpr eng::KindId shadows = 1, surface = 2, light = 3, wall = 4, visible_wall = 5, environment = 6, prop = 7,
                      doors = 8, vent = 9, console = 10, player = 11;
}
namespace art {
constexpr int space = 1, floor = 2, hull = 3, prop = 4, player = 5, block = 6, door = 7;
}

// The calling thread's CPU time in seconds: on a shared machine the time
// other programs take the core from us is not counted.
double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Wraps an event of the lighting so its CPU time is added to `timed`.
void time_event(eng::Runtime& rt, eng::KindId k, eng::EventType type, double& timed) {
  eng::Handler inner = rt.kind_mut(k)->handlers.at({type, 0});
  rt.kind_mut(k)->on(type, [&timed, inner](eng::Runtime& r, eng::Instance& self) {
    const double t0 = thread_seconds();
    inner(r, self);
    timed += thread_seconds() - t0;
  });
}

struct Room {
  eng::Runtime rt;
  Map art;  // the same pictures as the model
  eng::SpriteStore store;
  eng::StoreSprites facts{store};
  eng::RuntimeBackend backend{art.r, store};
  std::vector<eng::Instance*> players;
  double timed = 0;  // seconds spent in the lighting's events this frame

  Room() {
    art.r.backgrounds().put(art::space, art.space.frames[0]);
    art.r.backgrounds().put(art::floor, art.floor.frames[0]);
    art.r.backgrounds().put(art::hull, art.hull.frames[0]);
    store.put(art::prop, art.prop);
    store.put(art::player, art.player);
    store.put(art::block, sprite_from_images({Image(40, 40, make_pixel(make_colour_rgb(90, 90, 100), 255))}, 0, 0));
    store.put(art::door, sprite_from_images({Image(12, 72, make_pixel(make_colour_rgb(160, 160, 60), 255))}, 6, 36));
    for (int n : {art::prop, art::player, art::block, art::door}) facts.add(n, MaskKind::bounding_box);
    rt.define_kind(kind::shadows, "Shadows");
    rt.define_kind(kind::surface, "Surface");
    rt.define_kind(kind::light, "Light").sprite = art::block;
    rt.define_kind(kind::wall, "Wall").sprite = art::block;
    rt.define_kind(kind::visible_wall, "VisibleWall", kind::wall).sprite = art::block;
    rt.define_kind(kind::environment, "EnvironmentParent");
    rt.define_kind(kind::prop, "Prop", kind::environment).sprite = art::prop;
    rt.define_kind(kind::doors, "Doors").sprite = art::door;
    rt.define_kind(kind::vent, "Vent").sprite = art::prop;
    rt.define_kind(kind::console, "Console").sprite = art::prop;
    rt.define_kind(kind::player, "Player").sprite = art::player;
    for (eng::KindId k : {kind::light, kind::wall}) rt.kind_mut(k)->indexed = true;
    game::State& state = rt.emplace<game::State>();
    state.drawing.renderer = &art.r;
    state.drawing.sprites = &store;
    state.mode = game::mode_random;
    lighting::Config c;
    c.kinds.shadows = kind::shadows;
    c.kinds.surface = kind::surface;
    c.kinds.light = kind::light;
    c.kinds.wall = kind::wall;
    c.kinds.environment_parent = kind::environment;
    c.kinds.doors = kind::doors;
    c.kinds.vent = kind::vent;
    c.kinds.consoles[0] = kind::console;
    c.kinds.visible_wall = kind::visible_wall;
    c.art.bg_space = art::space;
    c.art.bg_map1_floor = art::floor;
    c.art.bg_map1 = art::hull;
    const auto* model = &art;
    c.outlines = [model] {
      lighting::Outlines o;
      for (size_t k = 0; k < 4; ++k)
        for (auto [x, y] : model->outlines[k]) o[k].push_back({x, y});
      return o;
    };
    lighting::attach(rt, c);
    time_events(kind::shadows, eng::EventType::step);
    time_events(kind::surface, eng::EventType::step);
    time_events(kind::surface, eng::EventType::draw);
    rt.set_draw_backend(&backend);
    rt.set_sprite_source(&facts);
    rt.set_surface_size(view_w, view_h);
    rt.add_room(room());
    rt.start();
    for (eng::Instance* p : rt.instances(kind::player)) players.push_back(p);
    rt.create(kind::surface, 0, 0);
  }

  void time_events(eng::KindId k, eng::EventType type) { time_event(rt, k, type, timed); }

  eng::RoomData room() {
    eng::RoomData rd;
    rd.name = "rm_map1";
    rd.width = room_w;
    rd.height = room_h;
    rd.views_enabled = true;
    eng::View& v = rd.views[0];
    v.visible = true;
    v.width = v.port_width = view_w;
    v.height = v.port_height = view_h;
    v.hborder = view_w / 2;
    v.vborder = view_h / 2;
    rd.view_follow[0] = "Player";
    // The live room under the overlays: the deck and the hull.
    eng::Background deck, hull;
    deck.image = art::floor;
    deck.x = deck.y = 240;
    hull.image = art::hull;
    hull.x = 62;
    hull.y = 200;
    for (eng::Background* b : {&deck, &hull}) b->tile_h = b->tile_v = false;
    rd.backgrounds = {deck, hull};
    eng::InstanceId id = 1;
    rd.placements.push_back({kind::shadows, id++, 0, 0, {}});
    for (int i = 0; i < 12; ++i) rd.placements.push_back({kind::player, id++, 1200.0 + i * 30, 800.0 + (i % 3) * 40, {}});
    for (auto [x, y] : art.props) rd.placements.push_back({kind::prop, id++, x, y, {}});
    for (int i = 0; i < 400; ++i) {
      eng::KindId k = i % 3 == 0 ? kind::light : i % 3 == 1 ? kind::wall : kind::visible_wall;
      rd.placements.push_back({k, id++, 240.0 + (i * 53) % 2200, 240.0 + (i * 97) % 1240, {}});
    }
    for (int i = 0; i < 8; ++i) rd.placements.push_back({kind::doors, id++, 400.0 + i * 260, 600.0 + (i % 2) * 300, {}});
    for (int i = 0; i < 6; ++i) rd.placements.push_back({kind::vent, id++, 500.0 + i * 300, 500, {}});
    for (int i = 0; i < 8; ++i) rd.placements.push_back({kind::console, id++, 450.0 + i * 240, 1000, {}});
    return rd;
  }

  void frame(int n) {
    for (size_t i = 0; i < players.size(); ++i) {
      players[i]->x = 1324 + 200 * std::sin(n * 0.01 + double(i)) ;
      players[i]->y = 780 + 120 * std::cos(n * 0.013 + double(i));
    }
    timed = 0;
    rt.step_frame();
  }
};

void BM_RoomLighting(benchmark::State& state) {
  Room room;
  int n = 0;
  for (auto _ : state) {
    room.frame(n++);
    state.SetIterationTime(room.timed);
  }
}
BENCHMARK(BM_RoomLighting)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RoomFrame(benchmark::State& state) {
  Room room;
  int n = 0;
  for (auto _ : state) {
    room.frame(n++);
    benchmark::DoNotOptimize(room.art.r.frame().pixels.data());
  }
}
BENCHMARK(BM_RoomFrame)->Unit(benchmark::kMillisecond);

// The offline round on rm_map1 ------------------------------------------------------

// A whole game client started into the practice round from the main menu
// through the mode screen and the fade (the own player and five dummies), six more dummies beside them for 12
// players, the own player strolling about under the pointer.
struct Map1 {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("airlock_lighting_bench." + std::to_string(::getpid()));
  eng::Runtime rt;
  app::GameClient* client = nullptr;
  eng::Instance* own = nullptr;
  double timed = 0;
  bool ready = false;

  Map1() {
    std::filesystem::create_directories(dir);
    app::ClientSetup setup;
    setup.data_dir = dir;
    setup.network.ports = {1};  // no service: the round stays offline
    client = &app::hang_game_client(rt, setup);
    if (!client->start_error.empty()) return;
    rt.start(0);
    eng::run_frames(rt, 3);
    // Escape closes the Updates panel a fresh folder opens; OFFLINE leads
    // to the mode screen, whose Start begins the practice through the
    // fade; the Surface comes when the fade has cleared.
    for (int key : {eng::key::escape, eng::key::space, eng::key::enter}) {
      rt.input().key_down(key);
      rt.step_frame();
      rt.input().key_up(key);
      eng::run_frames(rt, 3);
    }
    for (int i = 0; i < 300 && rt.exists_kind(world::kinds::Fade); ++i) rt.step_frame();
    own = rt.first(world::kinds::Player);
    if (rt.room_name() != world::rm_map1 || !own || !rt.first(world::kinds::Surface)) return;
    for (int i = 0; i < 6; ++i) {
      eng::Instance& d = rt.create(world::kinds::DummyPlayer, own->x + 24 * (i % 3) - 24, own->y + 30 * (i / 3) - 15);
      d.sprite = game::colour_walk_sprites[(i + 6) % 13];
      d.set_var("username", "Crew" + std::to_string(i + 6));
    }
    time_event(rt, world::kinds::Shadows, eng::EventType::step, timed);
    time_event(rt, world::kinds::Surface, eng::EventType::step, timed);
    time_event(rt, world::kinds::Surface, eng::EventType::draw, timed);
    ready = rt.count(world::kinds::DummyPlayer) + rt.count(world::kinds::Player) == 12;
  }
  ~Map1() { std::filesystem::remove_all(dir); }

  // The pointer held round the player, turning a degree a frame, so it
  // walks in slow circles and the shadows move every frame.
  void frame(uint64_t n) {
    double sx = 0, sy = 0;
    const double dir = static_cast<double>(n % 360);
    rt.room_to_screen(0, own->x + eng::lengthdir_x(100, dir), own->y + eng::lengthdir_y(100, dir), sx, sy);
    rt.input().pointer_down(0, sx, sy);
    timed = 0;
    rt.step_frame();
  }
};

// FNV-1a over the frame's pixels.
uint64_t digest(const eng::Image& img) {
  uint64_t h = 1469598103934665603ull;
  for (eng::Pixel p : img.pixels) h = (h ^ p) * 1099511628211ull;
  return h;
}

void map1_frames(benchmark::State& state, bool lighting_only) {
  Map1 map;
  if (!map.ready) {
    state.SkipWithError("no offline round on rm_map1 with 12 players");
    return;
  }
  std::FILE* digests = nullptr;
  if (const char* path = std::getenv("LIGHTING_BENCH_DIGEST"); path && !lighting_only) digests = std::fopen(path, "w");
  uint64_t n = 0;
  for (auto _ : state) {
    map.frame(n++);
    if (lighting_only) state.SetIterationTime(map.timed);
    if (digests) std::fprintf(digests, "%llu %016llx\n", static_cast<unsigned long long>(n),
                              static_cast<unsigned long long>(digest(map.client->renderer.frame())));
  }
  if (digests) std::fclose(digests);
  if (map.rt.room_name() != world::rm_map1) state.SkipWithError("the client left the map");
  if (const char* shot = std::getenv("LIGHTING_BENCH_SHOT"); shot && !lighting_only)
    map.client->renderer.save_frame_png(shot);
}

void BM_Map1Lighting(benchmark::State& state) { map1_frames(state, true); }
void BM_Map1Frame(benchmark::State& state) { map1_frames(state, false); }
BENCHMARK(BM_Map1Lighting)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Map1Frame)->Unit(benchmark::kMillisecond);

}  // namespace
