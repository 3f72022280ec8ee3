// The lobby's personalisation and talk, in a whole game client in rm_lobby
// (its network seam a fake that sends nothing):
//
//   line_break     100 characters broken at the chat's 650 px in fnt_Arial
//   chat panel     chat_log_panel with 10 lines of 100 characters
//   customise tab  handle_customise on each of its four tabs
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/client.h"
#include "core/core.h"
#include "engine/runtime/runtime.h"
#include "frontend/frontend.h"
#include "round/round.h"
#include "tests/frontend/fake_client.h"

namespace {

namespace fs = std::filesystem;

// Times lobby text and panels against one client, built on the first lobby() call and shared by
// the benchmarks below. The chat and customise benchmarks set up their own rows and flags before
// the timed loop and switch their panel off after it, so neither leaves it open for the next one.
const std::string hundred =
    "The vents near storage are open again, somebody keep an eye on them while the rest of us finish up";

struct Lobby {
  fs::path dir = fs::temp_directory_path() / ("airlock_talk_bench_" + std::to_string(getpid()));
  eng::Runtime rt;
  app::GameClient* client = nullptr;
  eng::Instance* controller = nullptr;

  Lobby() {
    fs::create_directories(dir);
    app::ClientSetup setup;
    setup.data_dir = dir;
    setup.network.ports = {1};
    client = &app::hang_game_client(rt, setup);
    // The fake gets its name and id before the move gives it away, and goes in before rt.start so
    // that the first frames already run against it.
    auto fake = std::make_unique<game::testing::FakeClient>();
    fake->self_name = "Ann";
    fake->self_id = 11;
    game::set_client_routines(rt, std::move(fake));
    rt.start(0);
    eng::run_frames(rt, 3);
    game::state(rt).online = 1;
    rt.goto_room(rt.room_index("rm_lobby"));
    eng::run_frames(rt, 2);
    controller = world::find_controller(rt);
  }
  ~Lobby() { fs::remove_all(dir); }
  world::ControllerFields& c() { return world::controller_fields(*controller); }
};

// Built once and kept until exit, when ~Lobby removes the folder, so repeated benchmark calls do
// not start a client each time.
Lobby& lobby() {
  static Lobby l;
  return l;
}

void LineBreak100(benchmark::State& state) {
  Lobby& l = lobby();
  const std::string_view text = std::string_view(hundred).substr(0, 100);
  const game::TextMeasure measure = game::arial_measure(l.rt);
  for (auto _ : state) benchmark::DoNotOptimize(game::line_break(text, 650, 2, measure));
}
BENCHMARK(LineBreak100)->Unit(benchmark::kMicrosecond);

void ChatPanelTenLines(benchmark::State& state) {
  Lobby& l = lobby();
  game::State& s = game::state(l.rt);
  // The library may call this function several times to settle its iteration count; starting from
  // zero rows keeps the log at ten lines.
  s.chat_log = eng::Grid(game::chat_log_col::width, 0);
  for (int i = 0; i < 10; ++i) game::chat_log_append(s, hundred.substr(0, 100), i % 2 ? "Ann" : "Guest_Bob", 44);
  l.c().enable_chat_log = 1;
  for (auto _ : state) game::chat_log_panel(l.rt, *l.controller);
  l.c().enable_chat_log = 0;
}
BENCHMARK(ChatPanelTenLines)->Unit(benchmark::kMicrosecond);

void CustomiseTab(benchmark::State& state) {
  Lobby& l = lobby();
  world::ControllerFields& c = l.c();
  c.enable_customise_menu = 1;
  int* tabs[] = {&c.enable_colours_menu, &c.enable_perks_menu, &c.enable_hats_menu, &c.enable_game_menu};
  // The previous argument's flag is still set in the shared client, so all four are cleared first.
  // Argument 2 then raises enable_hats_menu; arguments must stay within 0 to 3.
  for (int* t : tabs) *t = 0;
  *tabs[state.range(0)] = 1;
  for (auto _ : state) game::handle_customise(l.rt, *l.controller);
  state.SetLabel(game::customise_tab(*l.controller));
  c.enable_customise_menu = 0;
}
BENCHMARK(CustomiseTab)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
