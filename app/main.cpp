// The game program: the command line, the runtime with everything hung on
// it, and the engine's shell (a window, or headless without a display).
//
//   set-up     renderer, sprites, sound, the network, the game state
//   kinds      the core's kinds and the stand-ins the core names
//   run        frames until the game ends or --frames runs out; --shot
#include <cstdlib>
#include <iostream>

#include "app/art.h"
#include "app/options.h"
#include "core/core.h"
#include "engine/gfx/gfx.h"
#include "engine/gfx/runtime_backend.h"
#include "engine/runtime/runtime.h"
#include "engine/window/window.h"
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
  int loaded = c.art->load_sprites(c.sprites, c.facts, &first_error);
  if (!first_error.empty()) rt.platform().debug("sprite not loaded: " + first_error);
  rt.platform().debug(std::to_string(loaded) + " sprites loaded");
  c.soundtrack = c.art->load_sound(c.mixer, "snd_soundtrack");
  s.media.sprite_name = [&art = *c.art](int n) { return art.sprite_name(n); };
  // Stricter than a name holding "head": the chat's head icon has that in
  // its name too, but a player given it as colour would have no body.
  s.media.is_head_sprite = [&art = *c.art](int n) { return art.is_head_sprite(n); };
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
  s.media.window_focused = [&rt] {
    const eng::WindowState* w = rt.find<eng::WindowState>();
    return !w || w->focused;
  };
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
  eng::Runtime rt(eng::Platform::Mode::real);
  rt.platform().echo_debug = env("AIRLOCK_DEBUG") == "1";
  Client c;
  game::State& s = rt.emplace<game::State>();
  s.data_dir = o.data_dir;
  hang_media(rt, c, s);

  net::Settings settings;
  settings.host = o.service_host;
  if (o.service_given) settings.ports = {o.service_port};
  auto& network = rt.emplace<net::RuntimeNetwork>(rt, c.toolkit, settings);
  c.network = game::make_client_network(rt, network.client);
  s.network = c.network.get();

  game::define_core_kinds(rt);
  game::define_main_menu_standin(rt);
  define_standin_kinds(rt);
  game::add_core_rooms(rt);
  game::add_main_menu_room(rt);
  rt.start(0);

  // The game-end event closes frame N of a --frames run, as it closes a
  // game the player ends.
  if (o.frames > 0) {
    rt.add_poller([&rt, left = o.frames]() mutable {
      if (--left == 0) rt.end_game();
    });
  }
  eng::ShellOptions shell;
  shell.headless = o.headless;
  shell.frames = o.frames;
  shell.screenshot = o.shot;
  return eng::run_shell(rt, c.renderer, &c.mixer, shell);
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
