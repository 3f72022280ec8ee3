// A stand-in for the main menu, until the front end builds the real one:
// it keeps the menu's duties that the core relies on (no player instances
// on a menu screen, the error panel until Escape) and shows the game's
// name with the ONLINE and OFFLINE buttons in the chosen language.
// ONLINE (Enter, or a tap on its button) leads to the login screen, OFFLINE
// (Space) to the mode screen for practice; neither acts while the error
// panel shows.
//
//   create  the version written when it is new, the close icon's, ONLINE's
//           and OFFLINE's keys
//   step    player kinds destroyed, ONLINE, OFFLINE, Escape closes the
//           error panel
//   draw    title, the two buttons, the error panel
//   rooms   rm_main with the stand-in, the scrolling background and the
//           interstitial keeper
#include <algorithm>
#include <string>

#include "core/core.h"
#include "engine/gfx/gfx.h"
#include "engine/runtime/runtime.h"

namespace game {

namespace {

constexpr eng::InstanceId main_menu_id = 100101;
constexpr eng::InstanceId background_id = 100102;
constexpr eng::InstanceId interstitial_id = 100103;

// The error panel's close icon, as error_draw places it; a tap on it is an
// Escape, so touch and keyboard close the panel the same way.
constexpr double close_key_size = 33;

// The two large buttons: (x from the centre, y from the bottom, w, h).
struct MenuButton {
  double dx, dy, w, h;
};
constexpr MenuButton online_button{23, 135, 158, 50};
constexpr MenuButton offline_button{-169, 135, 158, 50};

// The first write of a new version is its number, as the menu opens; the
// update notes that go with it come with the real menu.
void main_menu_create(eng::Runtime& rt, eng::Instance& self) {
  State& s = state(rt);
  if (read_saved_version(s) != s.version) save_setting(s, "version", s.version);
  double x = s.width / 2.0 + error_close_dx - close_key_size / 2, y = error_panel_y - close_key_size / 2;
  self.set_var("close_key", rt.input().add_virtual_key(x, y, close_key_size, close_key_size, eng::key::escape));
  self.set_var("online_key", rt.input().add_virtual_key(s.width / 2.0 + online_button.dx, s.height - online_button.dy,
                                                        online_button.w, online_button.h, eng::key::enter));
  self.set_var("offline_key", rt.input().add_virtual_key(s.width / 2.0 + offline_button.dx, s.height - offline_button.dy,
                                                         offline_button.w, offline_button.h, eng::key::space));
}

// The menu takes its key away when it goes, also when it is destroyed
// without a room change (the engine clears keys only at room changes).
void main_menu_leave(eng::Runtime& rt, eng::Instance& self) {
  for (const char* key : {"close_key", "online_key", "offline_key"}) {
    if (self.has_var(key)) rt.input().delete_virtual_key(static_cast<int>(self.var(key).to_number()));
    self.vars.erase(key);
  }
}

void goto_named(eng::Runtime& rt, const char* room) {
  int index = rt.room_index(room);
  if (index >= 0) rt.goto_room(index);
}

void main_menu_step(eng::Runtime& rt, eng::Instance&) {
  // The network client makes an instance for every other session member;
  // a menu screen shows none of them.
  for (int kind : {kinds::Player, kinds::OtherPlayer, kinds::DeadPlayer})
    for (eng::Instance* inst : rt.instances(kind)) rt.destroy(*inst);
  State& s = state(rt);
  if (s.error.empty() && rt.input().key_released(eng::key::enter)) {
    s.online = 1;
    s.result = result_none;
    s.set_team = 0;
    goto_named(rt, "rm_login");
  } else if (s.error.empty() && rt.input().key_released(eng::key::space)) {
    s.online = 0;
    goto_named(rt, "rm_team");
  }
  if (!s.error.empty() && rt.input().key_pressed(eng::key::escape)) s.error = "";
}

// Two labelled buttons under the title; the real menu's touch areas come
// with the front end.
void draw_button(eng::Renderer& r, const State& s, const MenuButton& b, const std::string& label) {
  double x = s.width / 2.0 + b.dx, y = s.height - b.dy;
  r.set_colour(0x5A4632);
  r.draw_roundrect(x, y, x + b.w, y + b.h, false, 8);
  r.set_colour(0xE0C8A0);
  r.draw_roundrect(x, y, x + b.w, y + b.h, true, 8);
  r.set_colour(eng::c_white);
  draw_text_outline(r, x + b.w / 2, y + b.h / 2, label, 1, eng::c_black, 8, 0.75, 0.75);
}

void main_menu_draw(eng::Runtime& rt, eng::Instance&) {
  State& s = state(rt);
  if (!s.drawing.renderer) return;
  eng::Renderer& r = *s.drawing.renderer;
  double vw = s.width;
  r.set_font(s.drawing.fnt_Arial);
  r.set_halign(eng::HAlign::centre);
  r.set_valign(eng::VAlign::middle);
  r.set_colour(0x40D0FF);
  draw_text_outline(r, vw / 2, 70, "AIRLOCK", 2, eng::c_black, 8, 2, 2);
  draw_button(r, s, online_button, language_text(s, text_row::online));
  draw_button(r, s, offline_button, language_text(s, text_row::offline));
  r.set_colour(0xA0A0A0);
  r.draw_text_transformed(vw / 2, 300, "v" + std::to_string(s.version), 0.5, 0.5, 0);
  if (!s.error.empty()) error_draw(s, vw);
}

}  // namespace

void define_main_menu_standin(eng::Runtime& rt) {
  eng::ObjectKind& menu = rt.define_kind(kinds::MainMenu, "MainMenu");
  menu.on(eng::EventType::create, main_menu_create).on(eng::EventType::step, main_menu_step);
  menu.on(eng::EventType::draw_screen, main_menu_draw);
  menu.on(eng::EventType::room_end, main_menu_leave).on(eng::EventType::destroy, main_menu_leave);
}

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
