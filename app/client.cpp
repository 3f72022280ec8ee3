// Hanging one game client on a runtime.
//
//   media      renderer, sprites, fonts and sound into the game state
//   kinds      the core's kinds
//   round      the round's media and behaviour on its kinds, and what the
//              front end asks of it
//   set-up     hang_game_client
#include "app/client.h"
#include "app/play_record.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "core/core.h"
#include "engine/runtime/runtime.h"
#include "engine/window/window.h"
#include "frontend/frontend.h"
#include "engine/resources/resources.h"
#include "lighting/lighting.h"
#include "net/runtime_host.h"
#include "round/round.h"

namespace app {

namespace {

// The core's seam over the client, attached after the client so that it
// goes first when the runtime is taken down.
struct CoreNetwork {
  std::unique_ptr<game::Network> seam;
};

// What the windows ask of the network client. The update's progress stays
// 0: no download exists, and the client's own routine ends the program.
class ClientAnswers : public wintk::ClientLink {
 public:
  explicit ClientAnswers(net::Client& client) : client_(client) {}
  int cvn_login_player_has_account(const std::string& name) override {
    return client_.cvn_login_player_has_account(name);
  }
  double cvn_update_progress() override { return 0; }
  void cvn_update_apply() override { client_.cvn_update_apply(); }
  int cvn_update_check() override { return client_.cvn_update_check(); }
  int cvn_friend_count() override { return client_.cvn_friend_count(); }
  int64_t cvn_friend_get(int index) override { return client_.cvn_friend_get(index); }
  std::string cvn_friend_name(int64_t user) override { return client_.cvn_friend_name(user); }
  int cvn_friend_isonline(int64_t user) override { return client_.cvn_friend_isonline(user); }
  int cvn_achievement_count() override { return client_.cvn_achievement_count(); }
  std::string cvn_achievement_find(int index) override { return client_.cvn_achievement_find(index); }
  std::string cvn_achievement_description(const std::string& n) override {
    return client_.cvn_achievement_description(n);
  }
  int cvn_achievement_isreached(const std::string& n) override { return client_.cvn_achievement_isreached(n); }
  int cvn_statistic_count() override { return client_.cvn_statistic_count(); }
  std::string cvn_statistic_find(int index) override { return client_.cvn_statistic_find(index); }
  std::string cvn_statistic_description(const std::string& n) override { return client_.cvn_statistic_description(n); }
  double cvn_statistic_get(const std::string& n) override { return client_.cvn_statistic_get(n); }
  int cvn_highscore_list_exists(int64_t list) override { return client_.cvn_highscore_list_exists(list); }
  std::string cvn_highscore_list_title(int64_t list) override { return client_.cvn_highscore_list_title(list); }
  int cvn_highscore_count(int64_t list) override { return client_.cvn_highscore_count(list); }
  std::string cvn_highscore_name(int64_t list, int index) override { return client_.cvn_highscore_name(list, index); }
  double cvn_highscore_score(int64_t list, int index) override {
    const eng::Value v = client_.cvn_highscore_score(list, index);
    return v.is_number() ? v.num() : 0;
  }
  void XServer_error(const std::string& text) override { client_.XServer_error(text); }
  int cvn_info_isloggedin() override { return client_.cvn_info_isloggedin(); }
  void cvn_login_set_username(const std::string& name) override { client_.cvn_login_set_username(name); }
  void cvn_login_set_password(const std::string& password) override { client_.cvn_login_set_password(password); }
  void cvn_login_execute_window() override { client_.cvn_login_execute_window(); }
  std::string cvn_login_error_tostring(int code) override { return client_.cvn_login_error_tostring(code); }
  void cvn_register_window(const std::string& user, const std::string& password, const std::string& again,
                           const std::string& mail) override {
    client_.cvn_register_window(user, password, again, mail);
  }
  std::string cvn_register_error_tostring(int code) override { return client_.cvn_register_error_tostring(code); }
  net::PackageChat* package_chat() override { return &client_.package_chat(); }
  void XServer_chat_send_message(const std::string& text, uint32_t colour) override {
    client_.XServer_chat_send_message(text, colour);
  }
  void XServer_chat_set_mode(bool team_only) override { client_.XServer_chat_set_mode(team_only); }
  std::string cvn_self_name() override { return client_.cvn_self_name(); }
  int64_t cvn_self_playerid() override { return client_.cvn_self_playerid(); }
  void XServer_verify() override { client_.XServer_verify(); }
  bool draw_enabled() override { return client_.draw_enabled(); }

