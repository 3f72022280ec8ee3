// The game program: the command line, the runtime with everything hung on
// it, and the frame loop (headless, or paced at 60 frames per second).
//
//   set-up     renderer, sprites, sound, the network, the game state
//   kinds      the core's kinds and the stand-ins the core names
//   loop       frames until the game ends or --frames runs out; --shot
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "app/art.h"
#include "app/options.h"
#include "core/core.h"
#include "engine/gfx/gfx.h"
#include "engine/gfx/runtime_backend.h"
#include "engine/runtime/runtime.h"
#include "net/runtime_host.h"
#include "net/toolkit_standin.h"

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Everything of one game client besides the runtime itself.
struct Client {
  eng::Renderer renderer;
  eng::SpriteStore sprites;
  eng::StoreSprites facts{sprites};
  eng::RuntimeBackend backend{renderer, sprites};
  eng::Mixer mixer;
  std::unique_ptr<app::Art> art;
  int soundtrack = -1;
  net::ToolkitStandIn toolkit;
  std::unique_ptr<game::Network> network;
};

void hang_art(eng::Runtime& rt, Client& c, game::State& s) {
  std::string why;
  c.art = app::Art::load(&why);
  if (!c.art) {
    rt.platform().debug("no art: " + why);
    return;
  }
  std::string first_error;
  int loaded = c.art->load_sprites(c.sprites, &first_error);
  if (!first_error.empty()) rt.platform().debug("sprite not loaded: " + first_error);
  rt.platform().debug(std::to_string(loaded) + " sprites loaded");
  for (int n = 0; n < 1000; ++n)
    if (c.sprites.exists(n)) c.facts.add(n);
  c.soundtrack = c.art->load_sound(c.mixer, "snd_soundtrack");
  s.media.sprite_name = [&art = *c.art](int n) { return art.sprite_name(n); };
  s.drawing.fnt_Arial = c.art->add_font(c.renderer.fonts(), "fnt_Arial");
  s.drawing.spr_sub_menu = c.art->sprite_number("spr_sub_menu");
  s.drawing.spr_menu_icons = c.art->sprite_number("spr_menu_icons");
  s.drawing.spr_loading = c.art->sprite_number("spr_loading");
}

void hang_media(eng::Runtime& rt, Client& c, game::State& s) {
  rt.set_draw_backend(&c.backend);
  rt.set_sprite_source(&c.facts);
  s.drawing.renderer = &c.renderer;
  s.drawing.sprites = &c.sprites;
  s.media.save_frame = [&c](const std::filesystem::path& p) { return c.renderer.save_frame_png(p); };
  hang_art(rt, c, s);
  game::use_mixer_for_soundtrack(s, c.mixer, c.soundtrack);
}

// Stand-ins for the kinds the core names but the round and the front end
// define: they exist so the network client and the screenshot key can ask
// for them, and are replaced when those areas land.
void define_standin_kinds(eng::Runtime& rt) {
  rt.define_kind(game::kinds::Player, "Player");
  rt.define_kind(game::kinds::OtherPlayer, "OtherPlayer");
  rt.define_kind(game::kinds::DeadPlayer, "DeadPlayer");
  rt.define_kind(game::kinds::Keyboard, "Keyboard");
}

int run(const app::Options& o) {
  std::error_code ec;
  std::filesystem::create_directories(o.data_dir, ec);
  if (ec) {
    std::cerr << "airlock: cannot use the data directory " << o.data_dir << ": " << ec.message() << "\n";
    return 1;
  }
  if (!o.headless) std::cerr << "airlock: this build has no window yet; running headless.\n";

  eng::Runtime rt(eng::Platform::Mode::Real);
  rt.platform().echo_debug = env("AIRLOCK_DEBUG") == "1";
  Client c;
  game::State& s = rt.emplace<game::State>();
  s.data_dir = o.data_dir;
  hang_media(rt, c, s);

  net::Settings settings;
  settings.host = o.service_host;
  settings.ports = {o.service_port};
  auto& network = rt.emplace<net::RuntimeNetwork>(rt, c.toolkit, settings);
  c.network = game::make_client_network(rt, network.client);
  s.network = c.network.get();

  game::define_core_kinds(rt);
  game::define_main_menu_standin(rt);
  define_standin_kinds(rt);
  game::add_core_rooms(rt);
  game::add_main_menu_room(rt);
  rt.start(0);

  // A --frames run goes as fast as it can; a player's run keeps 60 a second.
  const bool paced = o.frames < 0;
  auto next = std::chrono::steady_clock::now();
  const auto frame_time = std::chrono::microseconds(1000000 / game::room_speed);
  for (long f = 0; rt.running(); ++f) {
    if (o.frames >= 0 && f + 1 >= o.frames) rt.end_game();  // the game end closes frame N
    rt.step_frame();
    c.mixer.advance(eng::kMixRate / game::room_speed);
    if (paced) {
      next += frame_time;
      std::this_thread::sleep_until(next);
    }
  }
  if (!o.shot.empty()) {
    std::string why;
    if (!c.renderer.save_frame_png(o.shot, &why)) {
      std::cerr << "airlock: cannot write " << o.shot << ": " << why << "\n";
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  app::ParseResult parsed = app::parse_command_line(args, env("XDG_DATA_HOME"), env("HOME"));
  if (!parsed.options) {
    std::cerr << "airlock: " << parsed.error << "\n" << "Try 'airlock --help'.\n";
    return 2;
  }
  if (parsed.options->help) {
    std::cout << app::usage_text();
    return 0;
  }
  return run(*parsed.options);
}
