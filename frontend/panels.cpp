// The lobby panels' shared parts.
//
//   pointer    the screen-layer pointer and drag-scrolling
//   drawing    sprites by name, texts, a panel's surface and its band
//   names      the shown form of a player's name
#include <algorithm>
#include <cmath>

#include "engine/base/text.h"
#include "frontend/frontend.h"
#include "frontend/panel_parts.h"

namespace game::panels {

// Pointer -------------------------------------------------------------------------------

Pointer pointer(eng::Runtime& rt) {
  const eng::Input::Pointer& p = rt.input().pointer(0);
  return {p.x, p.y, p.pressed, p.held, p.released};
}

void drag_scroll(const Pointer& p, const Rect& area, double& ypos, double& ypre, int& pending) {
  const bool inside = area.contains(p.x, p.y);
  if (p.pressed && inside) {
    ypre = p.y;
    pending = 1;
  }
  // Outside the area nothing moves and ypre keeps the last y seen inside, so a pointer that comes
  // back while still held scrolls by the whole gap at once.
  if (!p.held || !inside) return;
  // This must run before ypre is updated. Pressed at y 200, the press frame compares equal and the
  // tap stays armed; held at 203 on the next frame, pending drops to 0, ypos gains 3 and ypre
  // becomes 203.
  if (p.y != ypre) pending = 0;
  ypos += p.y - ypre;
  ypre = p.y;
}

// Drawing -------------------------------------------------------------------------------

int sprite(eng::Runtime& rt, std::string_view name) {
  FrontEnd& fe = frontend(rt);
  return fe.sprite_number ? fe.sprite_number(name) : -1;
}

const eng::Sprite* find_sprite(eng::Runtime& rt, int number) {
  const State& s = state(rt);
  // A negative number gives null, so draw silently skips a sprite whose name was not found.
  return s.drawing.sprites && number >= 0 ? s.drawing.sprites->find(number) : nullptr;
}

void draw(eng::Renderer& r, eng::Runtime& rt, int number, double frame, double x, double y, double xscale,
          double yscale, eng::Colour tint, double alpha) {
  if (const eng::Sprite* sp = find_sprite(rt, number)) r.draw_sprite_ext(*sp, frame, x, y, xscale, yscale, 0, tint, alpha);
}

namespace {

void text_style(eng::Renderer& r, const State& s, eng::Colour colour, eng::HAlign h, eng::VAlign v) {
  r.set_font(s.drawing.fnt_Arial);
  r.set_halign(h);
  r.set_valign(v);
  r.set_colour(colour);
}

}  // namespace

void text(eng::Renderer& r, const State& s, double x, double y, std::string_view t, double scale, eng::Colour colour,
          eng::HAlign h, eng::VAlign v) {
  text_style(r, s, colour, h, v);
  r.draw_text_transformed(x, y, t, scale, scale, 0);
  // Only the colour is put back; the font and alignment stay as set for whatever draws next.
  r.set_colour(eng::c_white);
}

void outlined(eng::Renderer& r, const State& s, double x, double y, std::string_view t, double scale,
              eng::Colour colour, int copies, eng::HAlign h, eng::VAlign v) {
  text_style(r, s, colour, h, v);
  draw_text_outline(r, x, y, t, 1, eng::c_black, copies, scale, scale);
  r.set_colour(eng::c_white);
}

int begin_surface(eng::Renderer& r, int& surface, double vw, double vh) {
  // A surface that still exists is reused at the size it was made with, even if vw or vh has
  // changed since.
  if (surface < 0 || !r.surface_exists(surface))
    surface = r.surface_create(static_cast<int>(vw), static_cast<int>(vh));
  if (surface < 0 || !r.surface_set_target(surface)) return -1;
  // Clearing acts on the current target, so it has to follow surface_set_target.
  r.clear(eng::c_black, 0);
  return surface;
}

void show_band(eng::Renderer& r, int surface, double x1, double x2, double y1, double height) {
  // Rounding outwards keeps partly covered edge pixels: 10.4 to 50.2 copies 10 to 51, a width of
  // 41. A panel wholly off the left edge ends with x2 below x1 and is skipped.
  x1 = std::max(0.0, std::floor(x1));
  x2 = std::ceil(x2);
  if (surface >= 0 && r.surface_exists(surface) && x2 > x1) r.draw_surface_part(surface, x1, y1, x2 - x1, height, x1, y1);
}

void free_surface(eng::Renderer* r, int& surface) {
  if (r && surface >= 0 && r->surface_exists(surface)) r->surface_free(surface);
  // Reset even without a renderer, so a repeated call does nothing and begin_surface makes a new
  // one.
  surface = -1;
}

// Names ---------------------------------------------------------------------------------

std::string shown_name(std::string_view name) {
  std::string out(name);
  // The match may sit anywhere in the name, and only one goes: "Guest_Guest_7" becomes "Guest_7".
  // Erasing before the cut keeps the prefix from using up the limit.
  if (size_t at = out.find("Guest_"); at != std::string::npos) out.erase(at, 6);
  return eng::utf8_substr(out, 0, p2p_name_limit);
}

}  // namespace game::panels
