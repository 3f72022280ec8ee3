// The scroll box's step, once per frame: its surface, the thumb, scrolling
// by the bar, by dragging the content with momentum and by the wheel, and
// its visible children stepped and drawn into the surface.
//
//   surface    the visible band only (w x hh), made anew when the box resizes
//   motion     bar drag, content drag, glide; the wheel; press tracking
//   render     background, border and children, shifted up by the scroll
#include <algorithm>
#include <cmath>

#include "engine/gfx/gfx.h"
#include "engine/runtime/runtime.h"
#include "wintk/element.h"

namespace wintk {

namespace {

bool any_button(const eng::Input& in, bool (eng::Input::*test)(eng::MouseButton) const) {
  return (in.*test)(eng::MouseButton::left) || (in.*test)(eng::MouseButton::right) ||
         (in.*test)(eng::MouseButton::middle);
}

}  // namespace

bool Toolkit::scrollbox_step(int id, double px, double py, double alpha) {
  const eng::Input& in = runtime_.input();
  auto n = [&](int s) { return num(id, s); };
  const double x1 = n(slot::x1), y1 = n(slot::y1), x2 = n(slot::x2), y2 = n(slot::y2);
  const double hh = std::fabs(y2 - y1), ih = n(slot::content_h), w = std::fabs(x2 - x1 - 10);
  // The surface holds the band the box shows, never the whole content: one
  // child of height "max" would otherwise ask for 65,535 rows.
  const int before = store_[id].surface;
  const int surface = ih > 0 ? scrollbox_surface(id, whole32(std::round(w)), whole32(std::round(hh)))
                             : scrollbox_surface(id, 0, 0);
  if (surface != -1 && surface != before) set_slot(id, slot::content_changed, 1);
  if (surface == -1) return false;

  const double thumb = ih < hh ? hh : std::min(hh, std::max(16.0, hh / std::max(1.0, ih) * hh));
  set_slot(id, slot::scrollbar_height, thumb);
  const bool inside = x1 <= px && px <= x2 && y1 <= py && py <= y2;
  // Short content never moves, so its children are at rest too.
  bool rest = true;
  double scroll = n(slot::scroll);
  if (ih >= hh) {
    rest = false;
    double momentum = n(slot::momentum);
    if (truthy(slot(id, slot::drag_scroll))) {
      const double target = hh == thumb ? 0 : (py - y1 - thumb / 2) / (hh - thumb) * (ih - hh);
      scroll = scroll * 0.5 + target * 0.5;
      if (!any_button(in, &eng::Input::mouse_held)) set_slot(id, slot::drag_scroll, 0);
    } else if (truthy(slot(id, slot::drag_canvas))) {
      const double move = py - n(slot::drag_y);
      scroll -= move;
      set_slot(id, slot::momentum, move);
      set_slot(id, slot::drag_y, py);
    } else if (std::fabs(momentum) > 0.01) {
      scroll -= momentum;
      momentum = scroll < 0 || scroll > ih - hh ? 0 : momentum * 0.9;
      set_slot(id, slot::momentum, momentum);
    } else {
      rest = true;
    }
    if (truthy(slot(id, slot::mouse_hover))) {
      if (in.wheel_up()) set_slot(id, slot::momentum, 24);
      else if (in.wheel_down()) set_slot(id, slot::momentum, -24);
    }
    if (inside && px >= x2 - 10 && any_button(in, &eng::Input::mouse_pressed)) set_slot(id, slot::drag_scroll, 1);
    scroll = std::clamp(scroll, 0.0, ih - hh);
    const bool press = inside && in.mouse_pressed(eng::MouseButton::left);
    const bool hold = inside && in.mouse_held(eng::MouseButton::left);
    if (press) set_slot(id, slot::drag_y, py);
    else if (hold) {
      if (std::fabs(py - n(slot::drag_y)) > 4) set_slot(id, slot::drag_canvas, 1);
    } else {
      set_slot(id, slot::drag_canvas, 0);
    }
  } else {
    scroll = 0;
  }
  set_slot(id, slot::scroll, scroll);
  if ((x2 - x1 - 10) * hh <= 0) return false;
  return render_scrollbox(id, px - x1, py - y1 + scroll, alpha, rest);
}

bool Toolkit::render_scrollbox(int id, double cx, double cy, double alpha, bool rest) {
  eng::Renderer& r = renderer_;
  const int surface = store_[id].surface;
  const auto& s = store_[id].slots;
  const double scroll = s[slot::scroll].num(), ih = s[slot::content_h].num();
  const double sw = r.surface_width(surface), hh = r.surface_height(surface);
  bool relayout = false;
  r.surface_set_target(surface);
  const eng::BlendState blend = r.blend();
  // Everything drawn here is in content coordinates, shifted up by the scroll.
  r.set_transform(eng::Transform::translate(0, -scroll));
  if (alpha > 0.01) {
    r.clear(eng::c_black, 0);
    if (double bg = s[slot::background_alpha].num() * alpha; bg > 0) {
      r.set_alpha(bg);
      r.draw_rectangle_colour(0, 0, sw, ih, colour_of(s[slot::background_1]), colour_of(s[slot::background_2]),
                              colour_of(s[slot::background_3]), colour_of(s[slot::background_4]), false);
    }
    r.set_alpha(alpha);
    const double bs = std::min(s[slot::border_size].num(), double(max_layers));
    r.set_colour(colour_of(s[slot::border_color]));
    for (double i = 0; i < bs; ++i) r.draw_rectangle(i, i, sw - i, ih - i, true);
  }
  const std::vector<int> children = child_list(id);  // a child's step may change the tree
  for (int c : children) {
    if (!wle_live(c) || num(c, slot::y2) < scroll || num(c, slot::y1) > hh + scroll) continue;
    if (rest && step_walk(c, cx, cy, {0, scroll, sw, scroll + hh})) relayout = true;
    if (wle_live(c)) wle_draw(c, 1, 0);
  }
  r.set_blend(blend);
  r.surface_reset_target();
  return relayout;
}

}  // namespace wintk
