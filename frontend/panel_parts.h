// What the lobby's panels share (the customise menu, the chat panels, the
// player list): the pointer on the screen layer, released taps in a
// rectangle, drag-scrolling, the round's Controller fields and drawing
// onto a panel's surface. Private to frontend/.
#pragma once

#include <string>
#include <string_view>

#include "core/core.h"
#include "engine/gfx/gfx.h"
#include "engine/runtime/runtime.h"
#include "round/round.h"

namespace game::panels {

// The pointer in screen-layer coordinates, taken at the start of a routine.
struct Pointer {
  double x = 0, y = 0;
  bool pressed = false, held = false, released = false;
};
Pointer pointer(eng::Runtime& rt);

// Edges included: (left, top, right, bottom).
struct Rect {
  double x1, y1, x2, y2;
  bool contains(double x, double y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};
inline bool released_in(const Pointer& p, const Rect& r) { return p.released && r.contains(p.x, p.y); }

// One frame of a drag-scrolled area: a press inside remembers the pointer
// y and arms the pending tap; every frame the button is held inside
// (the press frame included) a vertical movement disarms it and the
// contents follow. The caller clamps `ypos` after.
void drag_scroll(const Pointer& p, const Rect& area, double& ypos, double& ypre, int& pending);

// The round's Controller: its fields, and the room's one (null without).
inline world::ControllerFields& fields(eng::Instance& controller) {
  return controller.data_as<world::ControllerFields>();
}
inline eng::Instance* controller(eng::Runtime& rt) { return rt.first(world::kinds::Controller); }

// A sprite by name, -1 without one.
int sprite(eng::Runtime& rt, std::string_view name);
const eng::Sprite* find_sprite(eng::Runtime& rt, int number);
void draw(eng::Renderer& r, eng::Runtime& rt, int sprite, double frame, double x, double y, double xscale = 1,
          double yscale = 1, eng::Colour tint = eng::c_white, double alpha = 1);
// Text in fnt_Arial: the alignment and colour given, "#" breaking lines.
void text(eng::Renderer& r, const State& s, double x, double y, std::string_view t, double scale,
          eng::Colour colour, eng::HAlign h = eng::HAlign::left, eng::VAlign v = eng::VAlign::top);
// The same with a black outline of `copies` copies at 1 px.
void outlined(eng::Renderer& r, const State& s, double x, double y, std::string_view t, double scale,
              eng::Colour colour, int copies, eng::HAlign h = eng::HAlign::left, eng::VAlign v = eng::VAlign::top);

// The panel's surface of screen size, made when missing and cleared to
// transparent; -1 when it cannot be made. The caller draws onto it between
// begin_surface and surface_reset_target.
int begin_surface(eng::Renderer& r, int& surface, double vw, double vh);
// Copies the band y1 .. y1 + height of the surface to the same place,
// across x1 .. x2: the panel draws nothing outside its own width, so the
// rest of the band, all clear, need not be copied.
void show_band(eng::Renderer& r, int surface, double x1, double x2, double y1, double height);
void free_surface(eng::Renderer* r, int& surface);

// A name as shown: its first "Guest_" removed, cut to 20 characters.
std::string shown_name(std::string_view name);

}  // namespace game::panels