 private:
  net::Client& client_;
};

// The built assets, or AIRLOCK_ASSETS when set (a test points it elsewhere).
std::string assets_dir() {
  const char* dir = std::getenv("AIRLOCK_ASSETS");
  return dir && *dir ? std::string(dir) : Art::built_dir();
}

// False with the reason when the art cannot be used: the game does not
// start on a silent empty screen.
// The pictures decoded from the build's files, or copied from a client
// that decoded them.
void load_pictures(eng::Runtime& rt, GameClient& c, const GameClient* from) {
  if (from && from->art) {
    c.sprites = from->sprites;
    c.facts.copy_facts(from->facts);
    c.renderer.backgrounds() = from->renderer.backgrounds();
    for (const eng::BackgroundInfo& info : c.art->registry().backgrounds()) rt.add_background_name(info.name, info.number);
    return;
  }
  std::string first_error;
  int loaded = c.art->load_sprites(c.sprites, c.facts, &first_error);
  if (!first_error.empty()) rt.platform().debug("sprite not loaded: " + first_error);
  rt.platform().debug(std::to_string(loaded) + " sprites loaded");
  first_error.clear();
  loaded = c.art->load_backgrounds(c.renderer.backgrounds(), rt, &first_error);
  if (!first_error.empty()) rt.platform().debug("background not loaded: " + first_error);
  rt.platform().debug(std::to_string(loaded) + " backgrounds loaded");
}

bool hang_art(eng::Runtime& rt, GameClient& c, game::State& s, const GameClient* from, std::string* why) {
  c.art = Art::load(assets_dir(), why);
  if (!c.art) return false;
  load_pictures(rt, c, from);
  if (from && from->art) c.mixer.copy_sounds(from->mixer);
  else c.art->load_sounds(c.mixer, nullptr);  // a missing sound stays silent
  c.soundtrack = c.art->sound_number(c.mixer, "snd_soundtrack");
  s.media.sprite_name = [&art = *c.art](int n) { return art.sprite_name(n); };
  // Stricter than a name holding "head": the chat's head icon has that in
  // its name too, but a player given it as colour would have no body.
  s.media.is_head_sprite = [&art = *c.art](int n) { return art.is_head_sprite(n); };
  s.drawing.fnt_Arial = c.art->add_font(c.renderer.fonts(), "fnt_Arial");
  s.drawing.spr_sub_menu = c.art->sprite_number("spr_sub_menu");
  s.drawing.spr_menu_icons = c.art->sprite_number("spr_menu_icons");
  s.drawing.spr_loading = c.art->sprite_number("spr_loading");
  game::FrontEnd& fe = game::frontend(rt);
  fe.sprite_number = [&art = *c.art](std::string_view name) { return art.sprite_number(name); };
  fe.fnt_Comic = c.art->add_font(c.renderer.fonts(), "fnt_Comic");
  return true;
}

void hang_media(eng::Runtime& rt, GameClient& c, game::State& s, const GameClient* from) {
  rt.set_draw_backend(&c.backend);
  rt.set_sprite_source(&c.facts);
  s.drawing.renderer = &c.renderer;
  s.drawing.sprites = &c.sprites;
  s.media.save_frame = [&c](const std::filesystem::path& p) { return c.renderer.save_frame_png(p); };
  s.media.window_focused = [&rt] {
    const eng::WindowState* w = rt.find<eng::WindowState>();
    return !w || w->focused;
  };
  if (!hang_art(rt, c, s, from, &c.start_error)) return;
  game::use_mixer_for_soundtrack(s, c.mixer, c.soundtrack);
}

// The round asks for sprites and sounds by name; the mixer holds every
// sound under the table's number.
void hang_round_media(eng::Runtime& rt, GameClient& c) {
  world::RoundMedia& m = world::round_media(rt);
  if (!c.art) return;
  Art& art = *c.art;
  m.sprite_number = [&art](std::string_view name) { return art.sprite_number(name); };
  auto sound = [&art, &c](std::string_view name) { return art.sound_number(c.mixer, name); };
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
  m.font_number = [&art, &c](std::string_view name) {
    const int file = art.add_font(c.renderer.fonts(), name);
    return file >= 0 ? file : art.add_sprite_font(c.renderer.fonts(), c.sprites, name);
  };
  // The menu's effects sample plays again on every step, at the new gain.
  game::frontend(rt).play_sound = [&c, sound](std::string_view name, int priority, double gain) {
    int n = sound(name);
    if (n >= 0) c.mixer.play(n, priority, false, gain);
  };
}

// What the front end asks of the round: the countdown lives in the
// Controller's fields, the fade is the round's kind.
void hang_round_hooks(eng::Runtime& rt) {
  game::RoundHooks& h = game::round_hooks(rt);
  h.controller_exists = [](eng::Runtime& r) { return world::find_controller(r) != nullptr; };
  h.start_countdown = [](eng::Runtime& r, double frames) {
    if (eng::Instance* c = world::find_controller(r)) {
      world::ControllerFields& f = world::controller_fields(*c);
      f.enable_start_button = 1;
      f.start_timer = frames;
    }
  };
  h.start_timer = [](eng::Runtime& r) -> std::optional<double> {
    eng::Instance* c = world::find_controller(r);
    if (!c) return std::nullopt;
    return world::controller_fields(*c).start_timer;
  };
  h.fade_exists = [](eng::Runtime& r) { return r.count(world::kinds::Fade) > 0; };
}

}  // namespace

GameClient& hang_game_client(eng::Runtime& rt, const ClientSetup& setup) {
  game::State& s = rt.emplace<game::State>();
  s.data_dir = setup.data_dir;
  GameClient& c = rt.emplace<GameClient>();
  hang_media(rt, c, s, setup.art_from);

  wintk::ToolkitOptions windows;
  windows.service_web_address = setup.network.service_web_address;
  windows.sprites = &c.sprites;
  if (c.art) windows.make_font = wintk::family_fonts(c.art->registry());
  c.toolkit = std::make_unique<wintk::Toolkit>(rt, c.renderer, std::move(windows));
  auto& network = rt.emplace<net::RuntimeNetwork>(rt, *c.toolkit, setup.network);
  // The service's commands name sounds and resources by the table's
  // numbers: the client answers from the art's registry, plays on our mixer.
  network.host.attach(c.art ? &c.art->registry() : nullptr, &c.mixer);
  c.client_link = std::make_unique<ClientAnswers>(network.client);
  c.toolkit->bind_client(c.client_link.get());
  s.network = rt.emplace<CoreNetwork>(CoreNetwork{game::make_client_network(rt, network.client)}).seam.get();
  game::set_client_routines(rt, game::make_client_routines(network.client));

  game::define_core_kinds(rt);
  world::define_round_kinds(rt);
  game::add_core_rooms(rt);
  game::add_main_menu_room(rt);
  if (c.start_error.empty()) {
    if (auto why = world::add_round_rooms(rt, assets_dir())) c.start_error = *why;
  }
  game::install_frontend(rt);
  hang_round_media(rt, c);
  world::install_round_play(rt);
  game::install_lobby(rt);
  hang_round_hooks(rt);
  // After the kinds and the rooms: the config names both.
  lighting::attach(rt, world::lighting_config(rt));
  record_play(rt);
  return c;
}

}  // namespace app
