// The round controller of rm_lobby and rm_map1.
//
//   fields      controller_fields, find_controller, the on-screen keys
//   create      controller_init
//   interact    targets, the menu, chat and list keys, use, cooldown, act
//   step        interact, movement, spectate, the session upkeep
//   room        view 0 at room start, the surfaces freed at room end
#include <cmath>

#include "core/core.h"
#include "engine/gfx/gfx.h"
#include "lighting/lighting.h"
#include "round/round.h"

namespace world {

// Fields ---------------------------------------------------------------------------

ControllerFields& controller_fields(eng::Instance& controller) { return controller.data_as<ControllerFields>(); }

// Null when the room has no Controller; sync_time tests for that before it touches the fields.
eng::Instance* find_controller(eng::Runtime& rt) { return rt.first(kinds::Controller); }

// Touch areas are placed from the right edge: with vw 640 the use key starts at x 573 and is 59
// wide. The use and act corners, vw - 67 by 200 and vw - 130 by 255, are also where cameras_gui
// draws its two keys, so moving one means moving the other. The order of the entries matters to
// add_keys.
std::array<OnScreenKey, 5> controller_keys(double vw) {
  return {{{vw - 67, 200, 59, 59, round_key::use},
           {vw - 130, 255, 59, 59, round_key::act},
           {vw - 40, 10, 33, 33, round_key::menu},
           {vw - 40, 54, 33, 33, round_key::list},
           {vw - 130, 35, 33, 33, round_key::chat}}};
}

namespace {

bool in_room(eng::Runtime& rt, const char* name) { return rt.room_name() == name; }

// A sprite's size by name, 0 when there is none.
double sprite_height(eng::Runtime& rt, std::string_view name) {
  RoundMedia& m = round_media(rt);
  // The lookup may be unset and a name may have no sprite; both end in 0, so the callers' margins
  // shrink to their fixed gap alone.
  int n = m.sprite_number ? m.sprite_number(name) : -1;
  const eng::SpriteFacts* f = n >= 0 ? rt.sprite_facts(n) : nullptr;
  return f ? f->height : 0;
}
double sprite_width(eng::Runtime& rt, std::string_view name) {
  RoundMedia& m = round_media(rt);
  int n = m.sprite_number ? m.sprite_number(name) : -1;
  const eng::SpriteFacts* f = n >= 0 ? rt.sprite_facts(n) : nullptr;
  return f ? f->width : 0;
}

int make_surface(game::State& s, double vw, double vh) {
  // With no renderer the id is -1, which free_surface later passes over.
  if (!s.drawing.renderer) return -1;
  return s.drawing.renderer->surface_create(static_cast<int>(vw), static_cast<int>(vh));
}

// Takes the id by reference and leaves it at -1, so a second call does nothing.
void free_surface(game::State& s, int& id) {
  if (id >= 0 && s.drawing.renderer && s.drawing.renderer->surface_exists(id)) s.drawing.renderer->surface_free(id);
  id = -1;
}

void init_clocks(const game::State& s, const eng::Platform& p, ControllerFields& c) {
  const bool infected = s.mode == game::mode_infected;
  // Counted in steps, since use_and_act takes off one a step: a kill_cooldown of 20 starts at
  // 1200.
  c.time_to_kill = infected ? 180 : s.kill_cooldown * 60;
  c.minutes = infected ? 2 : (s.online ? s.round_time : 2);
  c.seconds = 0;
  // At 0 the first unpaused count ticks at once: a clock set to 2:00 becomes 1:59 on that frame,
  // and 2:00 is never drawn.
  c.milliseconds = 0;
  const eng::WallTime now = p.wall_clock();
  c.last_secs = now.second;
  c.last_mins = now.minute;
}

void init_meeting(const game::State& s, ControllerFields& c) {
  // Language texts 38 to 41 fill subtext 0 to 3.
  for (int i = 0; i < 4; ++i) c.subtext[static_cast<size_t>(i)] = game::language_text(s, 38 + i);
}

// Needs vw and vh already set, as both the positions and the three surface sizes come from them.
void init_lobby(eng::Runtime& rt, game::State& s, ControllerFields& c) {
  c.colours_ymargin = sprite_height(rt, "spr_black_icon") + 2;
  c.colours_xmargin = sprite_width(rt, "spr_black_icon") + 2;
  c.colours_xpos = c.vw / 2 + 14;
  c.icons = {55, 57, 56, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67};
  c.settings_menu = make_surface(s, c.vw, c.vh);
  c.settings_ymargin = sprite_height(rt, "spr_settings_bar") + 2;
  c.settings_xpos = c.vw / 2;
  c.store_menu = make_surface(s, c.vw, c.vh);
  c.store_xpos = c.vw / 2 + 14;
  c.store_ymargin = sprite_height(rt, "spr_store_icon") + 2;
  c.store_xmargin = sprite_width(rt, "spr_store_icon") + 2;
  c.lobby_menu = make_surface(s, c.vw, c.vh);
  c.lobby_xpos = c.vw / 2;
}

void add_keys(eng::Runtime& rt, ControllerFields& c) {
  // Handle i receives key i of controller_keys, so the two lists must keep the same order.
  // key_use_2 thus holds the act key.
  std::array<int*, 5> handles = {&c.key_use, &c.key_use_2, &c.key_menu, &c.key_list, &c.key_chat};
  auto keys = controller_keys(c.vw);
  for (size_t i = 0; i < keys.size(); ++i)
    *handles[i] = rt.input().add_virtual_key(keys[i].x, keys[i].y, keys[i].w, keys[i].h, keys[i].code);
}

}  // namespace

// Create ---------------------------------------------------------------------------

void controller_init(eng::Runtime& rt, eng::Instance& self) {
  game::State& s = game::state(rt);
  ControllerFields& c = controller_fields(self);
  // Everything goes back to its defaults first; a value set before this line would be lost.
  c = ControllerFields{};
  c.kill_distance = s.kill_distance;
  init_clocks(s, rt.platform(), c);
  init_meeting(s, c);
  // The width and height come before the surfaces, the lobby layout and the keys, which are all
  // computed from them.
  c.vw = s.width;
  c.vh = s.height;
  c.y_margin = sprite_height(rt, "spr_player_tag") + 5;
  c.menu_x = c.vw / 2;
  c.chatlog = make_surface(s, c.vw, c.vh);
  if (in_room(rt, rm_lobby)) init_lobby(rt, s, c);
  add_keys(rt, c);

  // No perk works in infected mode.
  if (in_room(rt, rm_map1) && s.mode == game::mode_infected)
    for (int k : {kinds::Perk1, kinds::Perk2, kinds::Perk3, kinds::Perk4})
      for (eng::Instance* perk : rt.instances(k)) rt.destroy(*perk);
}

// Interact -------------------------------------------------------------------------

void stop_player(eng::Runtime& rt) {
  // Halts the motion and the walking animation together, leaving the player standing on frame 0.
  // Without a Player it does nothing.
  eng::Instance* p = rt.first(kinds::Player);
  if (!p) return;
  p->set_motion(0, 0);
  p->anim_speed = 0;
  p->frame = 0;
}

namespace {

// use_and_act tests the first switch before a use and the second before an act, so a window that
// turns these off blocks both.
void inputs_on(ControllerFields& c, int on) {
  c.enable_button_1 = on;
  c.enable_button_2 = on;
  c.enable_joystick = on;
}

void toggle_pause_menu(eng::Runtime& rt, ControllerFields& c) {
  if (!c.enable_pause_menu) {
    c.enable_pause_menu = 1;
    inputs_on(c, 0);
    // The other windows close here, so that closing the pause menu can give the controls back
    // without one of them still open.
    c.enable_customise_menu = 0;
    c.enable_lobby_window = 0;
    c.enable_chat_log = 0;
    for (eng::Instance* k : rt.instances(game::kinds::Keyboard)) rt.destroy(*k);
    stop_player(rt);
    return;
  }
  c.enable_pause_menu = 0;
  // A meeting keeps the controls off until it ends.
  if (!c.enable_chat_window) inputs_on(c, 1);
}

// interact calls this only in the lobby with no other window open, so closing gives the controls
// back without the meeting test that toggle_pause_menu makes.
void toggle_chat_log(eng::Runtime& rt, ControllerFields& c) {
  if (!c.enable_chat_log) {
    c.enable_chat_log = 1;
    inputs_on(c, 0);
    stop_player(rt);
    return;
  }
  // Cleared on closing rather than opening, so whatever it gathered while the log was open is
  // cleared too.
  c.chat_new = 0;
  c.enable_chat_log = 0;
  inputs_on(c, 1);
}

void toggle_lobby_window(eng::Runtime& rt, ControllerFields& c) {
  if (!c.enable_lobby_window) {
    c.enable_lobby_window = 1;
    inputs_on(c, 0);
    c.enable_customise_menu = 0;
    stop_player(rt);
    return;
  }
  c.enable_lobby_window = 0;
  // The list key also works while the chat log is open, and opening the window leaves the log
  // open. Both must close here, or the controls would return with the log still up.
  c.enable_chat_log = 0;
  c.enable_friends_list = 0;
  inputs_on(c, 1);
}

// Callers need only test the pointer: it is null for no_target and also when find has nothing for
// the id.
eng::Instance* target(eng::Runtime& rt, eng::InstanceId id) { return id == no_target ? nullptr : rt.find(id); }

// In infected mode everybody's act waits for the cooldown: the infected
// infect, the survivors throw knives. Outside it only the imposters wait;
// crew report a body at any time.
bool act_waits_for_cooldown(const game::State& s) {
  return s.team == game::team_imposter || s.mode == game::mode_infected;
}

void use_and_act(eng::Runtime& rt, ControllerFields& c) {
  game::State& s = game::state(rt);
  const eng::Input& in = rt.input();
  if (c.enable_button_1) {
    eng::Instance* obj = target(rt, c.nearest_object);
    if (in.key_released(round_key::use) && obj) use_map_object(rt, *obj);
    // The target is looked up again because the use may have removed it; the button then dims to
    // 0.5 on the same frame.
    c.alpha_use_button = target(rt, c.nearest_object) ? 1 : 0.5;
  }
  // Placed before the return below, so the cooldown also runs while a window has switched the act
  // button off. It stands still during a Fade, and while the pause menu is open or there is no
  // Player, as interact then skips this function.
  if (c.time_to_kill > cooldown_ready && !rt.exists_kind(kinds::Fade)) c.time_to_kill -= 1;
  if (!c.enable_button_2 || in_room(rt, rm_lobby)) return;
  eng::Instance* who = target(rt, c.nearest_player);
  if (act_waits_for_cooldown(s)) {
    // Read after the countdown, so the step that reaches cooldown_ready can already act. The test
    // is for equality: time_to_kill must start a whole number of steps above cooldown_ready, or
    // the countdown would step past it and never match.
    const bool ready = c.time_to_kill == cooldown_ready;
    if (in.key_released(round_key::act) && ready && who) use_player(rt, *who);
    c.alpha_act_button = target(rt, c.nearest_player) && ready ? 1 : 0.5;
  } else {
    if (in.key_released(round_key::act) && who) use_player(rt, *who);
    c.alpha_act_button = target(rt, c.nearest_player) ? 1 : 0.5;
  }
}

}  // namespace

void interact(eng::Runtime& rt, eng::Instance& self) {
  ControllerFields& c = controller_fields(self);
  // Both targets are refreshed before any key is handled, so use_and_act works on this frame's
  // nearest ones.
  c.nearest_object = check_object(rt);
  c.nearest_player = check_player(rt);
  const eng::Input& in = rt.input();
  const bool lobby = in_room(rt, rm_lobby);
  // Handled first, so opening the menu already blocks the chat, list, use and act keys released on
  // the same frame, and closing it lets them through.
  if (in.key_released(round_key::menu)) toggle_pause_menu(rt, c);
  if (in.key_released(round_key::chat) && lobby && !c.enable_pause_menu && !c.enable_customise_menu &&
      !c.enable_lobby_window)
    toggle_chat_log(rt, c);
  if (in.key_released(round_key::list) && lobby && !rt.exists_kind(game::kinds::Keyboard) && !c.enable_pause_menu)
    toggle_lobby_window(rt, c);
  if (rt.exists_kind(kinds::Player) && !c.enable_pause_menu) use_and_act(rt, c);
}

// Step -------------------------------------------------------------------------------

void controller_step(eng::Runtime& rt, eng::Instance& self) {
  // Runs first, so the calls after it see the switches and targets set on this frame.
  interact(rt, self);
  movement(rt, self);
  spectate(rt, self);
  players_leave(rt);
  host_handover(rt);
  kick_inactivity(rt);
}

// Room ---------------------------------------------------------------------------------

namespace {

// View 0 shows the logical screen, whatever size the room file gave it.
void controller_room_start(eng::Runtime& rt, eng::Instance&) {
  // View and port get the same size, so one room unit is one screen unit. task_radar relies on
  // this: a console 100 units right of the view's centre gets its arrow 100 right of the screen's
  // centre.
  game::State& s = game::state(rt);
  eng::View& v = rt.view(0);
  v.width = s.width;
  v.height = s.height;
  v.port_width = s.width;
  v.port_height = s.height;
}

void controller_room_end(eng::Runtime& rt, eng::Instance& self) {
  game::State& s = game::state(rt);
  ControllerFields& c = controller_fields(self);
  // controller_init resets the fields, ids included, so a surface not freed by then could no
  // longer be reached through them. Outside the lobby the three menu surfaces were never made, and
  // free_surface skips ids that are negative or unknown to the renderer.
  for (int* id : {&c.settings_menu, &c.store_menu, &c.lobby_menu, &c.chatlog}) free_surface(s, *id);
  // The hidden-area overlay's two surfaces are the lighting's.
  if (in_room(rt, rm_map1)) lighting::free_surfaces(s);
}

}  // namespace

void install_controller(eng::Runtime& rt) {
  eng::ObjectKind* k = rt.kind_mut(kinds::Controller);
  if (!k) return;
  // controller_init reads the screen size from the game state, not from view 0, so it does not
  // depend on controller_room_start having run.
  k->on(eng::EventType::create, controller_init)
      .on(eng::EventType::step, controller_step)
      .on(eng::EventType::room_start, controller_room_start)
      .on(eng::EventType::room_end, controller_room_end)
      .on(eng::EventType::draw_screen, draw_gui);
}

}  // namespace world
