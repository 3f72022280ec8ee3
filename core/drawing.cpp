// Drawing the panels and the outline helpers.
//
//   outlines   draw_text_outline, sprite_outline
//   panels     error_draw, load_bar
//   effects    screen_shake, draw_obscure
#include "core/core.h"
#include "engine/gfx/gfx.h"
#include "engine/runtime/runtime.h"

namespace game {

namespace {

constexpr int close_icon_frame = 5;

// Gives null for a missing store, a negative number such as the -1 of an unset slot, or a number
// the store does not hold, so callers test only the pointer.
const eng::Sprite* find_sprite(const State& s, int number) {
  return s.drawing.sprites && number >= 0 ? s.drawing.sprites->find(number) : nullptr;
}

}  // namespace

// Outlines ------------------------------------------------------------------------

void draw_text_outline(eng::Renderer& r, double x, double y, std::string_view text, double dist,
                       uint32_t colour, int n, double xscale, double yscale) {
  // The caller's colour is kept because the copies need their own, and it must be back before the
  // last draw, which lays the text over them. With n = 4 the copies sit at 45, 135, 225 and 315
  // degrees.
  eng::Colour own = r.colour();
  r.set_colour(colour);
  for (auto [dx, dy] : outline_offsets(dist, n)) r.draw_text_transformed(x + dx, y + dy, text, xscale, yscale, 0);
  r.set_colour(own);
  r.draw_text_transformed(x, y, text, xscale, yscale, 0);
}

void sprite_outline(eng::Renderer& r, const eng::SpriteStore& sprites, const eng::Instance& inst,
                    double x, double y, double dist, uint32_t colour, int n) {
  const eng::Sprite* sprite = sprites.find(inst.sprite);
  // Leaves before the colour is touched, so there is nothing to restore.
  if (!sprite) return;
  eng::Colour own = r.colour();
  r.set_colour(colour);
  // The vertical scale stays 1 on purpose: bodies and players flip only
  // sideways, and their rims keep the same height either way.
  for (auto [dx, dy] : outline_offsets(dist, n))
    r.draw_sprite_silhouette(*sprite, inst.frame, x + dx, y + dy, inst.xscale, 1, 0, colour, 1);
  r.set_colour(own);
}

// Panels ----------------------------------------------------------------------------

void error_draw(State& s, double vw) {
  if (!s.drawing.renderer) return;
  eng::Renderer& r = *s.drawing.renderer;
  // Font, alignment and colour stay set after the panel is drawn; a caller that draws text next
  // must choose its own.
  r.set_font(s.drawing.fnt_Arial);
  r.set_halign(eng::HAlign::centre);
  r.set_valign(eng::VAlign::middle);
  r.set_colour(eng::c_white);
  if (const eng::Sprite* panel = find_sprite(s, s.drawing.spr_sub_menu))
    r.draw_sprite(*panel, 0, vw / 2, error_panel_y);
  // At vw = 569 the icon's x is 284.5 + 155 = 439.5.
  if (const eng::Sprite* icons = find_sprite(s, s.drawing.spr_menu_icons))
    r.draw_sprite(*icons, close_icon_frame, vw / 2 + error_close_dx, error_panel_y);
  r.draw_text_transformed(vw / 2, 97, s.error, 0.5, 0.5, 0);
}

void load_bar(State& s, LoadSpinner& sp, double vw, double vh) {
  const eng::Sprite* spinner = find_sprite(s, s.drawing.spr_loading);
  // Runs even without a renderer or sprite, so the timer still counts down and can time out; a
  // missing sprite counts as one frame.
  load_bar_step(s, sp, spinner ? spinner->frame_count() : 1);
  if (spinner && s.drawing.renderer) s.drawing.renderer->draw_sprite(*spinner, sp.load_index, vw / 2, vh / 2);
}

// Effects -------------------------------------------------------------------------------

void screen_shake(eng::Runtime& rt) {
  eng::View& v = rt.view(0);
  // Nothing here restores the follow target or the old x, so repeated shakes add up: from 100 the
  // first lands within 96 to 104, the next starts there.
  v.follow = eng::no_instance;
  v.x += rt.platform().random.real_range(-4, 4);
}

void draw_obscure(eng::Runtime& rt, double vw, double vh) {
  State& s = state(rt);
  eng::OsType os = rt.platform().os;
  if (os == eng::OsType::android || os == eng::OsType::ios || !s.drawing.renderer) return;
  // An empty slot counts as focused, and is tested first because calling an empty std::function
  // throws.
  if (!s.media.window_focused || s.media.window_focused()) return;
  eng::Renderer& r = *s.drawing.renderer;
  eng::Colour own = r.colour();
  r.set_colour(eng::c_black);
  r.draw_rectangle(0, 0, vw, vh, false);
  r.set_colour(own);
}

}  // namespace game
