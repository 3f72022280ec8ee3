// The game program: the command line, the runtime with a game client hung
// on it, and the engine's shell (a window, or headless without a display).
//
//   input      the script, read whole before any frame runs
//   run        the runtime (headless: time by frames), frames until the
//              game ends or --frames runs out; --shot, --report
#include <cstdlib>
#include <iostream>
#include <random>

#include "app/client.h"
#include "app/options.h"
#include "app/script.h"
#include "core/core.h"
#include "engine/runtime/runtime.h"
#include "engine/window/window.h"

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

int run(const app::Options& o, const app::Script& script) {
  std::error_code ec;
  std::filesystem::create_directories(o.data_dir, ec);
  if (ec) {
    std::cerr << "airlock: cannot use the data directory " << o.data_dir << ": " << ec.message() << "\n";
    return 1;
  }
  // Headless, the clocks move by one frame each frame and the measured rate
  // is 60, so the seed, the script and --frames fix every frame; a fatal
  // error still ends the program.
  eng::Runtime rt(o.headless ? eng::Platform::Mode::test : eng::Platform::Mode::real);
  eng::Platform& platform = rt.platform();
  platform.echo_debug = env("AIRLOCK_DEBUG") == "1";
  platform.echo_warnings = true;
  platform.on_fatal = [](const std::string& text) {
    std::cerr << "Airlock: fatal error: " << text << "\n";
    std::exit(1);
  };
  // A headless platform would count its seeds from 1; without --seed a run
  // takes a fresh one, as in a window.
  if (o.seed) {
    platform.fixed_seed = *o.seed;
  } else if (o.headless) {
    std::random_device rd;
    platform.fixed_seed = (static_cast<uint64_t>(rd()) << 32) ^ rd();
  }

  app::ClientSetup setup;
  setup.data_dir = o.data_dir;
  setup.network.host = o.service_host;
  if (o.service_given) setup.network.ports = {o.service_port};
  app::GameClient& client = app::hang_game_client(rt, setup);
  if (!client.start_error.empty()) {
    std::cerr << "airlock: cannot start: " << client.start_error << "\n";
    return 1;
  }
  // In a window the menu's links open in the desktop's browser; headless
  // they are only kept.
  if (!o.headless) platform.on_open_url = app::open_in_browser;
  rt.start(0);
  // A paced headless run (no --frames) is timed by the machine's clock;
  // its measured rate stays the one frames are counted at.
  if (o.headless) rt.add_poller([&rt] { rt.platform().measured_fps = game::room_speed; });

  // The script's events of a frame go in before it runs, in the window too.
  if (!script.events.empty()) {
    rt.add_poller([&rt, input = app::to_input_script(script.events)] {
      auto [from, to] = input.steps.equal_range(rt.frame_count());
      for (auto it = from; it != to; ++it) it->second(rt.input());
    });
  }
  // The game-end event closes frame N of a --frames run, as it closes a
  // game the player ends.
  if (o.frames > 0) {
    rt.add_poller([&rt, left = o.frames]() mutable {
      if (--left == 0) rt.end_game();
    });
  }
  if (!o.rasterise) {
    // Nobody looks at this run's pixels: its draw events run, nothing is
    // rasterised, and the screenshot key saves nothing.
    rt.set_draw_backend(nullptr);
    game::state(rt).drawing.renderer = nullptr;
    game::state(rt).media.save_frame = nullptr;
  }
  eng::ShellOptions shell;
  shell.headless = o.headless;
  shell.frames = o.frames;
  shell.realtime = o.realtime;
  shell.screenshot = o.shot;
  int code = eng::run_shell(rt, client.renderer, &client.mixer, shell);
  std::string why;
  if (!o.report.empty() && !app::write_frame_report(rt, o.report, &why)) {
    std::cerr << "report: " << why << "\n";
    code = 1;
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  app::ParseResult parsed = app::parse_command_line(args, env("XDG_DATA_HOME"), env("HOME"));
  if (!parsed.options) {
    std::cerr << "airlock: " << parsed.error << "\n" << "Try 'airlock --help'.\n";
    return 2;
  }
  const app::Options& o = *parsed.options;
  if (o.help) {
    std::cout << app::usage_text();
    return 0;
  }
  app::Script script;
  if (!o.script.empty()) {
    script = app::load_script(o.script, o.frames);
    if (!script.error.empty()) {
      std::cerr << script.error << "\n";
      return 2;
    }
  }
  return run(o, script);
}
