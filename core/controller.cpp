// The persistent controller CVN and the two small screen objects.
//
//   start-up      cvn_create: the network set-up, the screen, the grids, the
//                 tables and the save file, the soundtrack (soundtrack.cpp),
//                 the next room
//   network watch cvn_begin_step
//   frame         cvn_step, screen_save, cvn_async_network, cvn_game_end
//   kinds, rooms  define_core_kinds, add_core_rooms, add_main_menu_room
//   screens       Interstitial, Background
#include <string>
#include <system_error>

#include "core/core.h"
#include "engine/runtime/runtime.h"

namespace game {

namespace {

// Placed instances carry fixed ids, the same on every client.
constexpr eng::InstanceId cvn_id = 100001;
constexpr eng::InstanceId main_menu_id = 100101;
constexpr eng::InstanceId background_id = 100102;
constexpr eng::InstanceId interstitial_id = 100103;

// Heads are known from the art registry. A run without it knows only the
// default head, so a saved colour falls back to that rather than to a
// sprite nobody can draw.
bool is_head_sprite(const State& s, int sprite) {
  if (s.media.is_head_sprite) return s.media.is_head_sprite(sprite);
  if (!s.media.sprite_name) return sprite == default_head_sprite;
  return s.media.sprite_name(sprite).find("head") != std::string::npos;
}

void size_screen(eng::Runtime& rt, State& s) {
  set_logical_screen(s, rt.platform().display_width, rt.platform().display_height);
  eng::View& v = rt.view(0);
  v.port_width = s.width;
  v.port_height = s.height;
  rt.set_surface_size(s.width, s.height);
  rt.set_screen_layer_size(s.width, s.height);
}

}  // namespace

State& state(eng::Runtime& rt) { return rt.get<State>(); }

void cvn_setup_network(State& s) {
  if (!s.network) return;
  Network& n = *s.network;
  n.cvn_init();
  n.cvn_settings(1, 1, kinds::Player, kinds::OtherPlayer);
  n.cvn_script_set_session_change();
  n.cvn_script_set_p2p();
  n.cvn_script_set_connection_lost();
  n.cvn_optimize_variables(1, 0);
  n.cvn_debug_hide_errors();
}

// Start-up --------------------------------------------------------------------

void cvn_create(eng::Runtime& rt) {
  State& s = state(rt);
  if (!s.save_access.warn) s.save_access.warn = [&p = rt.platform()](const std::string& line) { p.warn(line); };
  cvn_setup_network(s);

  rt.set_frame_rate(room_speed);
  rt.platform().randomize();
  s.cvn_is_connected = 0;
  s.num = 0;
  s.error = "";
  s.version = game_version;
  s.online = 0;
  s.host = 0;

  size_screen(rt, s);
  make_grids(s);
  load_content(s);
  sanitize_preferences(s, [&](int sprite) { return is_head_sprite(s, sprite); });
  start_soundtrack(s);
  rt.goto_next();
}

// The network watch -------------------------------------------------------------

namespace {

// Online play ends on every screen: the session grids cleared, error 55,
// the main menu. What outlives rooms ends with the session too: a fade
// under way into a round or out of one would otherwise take the client
// from the main menu (its room change later in this frame, or in the
// frames after, wins) or leave the round's lighting there.
void leave_online_play(eng::Runtime& rt, State& s) {
  for (eng::Instance* i : rt.instances(eng::all_kinds))
    if (i->persistent && i->kind != kinds::CVN) rt.destroy(*i);
  clear_grids(s);
  error_init(s, error_no_connection);
  int main_menu = rt.room_index(rm_main);
  if (main_menu >= 0) rt.goto_room(main_menu);
}

}  // namespace

void cvn_begin_step(eng::Runtime& rt) {
  State& s = state(rt);
  // A resized window gives the frame a new width; the screens size their
  // views from `width`, so it follows.
  if (rt.surface_height() == eng::logical_height && rt.surface_width() > 0) s.width = rt.surface_width();
  bool present = rt.platform().network_present;
  bool came_back = present && !s.network_was_present;
  s.network_was_present = present;

  if (present) {
    if (s.cvn_is_connected != 1) {
      s.cvn_is_connected = 1;
      cvn_setup_network(s);
    } else if (came_back && s.network && !s.network->connected_or_connecting()) {
      // A connection lost outside online play is set up again once the
      // network is back, instead of staying down for the rest of the run.
      cvn_setup_network(s);
    }
    return;
  }
  if (s.online == 1) {
    if (s.cvn_is_connected != 0) leave_online_play(rt, s);
    s.cvn_is_connected = 0;
    return;
  }
  s.online = 0;
}

// Without this routine a client whose connection was lost played on alone
// among frozen players and never connected again. The network stays
// marked up: the next Host or Join logs in anew, and the login connects
// first, as at start-up.
void cvn_connection_lost(eng::Runtime& rt) {
  State& s = state(rt);
  if (s.online == 1) leave_online_play(rt, s);
}

// The frame ----------------------------------------------------------------------

void cvn_step(eng::Runtime& rt) {
  State& s = state(rt);
  if (rt.platform().network_present && s.network) s.network->cvn_step();
  screen_save(rt);
}

void screen_save(eng::Runtime& rt) {
  State& s = state(rt);
  if (!rt.input().key_pressed(key_screenshot) || rt.count(kinds::Keyboard) > 0) return;
  // Numbered after the highest screenshot already there, so an earlier
  // run's pictures are never overwritten.
  int number = next_screenshot_number(s);
  std::error_code ec;
  std::filesystem::create_directories(s.data_dir / "Screens", ec);
  bool saved = s.media.save_frame && s.media.save_frame(screenshot_path(s, number));
  if (!saved) rt.platform().debug("screenshot " + std::to_string(number) + " could not be written");
  s.num = number + 1;  // not retried: the next press takes the next number
}

void cvn_async_network(eng::Runtime& rt) {
  State& s = state(rt);
  if (s.network && rt.async_network()) s.network->cvn_network(*rt.async_network());
}

void cvn_game_end(eng::Runtime& rt) {
  State& s = state(rt);
  if (s.network && s.network->cvn_info_isloggedin()) s.network->cvn_logout();
}

// Screens --------------------------------------------------------------------------

namespace {

void interstitial_create(eng::Runtime& rt, eng::Instance&) {
  eng::Platform& p = rt.platform();
  if (p.os != eng::OsType::android && p.os != eng::OsType::ios) return;
  p.ads.init(p.ads.app_id);
  p.ads.load_interstitial(p.ads.interstitial_unit_id);
}

void interstitial_step(eng::Runtime& rt, eng::Instance&) {
  eng::Platform& p = rt.platform();
  if (!p.ads.interstitial_loaded()) p.ads.load_interstitial(p.ads.interstitial_unit_id);
}

struct Scroll {
  const char* room;
  double dx, dy;
};

constexpr Scroll scrolls[] = {
    {"rm_lobby", 0, 2},
    {"rm_map1", -2, 0},
    {"rm_main", -0.5, 0},
    {"rm_login", -0.5, 0},
};

void background_step(eng::Runtime& rt, eng::Instance&) {
  if (rt.backgrounds().empty()) return;
  eng::Background& bg = rt.backgrounds().front();
  for (const Scroll& sc : scrolls) {
    if (rt.room_name() != sc.room) continue;
    bg.x += sc.dx;
    bg.y += sc.dy;
    return;
  }
}

}  // namespace

// Kinds and rooms ----------------------------------------------------------------

void define_core_kinds(eng::Runtime& rt) {
  eng::ObjectKind& cvn = rt.define_kind(kinds::CVN, "CVN");
  cvn.persistent = true;
  cvn.visible = false;
  cvn.on(eng::EventType::create, [](eng::Runtime& r, eng::Instance&) { cvn_create(r); })
      .on(eng::EventType::begin_step, [](eng::Runtime& r, eng::Instance&) { cvn_begin_step(r); })
      .on(eng::EventType::step, [](eng::Runtime& r, eng::Instance&) { cvn_step(r); })
      .on(eng::EventType::async_network, [](eng::Runtime& r, eng::Instance&) { cvn_async_network(r); })
      .on(eng::EventType::game_end, [](eng::Runtime& r, eng::Instance&) { cvn_game_end(r); });

  eng::ObjectKind& ad = rt.define_kind(kinds::Interstitial, "Interstitial");
  ad.visible = false;
  ad.on(eng::EventType::create, interstitial_create).on(eng::EventType::step, interstitial_step);

  eng::ObjectKind& bg = rt.define_kind(kinds::Background, "Background");
  bg.visible = false;
  bg.on(eng::EventType::step, background_step);
}

void add_core_rooms(eng::Runtime& rt) {
  eng::RoomData init;
  init.name = rm_init;
  init.width = screen_width;
  init.height = eng::logical_height;
  init.placements.push_back({kinds::CVN, cvn_id, 0, 0, {}});
  rt.add_room(std::move(init));
}

// The menu itself is the front end's kind; the room keeps the scrolling
// background and the interstitial keeper under it.
void add_main_menu_room(eng::Runtime& rt) {
  eng::RoomData room;
  room.name = rm_main;
  room.width = screen_width;
  room.height = eng::logical_height;
  room.colour = 0x3A2A1E;
  room.placements.push_back({kinds::MainMenu, main_menu_id, 0, 0, {}});
  room.placements.push_back({kinds::Background, background_id, 0, 0, {}});
  room.placements.push_back({kinds::Interstitial, interstitial_id, 0, 0, {}});
  rt.add_room(std::move(room));
}

}  // namespace game
