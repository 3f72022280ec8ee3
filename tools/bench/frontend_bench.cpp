// The lobby's per-frame costs, in a whole game client on rm_lobby with a
// session of 12 members (the own player and 11 others the seam reports).
//
//   lobby frame    handle_lobby, players_leave twice, players_get and
//                  host_handover, as a lobby frame runs them, with the
//                  allocations of the settled loop counted
//   lobby window   the players panel with 12 tags, and the friends panel
//                  with 1,000 friends, drawn at 569 x 320
//                  (FRONTEND_BENCH_SHOT=FILE writes the last drawn frame)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/client.h"
#include "core/core.h"
#include "engine/base/text.h"
#include "engine/runtime/runtime.h"
#include "frontend/frontend.h"
#include "round/round.h"
#include "tools/bench/allocations.h"
#include "tools/bench/quiet_client.h"

namespace {

constexpr int64_t own_id = 5000, first_other = 1001;
constexpr int others = 11;

// Eleven other members publishing their values, the own player hosting
// session 256 in the random mode with one imposter.
class Members : public bench::QuietClient {
 public:
  Members() : QuietClient(own_id, first_other, others) {
    for (int i = 0; i < others; ++i) names.push_back("Player" + std::to_string(i));
  }
  std::vector<std::string> names;

  int64_t cvn_other_find_by_name(const std::string& name) const override {
    for (int i = 0; i < others; ++i)
      if (eng::equals_nocase(names[static_cast<size_t>(i)], name)) return first_other + i;
    return -1;
  }
  double cvn_other_get_real(int64_t p, const std::string& v) const override {
    const int64_t i = p - first_other;
    if (v == "global.hat") return game::first_hat_sprite + i % 14;
    if (v == "global.team") return i % 4 == 0 ? 1 : -1;
    if (v == "global.rank") return static_cast<double>(i % 5);
    if (v == "global.colour") return 42 + i % 13;
    return 0;
  }
  std::string cvn_other_get_string(int64_t p, const std::string& v) const override {
    const int64_t i = p - first_other;
    return v == "name" && i >= 0 && i < others ? names[static_cast<size_t>(i)] : std::string();
  }
  int cvn_session_count() const override { return 1; }
  int64_t cvn_session_id(int64_t) const override { return 256; }
  int cvn_session_type(int64_t) const override { return game::session_game; }
  int cvn_session_player_count(int64_t) const override { return others + 1; }
  eng::Value cvn_ini_game_read(const std::string&, const std::string& key) override {
    if (key == "hostname") return "Me";
    if (key == "imposters") return 1;
    return "";
  }
  bool cvn_ini_game_exists(const std::string&, const std::string&) const override { return true; }
};

// A whole game client in rm_lobby, online and hosting, with the seam above.
struct Lobby {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("airlock_frontend_bench." + std::to_string(::getpid()));
  eng::Runtime rt;
  app::GameClient* client = nullptr;
  eng::Instance* controller = nullptr;

  Lobby() {
    std::filesystem::create_directories(dir);
    app::ClientSetup setup;
    setup.data_dir = dir;
    setup.network.ports = {1};  // no service: the client stays unconnected
    client = &app::hang_game_client(rt, setup);
    rt.start(0);
    eng::run_frames(rt, 2);
    game::state(rt).network = nullptr;
    game::set_client_routines(rt, std::make_unique<Members>());
    game::State& s = game::state(rt);
    s.online = 1;
    s.host = 1;
    s.mode = game::mode_random;
    const int lobby = rt.room_index(world::rm_lobby);
    if (lobby < 0) return;
    rt.goto_room(lobby);
    rt.step_frame();
    controller = world::find_controller(rt);
  }
  ~Lobby() { std::filesystem::remove_all(dir); }
};

void BM_LobbyFrame(benchmark::State& state) {
  Lobby l;
  if (!l.controller) {
    state.SkipWithError("no rm_lobby with a Controller");
    return;
  }
  auto frame = [&] {
    game::handle_lobby(l.rt);
    game::players_leave(l.rt);
    game::players_get(l.rt);
    game::players_leave(l.rt);
    game::host_handover(l.rt);
  };
  for (int i = 0; i < 10; ++i) frame();  // the roster settles
  if (game::state(l.rt).players.height() != others + 1) state.SkipWithError("the roster did not fill");
  const uint64_t before = bench::allocations.load();
  for (auto _ : state) frame();
  state.counters["allocations"] = static_cast<double>(bench::allocations.load() - before);
  state.SetItemsProcessed(state.iterations());
}

void window_frames(benchmark::State& state, bool friends, int friend_count = 1000) {
  Lobby l;
  if (!l.controller || !game::state(l.rt).drawing.renderer) {
    state.SkipWithError("no rm_lobby with a Controller and a renderer");
    return;
  }
  game::State& s = game::state(l.rt);
  for (int i = 0; i < 3; ++i) game::players_get(l.rt);
  if (friends)
    for (int i = 0; i < friend_count; ++i) s.friends.add_row({"Friend" + std::to_string(i), i % 5, 0});
  world::ControllerFields& c = world::controller_fields(*l.controller);
  c.enable_lobby_window = 1;
  c.enable_friends_list = friends ? 1 : 0;
  eng::Renderer& r = l.client->renderer;
  r.begin_frame(static_cast<int>(c.vw), static_cast<int>(c.vh));
  for (auto _ : state) game::lobby_window(l.rt, *l.controller);
  if (const char* shot = std::getenv("FRONTEND_BENCH_SHOT"))
    r.save_frame_png(std::string(shot) + (friends ? ".friends.png" : ".players.png"));
  state.counters["width"] = c.vw;
  state.SetItemsProcessed(state.iterations());
}

void BM_LobbyWindowPlayers(benchmark::State& state) { window_frames(state, false); }
void BM_LobbyWindowFriends(benchmark::State& state) { window_frames(state, true, static_cast<int>(state.range(0))); }

}  // namespace

BENCHMARK(BM_LobbyFrame);
BENCHMARK(BM_LobbyWindowPlayers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LobbyWindowFriends)->Arg(0)->Arg(12)->Arg(1000)->Unit(benchmark::kMicrosecond);
