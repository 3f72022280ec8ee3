// The session browser's and the main menu's costs.
//
//   lists    find_public over a session list of 255 game sessions, each
//            with its nine keys read and its skips run
//   browser  a whole game client's frame in rm_join with 255 rows listed,
//            drawn at 569 x 320 (BROWSER_BENCH_SHOT=FILE writes the last
//            drawn frame)
//   menu     a whole game client's frame in rm_main with the Settings
//            panel open, drawn at 569 x 320
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/client.h"
#include "core/core.h"
#include "engine/runtime/runtime.h"
#include "frontend/frontend.h"
#include "tests/frontend/fake_client.h"

namespace {

constexpr int sessions = 255;

// A client seam whose list holds 255 joinable game sessions of 12 players
// with 1 to 11 in each, their keys as the hosts wrote them.
std::unique_ptr<game::testing::FakeClient> full_list() {
  auto c = std::make_unique<game::testing::FakeClient>();
  c->self_name = "Bob";
  c->self_id = 5;
  for (int i = 0; i < sessions; ++i) {
    const int64_t id = 256 + i;
    c->sessions.push_back({id, game::session_game, 1 + i % 11});
    const std::string s = game::session_section(id) + ">";
    c->ini[s + "players"] = 12;
    c->ini[s + "imposters"] = 1 + i % 3;
    c->ini[s + "private"] = 0;
    c->ini[s + "inprogress"] = 0;
    c->ini[s + "hostname"] = "Guest_Host" + std::to_string(i);
    c->ini[s + "tamselcount"] = 0;
    c->ini[s + "roguecount"] = 0;
    c->ini[s + "gamemode"] = -1;
    c->ini[s + "language"] = "english";
  }
  return c;
}

// A whole game client, offline, in one of the menu rooms.
struct MenuClient {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("airlock_browser_bench." + std::to_string(::getpid()));
  eng::Runtime rt;
  app::GameClient* client = nullptr;

  explicit MenuClient(const char* room) {
    std::filesystem::create_directories(dir);
    app::ClientSetup setup;
    setup.data_dir = dir;
    setup.network.ports = {1};  // no service: the client stays unconnected
    client = &app::hang_game_client(rt, setup);
    rt.start(0);
    eng::run_frames(rt, 2);
    game::state(rt).network = nullptr;
    game::set_client_routines(rt, full_list());
    game::state(rt).online = 1;
    rt.goto_room(rt.room_index(room));
    rt.step_frame();
  }
  ~MenuClient() { std::filesystem::remove_all(dir); }
};

void BM_FindPublic255(benchmark::State& state) {
  eng::Runtime rt;
  game::State& s = rt.emplace<game::State>();
  game::make_grids(s);
  game::set_client_routines(rt, full_list());
  game::JoinFields j;
  for (auto _ : state) {
    game::find_public(rt, j);
    benchmark::DoNotOptimize(j.lobby_list.height());
  }
  state.counters["rows"] = j.lobby_list.height();
  state.SetItemsProcessed(state.iterations() * sessions);
}

void BM_BrowserFrame255Rows(benchmark::State& state) {
  MenuClient m(game::rm_join);
  game::JoinFields* j = game::join_screen(m.rt);
  if (!j) {
    state.SkipWithError("no session browser");
    return;
  }
  state.counters["rows"] = j->lobby_list.height();
  for (auto _ : state) m.rt.step_frame();
  if (const char* shot = std::getenv("BROWSER_BENCH_SHOT")) m.client->renderer.save_frame_png(shot);
  state.counters["width"] = game::state(m.rt).width;
  state.SetItemsProcessed(state.iterations());
}

void BM_MenuFrame(benchmark::State& state) {
  MenuClient m(game::rm_main);
  game::MenuFields* menu = game::main_menu(m.rt);
  if (!menu) {
    state.SkipWithError("no main menu");
    return;
  }
  menu->sub_menu = game::menu_settings;
  for (auto _ : state) m.rt.step_frame();
  state.counters["width"] = game::state(m.rt).width;
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_FindPublic255)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrowserFrame255Rows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MenuFrame)->Unit(benchmark::kMicrosecond);
