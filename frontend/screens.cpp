// The screens' kinds and rooms, and what they share.
//
//   shared     controls, player removal, room changes, drawing helpers
//   hooks      the front end's globals and what it asks of the round
//   kinds      LoginScreen, TeamScreen, JoinScreen and the Keyboard
//   rooms      rm_login, rm_team, rm_join
#include <string>

#include "engine/gfx/gfx.h"
#include "frontend/frontend.h"
#include "frontend/screen_parts.h"

namespace game {

namespace screens {

void add_control(eng::Runtime& rt, const Control& c) { rt.input().add_virtual_key(c.x, c.y, c.w, c.h, c.code); }

void destroy_players(eng::Runtime& rt) {
  // The members of a session just joined arrive in the frame whose session
  // change leads to the lobby, before this step runs: they stay for it, or
  // the joiner would never see those who were there before it.
  if (rt.pending_room() >= 0 && rt.pending_room() == rt.room_index(rm_lobby)) return;
  // The round's dummies and bodies go too, where the round defines them.
  for (const char* name : {"Player", "OtherPlayer", "DeadPlayer", "DummyPlayer", "PlayersParent"})
    if (eng::KindId kind = rt.kind_by_name(name); kind != eng::no_kind)
      for (eng::Instance* inst : rt.instances(kind)) rt.destroy(*inst);
}

void goto_room(eng::Runtime& rt, const char* name) {
  int room = rt.room_index(name);
  if (room >= 0) rt.goto_room(room);
}

bool keyboard_open(eng::Runtime& rt) { return rt.count(kinds::Keyboard) > 0; }

int sprite(eng::Runtime& rt, std::string_view name) {
  FrontEnd& fe = frontend(rt);
  return fe.sprite_number ? fe.sprite_number(name) : -1;
}

namespace {

const eng::Sprite* find(eng::Runtime& rt, int number) {
  const State& s = state(rt);
  return s.drawing.sprites && number >= 0 ? s.drawing.sprites->find(number) : nullptr;
}

}  // namespace

void draw_sprite(eng::Runtime& rt, int number, double frame, double x, double y, uint32_t tint, double xscale,
                 double yscale) {
  eng::Renderer* r = state(rt).drawing.renderer;
  const eng::Sprite* sp = find(rt, number);
  if (r && sp) r->draw_sprite_ext(*sp, frame, x, y, xscale, yscale, 0, tint, 1);
}

void draw_label(eng::Runtime& rt, double x, double y, const std::string& text, double scale, int font) {
  State& s = state(rt);
  eng::Renderer* r = s.drawing.renderer;
  if (!r) return;
  r->set_font(font >= 0 ? font : s.drawing.fnt_Arial);
  r->set_halign(eng::HAlign::centre);
  r->set_valign(eng::VAlign::middle);
  r->set_colour(eng::c_white);
  r->draw_text_transformed(x, y, text, scale, scale, 0);
}

// The label sits on the drawn button, which may be smaller than its touch area.
void draw_button(eng::Runtime& rt, const Control& c, const std::string& label, int font) {
  const int button = sprite(rt, "spr_button_small");
  draw_sprite(rt, button, 0, c.x, c.y);
  const double w = button >= 0 ? sprite_width(rt, button) : c.w, h = button >= 0 ? sprite_height(rt, button) : c.h;
  draw_label(rt, c.x + w / 2, c.y + h / 2, label, 0.6, font);
}

double sprite_width(eng::Runtime& rt, int number) {
  const eng::Sprite* sp = find(rt, number);
  return sp ? sp->width : 0;
}

double sprite_height(eng::Runtime& rt, int number) {
  const eng::Sprite* sp = find(rt, number);
  return sp ? sp->height : 0;
}

}  // namespace screens

// Hooks ---------------------------------------------------------------------------

FrontEnd& frontend(eng::Runtime& rt) {
  if (FrontEnd* f = rt.find<FrontEnd>()) return *f;
  return rt.emplace<FrontEnd>();
}

RoundHooks& round_hooks(eng::Runtime& rt) {
  if (RoundHooks* h = rt.find<RoundHooks>()) return *h;
  return rt.emplace<RoundHooks>();
}

namespace {

eng::Instance* first_named(eng::Runtime& rt, const char* kind) {
  eng::KindId k = rt.kind_by_name(kind);
  return k == eng::no_kind ? nullptr : rt.first(k);
}

}  // namespace

bool controller_exists(eng::Runtime& rt) {
  RoundHooks& h = round_hooks(rt);
  return h.controller_exists ? h.controller_exists(rt) : first_named(rt, "Controller") != nullptr;
}

std::optional<double> controller_start_timer(eng::Runtime& rt) {
  RoundHooks& h = round_hooks(rt);
  if (h.start_timer) return h.start_timer(rt);
  eng::Instance* c = first_named(rt, "Controller");
  if (!c) return std::nullopt;
  return c->var("start_timer").to_number();
}

bool fade_exists(eng::Runtime& rt) {
  RoundHooks& h = round_hooks(rt);
  return h.fade_exists ? h.fade_exists(rt) : first_named(rt, "Fade") != nullptr;
}

eng::Instance* find_screen(eng::Runtime& rt, int kind) { return rt.kind(kind) ? rt.first(kind) : nullptr; }

JoinFields* join_screen(eng::Runtime& rt) {
  eng::Instance* j = find_screen(rt, screen_kinds::JoinScreen);
  return j ? &j->data_as<JoinFields>() : nullptr;
}

// Rooms -----------------------------------------------------------------------------

void add_screen_rooms(eng::Runtime& rt) {
  struct Screen {
    const char* room;
    int kind;
    eng::InstanceId id;
  };
  for (Screen sc : {Screen{rm_login, screen_kinds::LoginScreen, 100201}, Screen{rm_team, screen_kinds::TeamScreen, 100202},
                    Screen{rm_join, screen_kinds::JoinScreen, 100203}}) {
    if (rt.room_index(sc.room) >= 0) continue;
    eng::RoomData room;
    room.name = sc.room;
    room.width = screen_width;
    room.height = eng::logical_height;
    room.colour = 0x3A2A1E;
    room.placements.push_back({sc.kind, sc.id, 0, 0, {}});
    if (rt.kind(kinds::Background)) room.placements.push_back({kinds::Background, sc.id + 50, 0, 0, {}});
    rt.add_room(std::move(room));
  }
}

}  // namespace game
