// What the round's screens share when they draw: sprites found by name or
// number in the runtime's art, and plain or outlined texts. Internal to
// round/; nothing here keeps state.
#pragma once

#include <string>
#include <string_view>

#include "core/core.h"
#include "engine/gfx/gfx.h"
#include "round/round.h"

namespace world::draw {

inline int sprite_number(eng::Runtime& rt, std::string_view name) {
  RoundMedia& m = round_media(rt);
  return m.sprite_number ? m.sprite_number(name) : -1;
}

inline const eng::Sprite* sprite(eng::Runtime& rt, int number) {
  const game::State& s = game::state(rt);
  return number >= 0 && s.drawing.sprites ? s.drawing.sprites->find(number) : nullptr;
}

// Draws the sprite when the run has it and a renderer.
inline void sprite_ext(eng::Runtime& rt, int number, double frame, double x, double y, double xscale = 1,
                       double yscale = 1, eng::Colour tint = eng::c_white, double alpha = 1) {
  eng::Renderer* r = game::state(rt).drawing.renderer;
  const eng::Sprite* spr = sprite(rt, number);
  if (r && spr) r->draw_sprite_ext(*spr, frame, x, y, xscale, yscale, 0, tint, alpha);
}

inline void named(eng::Runtime& rt, std::string_view name, double frame, double x, double y, double alpha = 1) {
  sprite_ext(rt, sprite_number(rt, name), frame, x, y, 1, 1, eng::c_white, alpha);
}

inline double sprite_height(eng::Runtime& rt, std::string_view name) {
  const int n = sprite_number(rt, name);
  const eng::SpriteFacts* f = n >= 0 ? rt.sprite_facts(n) : nullptr;
  return f ? f->height : 0;
}

// A text in fnt_Arial (or `font`), aligned, scaled, in `colour`.
inline void text(eng::Runtime& rt, double x, double y, std::string_view t, double scale, eng::Colour colour,
                 eng::HAlign h = eng::HAlign::left, eng::VAlign v = eng::VAlign::top, int font = -1,
                 bool outlined = false) {
  game::State& s = game::state(rt);
  eng::Renderer* r = s.drawing.renderer;
  if (!r) return;
  r->set_font(font >= 0 ? font : s.drawing.fnt_Arial);
  r->set_halign(h);
  r->set_valign(v);
  r->set_colour(colour);
  if (outlined) game::draw_text_outline(*r, x, y, t, 1, eng::c_black, 8, scale, scale);
  else r->draw_text_transformed(x, y, t, scale, scale, 0);
  r->set_colour(eng::c_white);
  r->set_halign(eng::HAlign::left);
  r->set_valign(eng::VAlign::top);
}

// Whether the pointer was released inside the rectangle this frame.
inline bool released_in(eng::Runtime& rt, double x1, double y1, double x2, double y2) {
  const eng::Input& in = rt.input();
  if (!in.mouse_released(eng::MouseButton::left)) return false;
  const eng::Input::Pointer& p = in.pointer(0);
  return p.x >= x1 && p.x <= x2 && p.y >= y1 && p.y <= y2;
}

}  // namespace world::draw
