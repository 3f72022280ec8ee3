// The round's per-frame costs.
//
//   dispatcher   one received P2P message through p2p_send_msg (copy,
//                schema, sender rule, handler call) with the real client's
//                seam over a session of 12 players, for the kinds of
//                message a round carries most
//   map frame    a whole game client on rm_map1 with 12 players: the own
//                player sliding along a wall, 11 remote ones moved and
//                animated as the client's mirroring leaves them; the
//                frame's logic alone, and the frame drawn at 569 x 320
//                (ROUND_BENCH_SHOT=FILE writes the last drawn frame)
//   map objects  every map object's step and the four perks on rm_map1
//                with 11 remote players publishing footprints, no
//                renderer; and the allocations of console_step and perk_1
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "app/client.h"
#include "core/core.h"
#include "engine/runtime/runtime.h"
#include "frontend/frontend.h"
#include "round/round.h"
#include "tests/net/fakes.h"
#include "tools/bench/quiet_client.h"

// Every allocation of the program is counted, so a bench can tell how many
// a routine makes.
std::atomic<int64_t> allocations{0};

void* operator new(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace nettest;

constexpr int64_t kOwn = 5000, first_other = 1001;
constexpr int kOthers = 11;

// A logged-in client in session 256 with 11 others, the last of them host.
struct Session {
  eng::Runtime rt;
  Rig r;
  int64_t handled = 0;

  Session() {
    r.set_up();
    r.log_in("Me", kOwn);
    r.peer.session_changed(256);
    for (int i = 0; i < kOthers; ++i) r.peer.presence(0, first_other + i, "Player" + std::to_string(i));
    r.peer.ini_value(true, "256>hostname", "Player" + std::to_string(kOthers - 1));
    r.serve();
    game::set_client_routines(rt, game::make_client_routines(r.client));
    game::P2pHandlers& h = game::p2p_handlers(rt);
    h.use_door = [this](eng::Runtime&, int64_t, int64_t) { ++handled; };
    h.sync_time = [this](eng::Runtime&, int64_t, double, double, int) { ++handled; };
    h.get_setting = [this](eng::Runtime&, int64_t, const std::string&, int) { ++handled; };
    h.get_chat = [this](eng::Runtime&, int64_t, const std::string&, const std::string&, int64_t) { ++handled; };
    h.get_vote = [this](eng::Runtime&, int64_t, const std::string&, const eng::Value&) { ++handled; };
  }
};

void run(benchmark::State& state, int id, int64_t sender, const std::vector<eng::Value>& values) {
  Session s;
  for (auto _ : state) game::p2p_send_msg(s.rt, id, sender, values);
  if (s.handled != static_cast<int64_t>(state.iterations())) state.SkipWithError("a message was dropped");
  state.SetItemsProcessed(state.iterations());
}

// A member's map-object message, from the last player to arrive.
void BM_DispatchDoor(benchmark::State& state) { run(state, game::p2p_door, first_other + kOthers - 1, {100020}); }
// The round clock, every second from every client.
void BM_DispatchTime(benchmark::State& state) { run(state, game::p2p_time, first_other + 5, {1, 30, 1}); }
// A host's message: the host test reads "hostname" and finds its bearer.
void BM_DispatchHostSetting(benchmark::State& state) {
  run(state, game::p2p_setting, first_other + kOthers - 1, {"Move speed", 1});
}
// Chat: a 100-character line, the carried name checked against the sender.
void BM_DispatchChat(benchmark::State& state) {
  run(state, game::p2p_chat, first_other + 3, {std::string(100, 'x'), "player3", 45});
}
// The own vote's echo.
void BM_DispatchOwnVote(benchmark::State& state) { run(state, game::p2p_vote, kOwn, {"Me", "Player2"}); }


// The round's frame on the real map ---------------------------------------------

// Eleven other players the client knows, each with a team and a hat.
class Peers : public bench::QuietClient {
 public:
  Peers() : QuietClient(kOwn, first_other, kOthers) {}
  double cvn_other_get_real(int64_t p, const std::string& v) const override {
    const int64_t i = p - first_other;
    if (v == "global.hat") return game::first_hat_sprite + i % 14;
    if (v == "global.team") return i % 3 == 0 ? 1 : -1;
    // Footprints: seven slots a few steps apart round the player.
    if (v == "steps_max") return 7;
    if (v.starts_with("steps[")) return 1000 + 20 * static_cast<double>(v[6] - '0') + static_cast<double>(i);
    return 0;  // positions and speeds are numbers
  }
};

// A whole game client on rm_map1, online, with the own player and eleven
// remote ones the test moves as the network client's mirroring would.
struct MapFrame {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("airlock_round_bench." + std::to_string(::getpid()));
  eng::Runtime rt;
  app::GameClient* client = nullptr;
  eng::Instance* own = nullptr;
  std::vector<eng::Instance*> others;
  std::vector<std::pair<double, double>> homes;
  bool ready = false;
  double start_x = 0, start_y = 0;
  double slid = 0;  // how far the own player went along the wall

  explicit MapFrame(bool drawn) {
    std::filesystem::create_directories(dir);
    app::ClientSetup setup;
    setup.data_dir = dir;
    setup.network.ports = {1};  // no service: the client stays unconnected
    client = &app::hang_game_client(rt, setup);
    rt.start(0);
    eng::run_frames(rt, 2);
    // The bench moves the remote players itself, as the client's mirroring
    // would (that costs what net_bench's cvn_step measures); the real
    // client, knowing none of them, would park them all.
    game::state(rt).network = nullptr;
    game::set_client_routines(rt, std::make_unique<Peers>());
    const int map = rt.room_index(world::rm_map1);
    if (map < 0) return;
    game::State& s = game::state(rt);
    s.online = 1;
    s.hat = game::first_hat_sprite;
    s.team = game::team_crew;
    rt.goto_room(map);
    rt.step_frame();
    if (!drawn) {
      rt.set_draw_backend(nullptr);
      s.drawing.renderer = nullptr;
    }
    own = rt.first(world::kinds::Player);
    if (!own) return;
    // On Security's south wall (its top at y 840), with room to slide east.
    own->x = 1160;
    own->y = 800;
    own->y += 840 - rt.bbox(*own).bottom;
    start_x = own->x;
    start_y = own->y;
    for (int i = 0; i < kOthers; ++i) {
      eng::Instance& o = rt.create(world::kinds::OtherPlayer, own->x + 30 * (i % 4) - 45, own->y + 30 * (i / 4) - 30);
      o.set_var("name", "Player" + std::to_string(i));
      o.set_var("player_id", static_cast<double>(first_other + i));
      o.sprite = game::colour_walk_sprites[i % 13];
      others.push_back(&o);
      homes.emplace_back(o.x, o.y);
    }
    ready = true;
  }
  ~MapFrame() { std::filesystem::remove_all(dir); }

  // What the client's mirroring writes each frame, then the frame.
  void step(uint64_t n) {
    for (size_t i = 0; i < others.size(); ++i) {
      eng::Instance& o = *others[i];
      // The mirrored position, a few pixels round the player's own place.
      const double dir = static_cast<double>((n + i * 30) % 360);
      o.x = homes[i].first + eng::lengthdir_x(6, dir);
      o.y = homes[i].second + eng::lengthdir_y(6, dir);
      o.set_motion(dir, 2);
      o.anim_speed = (n / 60 + i) % 2 ? 1 : 0;
    }
    rt.step_frame();
  }
};


// The own player walks at 30 degrees into the wall below it and slides;
// after 90 frames, before the corner stops it, it starts again.
void slide(MapFrame& f, uint64_t n) {
  if (n > 0) f.slid += f.own->x - f.own->xprevious;
  if (n % 90 == 0) {
    f.own->x = f.start_x;
    f.own->y = f.start_y;
  }
  double sx = 0, sy = 0;
  f.rt.room_to_screen(0, f.own->x + 100 * std::cos(-30 * M_PI / 180), f.own->y - 100 * std::sin(-30 * M_PI / 180), sx, sy);
  f.rt.input().pointer_down(0, sx, sy);
}

void map_frames(benchmark::State& state, bool drawn) {
  MapFrame f(drawn);
  if (!f.ready) {
    state.SkipWithError("no rm_map1 with a Player");
    return;
  }
  if (f.rt.room_name() != world::rm_map1) state.SkipWithError("the client left the map");
  uint64_t n = 0;
  for (auto _ : state) {
    slide(f, n);
    f.step(n++);
  }
  // The last drawn frame, for a look at what was timed.
  if (const char* shot = std::getenv("ROUND_BENCH_SHOT"); shot && drawn) f.client->renderer.save_frame_png(shot);
  // Sliding at half of 4 px a frame: about 2 px a frame on average.
  state.counters["px_per_frame"] = f.slid / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}

void BM_MapFrameLogic(benchmark::State& state) { map_frames(state, false); }
void BM_MapFrameDrawn(benchmark::State& state) { map_frames(state, true); }

// The targets of one frame: check_object and check_player among eleven
// remote players, four bodies and every wall piece of the map.
void BM_Targets(benchmark::State& state) {
  MapFrame f(false);
  if (!f.ready) {
    state.SkipWithError("no rm_map1 with a Player");
    return;
  }
  for (int i = 0; i < 4; ++i) f.rt.create(world::kinds::DeadPlayer, f.own->x + 20 * i - 30, f.own->y - 20);
  game::state(f.rt).team = game::team_imposter;
  for (auto _ : state) {
    benchmark::DoNotOptimize(world::check_object(f.rt));
    benchmark::DoNotOptimize(world::check_player(f.rt));
  }
  state.SetItemsProcessed(state.iterations());
}

// The HUD of a round on its own, at the logical screen's size.
void BM_DrawGui(benchmark::State& state) {
  MapFrame f(true);
  if (!f.ready) {
    state.SkipWithError("no rm_map1 with a Player");
    return;
  }
  eng::Instance* ctl = world::find_controller(f.rt);
  eng::Renderer& r = f.client->renderer;
  state.counters["width"] = game::state(f.rt).width;
  for (auto _ : state) {
    world::ControllerFields& c = world::controller_fields(*ctl);
    c.minutes = 1;  // keep the clock running
    world::draw_gui(f.rt, *ctl);
    benchmark::DoNotOptimize(r.frame().pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
}

// The eleven others present under their names, as in a meeting.
class MeetingPeers : public Peers {
 public:
  int64_t cvn_other_find_by_name(const std::string& name) const override {
    return name.starts_with("Player") ? first_other + std::stoi(name.substr(6)) : -1;
  }
};

// A meeting of twelve drawn on the HUD: the window, twelve rows with their
// heads, stars and voted marks, the clock; half the rows have voted.
void BM_MeetingFrame(benchmark::State& state) {
  MapFrame f(true);
  if (!f.ready) {
    state.SkipWithError("no rm_map1 with a Player");
    return;
  }
  game::set_client_routines(f.rt, std::make_unique<MeetingPeers>());
  game::State& s = game::state(f.rt);
  s.players = eng::Grid(game::players_col::round_width, 0);
  s.players.add_row({"Me", game::default_head_sprite, 2, -1, game::first_hat_sprite});
  for (int i = 0; i < kOthers; ++i)
    s.players.add_row({"Player" + std::to_string(i), 42 + i % 13, i % 5, i % 3 == 0 ? 1 : -1, -1});
  world::get_report(f.rt);
  eng::Instance* ctl = world::find_controller(f.rt);
  if (!ctl || !world::controller_fields(*ctl).enable_chat_window) {
    state.SkipWithError("no meeting opened");
    return;
  }
  for (int r = 0; r < 12; r += 2) s.players.set(game::players_col::voted, r, 1);
  eng::Renderer& r = f.client->renderer;
  state.counters["rows"] = s.players.height();
  for (auto _ : state) {
    world::ControllerFields& c = world::controller_fields(*ctl);
    c.vote_seconds = 10;  // keep it voting
    world::draw_gui(f.rt, *ctl);
    benchmark::DoNotOptimize(r.frame().pixels.data());
  }
  if (const char* shot = std::getenv("ROUND_BENCH_MEETING_SHOT")) r.save_frame_png(shot);
  state.SetItemsProcessed(state.iterations());
}

// The map objects ------------------------------------------------------------------

// Everything the map objects and perks do in a frame: a door running its
// cycle, a console whose panel runs for the own player, every other
// object idle, Footprints picked and read from eleven players.
struct ObjectsFrame : MapFrame {
  std::vector<eng::Instance*> objects;
  std::array<eng::Instance*, 4> perks{};
  ObjectsFrame() : MapFrame(false) {
    if (!ready) return;
    game::State& s = game::state(rt);
    s.perks_list.set(game::perks_col::use, 0, 1);
    objects = rt.instances(world::kinds::ObjectsParent);
    int k = 0;
    for (int kind : {world::kinds::Perk1, world::kinds::Perk2, world::kinds::Perk3, world::kinds::Perk4}) {
      perks[static_cast<size_t>(k++)] = rt.first(kind);
    }
    for (eng::Instance* p : perks) ready = ready && p;
  }
  // A door closes again whenever it is open, and the own console's panel
  // starts again when it has closed.
  void keep_busy() {
    if (eng::Instance* d = rt.find(110103); d && world::use_state(*d) == world::use_free)
      world::set_use_state(*d, static_cast<double>(kOwn));
    if (eng::Instance* c = rt.find(110301); c && world::use_state(*c) != static_cast<double>(kOwn)) {
      world::set_use_state(*c, static_cast<double>(kOwn));
      if (eng::Instance* p = world::console_partner(rt, *c)) world::set_use_state(*p, world::use_reserved);
    }
  }
  void frame() {
    keep_busy();
    for (eng::Instance* o : objects) rt.perform(*o, {eng::EventType::step, 0});
    world::perk_1(rt);
    world::perk_2(rt);
    world::perk_3(rt, *perks[2]);
    world::perk_4(rt, *perks[3]);
  }
};

void BM_MapObjects(benchmark::State& state) {
  ObjectsFrame f;
  if (!f.ready) {
    state.SkipWithError("no rm_map1 with its objects and perks");
    return;
  }
  for (int i = 0; i < 10; ++i) f.frame();
  for (auto _ : state) f.frame();
  state.counters["objects"] = static_cast<double>(f.objects.size());
  state.SetItemsProcessed(state.iterations());
}

// Allocations per frame of console_step over every console, and of perk_1.
void BM_ObjectAllocations(benchmark::State& state) {
  ObjectsFrame f;
  if (!f.ready) {
    state.SkipWithError("no rm_map1 with its objects and perks");
    return;
  }
  std::vector<eng::Instance*> consoles;
  for (eng::Instance* o : f.objects)
    if (world::is_console(f.rt, *o)) consoles.push_back(o);
  for (int i = 0; i < 10; ++i) f.frame();
  int64_t in_consoles = 0, in_perk = 0;
  for (auto _ : state) {
    f.keep_busy();
    const int64_t a = allocations.load();
    for (eng::Instance* c : consoles) world::console_step(f.rt, *c);
    const int64_t b = allocations.load();
    world::perk_1(f.rt);
    in_consoles += b - a;
    in_perk += allocations.load() - b;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["console_step_allocs"] = static_cast<double>(in_consoles) / n;
  state.counters["perk_1_allocs"] = static_cast<double>(in_perk) / n;
}

BENCHMARK(BM_MapObjects)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ObjectAllocations)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Targets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeetingFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawGui)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapFrameLogic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapFrameDrawn)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_DispatchDoor);
BENCHMARK(BM_DispatchTime);
BENCHMARK(BM_DispatchHostSetting);
BENCHMARK(BM_DispatchChat);
BENCHMARK(BM_DispatchOwnVote);

}  // namespace
