// Hanging one game client on a runtime.
//
//   media      renderer, sprites, fonts and sound into the game state
//   kinds      the core's kinds and the stand-ins of kinds defined later
//   round      the round's media and behaviour on its kinds
//   set-up     hang_game_client
#include "app/client.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "core/core.h"
#include "engine/runtime/runtime.h"
#include "engine/window/window.h"
#include "frontend/frontend.h"
#include "net/runtime_host.h"
#include "round/round.h"

namespace app {

namespace {

// The core's seam over the client, attached after the client so that it
// goes first when the runtime is taken down.
struct CoreNetwork {
  std::unique_ptr<game::Network> seam;
};

// The built assets, or AIRLOCK_ASSETS when set (a test points it elsewhere).
std::string assets_dir() {
  const char* dir = std::getenv("AIRLOCK_ASSETS");
  return dir && *dir ? std::string(dir) : Art::built_dir();
}

// False with the reason when the art cannot be used: the game does not
// start on a silent empty screen.
bool hang_art(eng::Runtime& rt, GameClient& c, game::State& s, std::string* why) {
  c.art = Art::load(assets_dir(), why);
  if (!c.art) return false;
  std::string first_error;
  int loaded = c.art->load_sprites(c.sprites, c.facts, &first_error);
  if (!first_error.empty()) rt.platform().debug("sprite not loaded: " + first_error);
  rt.platform().debug(std::to_string(loaded) + " sprites loaded");
  first_error.clear();
  loaded = c.art->load_backgrounds(c.renderer.backgrounds(), rt, &first_error);
  if (!first_error.empty()) rt.platform().debug("background not loaded: " + first_error);
  rt.platform().debug(std::to_string(loaded) + " backgrounds loaded");
  c.soundtrack = c.art->load_sound(c.mixer, "snd_soundtrack");
  s.media.sprite_name = [&art = *c.art](int n) { return art.sprite_name(n); };
  // Stricter than a name holding "head": the chat's head icon has that in
  // its name too, but a player given it as colour would have no body.
  s.media.is_head_sprite = [&art = *c.art](int n) { return art.is_head_sprite(n); };
  s.drawing.fnt_Arial = c.art->add_font(c.renderer.fonts(), "fnt_Arial");
  s.drawing.spr_sub_menu = c.art->sprite_number("spr_sub_menu");
  s.drawing.spr_menu_icons = c.art->sprite_number("spr_menu_icons");
  s.drawing.spr_loading = c.art->sprite_number("spr_loading");
  return true;
}

void hang_media(eng::Runtime& rt, GameClient& c, game::State& s) {
  rt.set_draw_backend(&c.backend);
  rt.set_sprite_source(&c.facts);
  s.drawing.renderer = &c.renderer;
  s.drawing.sprites = &c.sprites;
  s.media.save_frame = [&c](const std::filesystem::path& p) { return c.renderer.save_frame_png(p); };
  s.media.window_focused = [&rt] {
    const eng::WindowState* w = rt.find<eng::WindowState>();
    return !w || w->focused;
  };
  if (!hang_art(rt, c, s, &c.start_error)) return;
  game::use_mixer_for_soundtrack(s, c.mixer, c.soundtrack);
}

// A stand-in for the kind the core names but the front end defines: it
// exists so the screenshot key can ask for it, and is replaced when the
// front end lands.
void define_standin_kinds(eng::Runtime& rt) { rt.define_kind(game::kinds::Keyboard, "Keyboard"); }

// The round asks for sprites and sounds by name; sounds are loaded into the
// mixer on first use.
void hang_round_media(eng::Runtime& rt, GameClient& c) {
  world::RoundMedia& m = world::round_media(rt);
  if (!c.art) return;
  Art& art = *c.art;
  m.sprite_number = [&art](std::string_view name) { return art.sprite_number(name); };
  auto sounds = std::make_shared<std::map<std::string, int, std::less<>>>();
  auto sound = [&art, &c, sounds](std::string_view name) {
    auto it = sounds->find(name);
    if (it == sounds->end()) it = sounds->emplace(std::string(name), art.load_sound(c.mixer, name)).first;
    return it->second;
  };
  m.play_sound = [&c, sound](std::string_view name, int priority, bool loop, double gain) {
    int n = sound(name);
    if (n >= 0 && !c.mixer.is_playing(n)) c.mixer.play(n, priority, loop, gain);
  };
  m.sound_playing = [&c, sound](std::string_view name) {
    int n = sound(name);
    return n >= 0 && c.mixer.is_playing(n);
  };
  m.stop_sound = [&c, sound](std::string_view name) {
    int n = sound(name);
    if (n >= 0) c.mixer.stop(n);
  };
}

}  // namespace

GameClient& hang_game_client(eng::Runtime& rt, const ClientSetup& setup) {
  game::State& s = rt.emplace<game::State>();
  s.data_dir = setup.data_dir;
  GameClient& c = rt.emplace<GameClient>();
  hang_media(rt, c, s);

  auto& network = rt.emplace<net::RuntimeNetwork>(rt, c.toolkit, setup.network);
  s.network = rt.emplace<CoreNetwork>(CoreNetwork{game::make_client_network(rt, network.client)}).seam.get();
  game::set_client_routines(rt, game::make_client_routines(network.client));

  game::define_core_kinds(rt);
  game::define_main_menu_standin(rt);
  define_standin_kinds(rt);
  world::define_round_kinds(rt);
  game::add_core_rooms(rt);
  game::add_main_menu_room(rt);
  if (c.start_error.empty()) {
    if (auto why = world::add_round_rooms(rt, assets_dir())) c.start_error = *why;
  }
  game::install_frontend(rt);
  hang_round_media(rt, c);
  world::install_round_play(rt);
  return c;
}

}  // namespace app
