// Views: following an instance inside its borders at a bounded speed, and
// turning screen-layer positions into room positions.
#include <algorithm>
#include <cmath>

#include "engine/runtime/runtime.h"

namespace eng {

namespace {

// How far the view edge at `pos` (length `size`) must move so that `target`
// keeps `border` from both edges, limited to `max_speed` (-1 or any negative:
// no limit). A border wider than half the view centres the target.
double follow_axis(double pos, double size, double target, double border, double max_speed) {
  border = std::min(border, size / 2);
  double want = pos;
  if (target - pos < border) want = target - border;
  else if (pos + size - target < border) want = target + border - size;
  double d = want - pos;
  if (max_speed >= 0) d = std::clamp(d, -max_speed, max_speed);
  return pos + d;
}

}  // namespace

void Runtime::follow_views() {
  // Hidden views follow too, so a view shown again is already in place.
  for (View& v : views_) {
    const Instance* t = find(v.follow);
    if (!t) continue;
    v.x = follow_axis(v.x, v.width, t->x, v.hborder, v.hspeed);
    v.y = follow_axis(v.y, v.height, t->y, v.vborder, v.vspeed);
    // A following view never shows beyond the room's edges.
    if (room_width_ >= v.width) v.x = std::clamp(v.x, 0.0, static_cast<double>(room_width_ - v.width));
    if (room_height_ >= v.height) v.y = std::clamp(v.y, 0.0, static_cast<double>(room_height_ - v.height));
  }
}

void Runtime::screen_to_room(double sx, double sy, double& rx, double& ry) const {
  // Screen layer -> application surface.
  const double px = screen_width() > 0 ? sx * surface_w_ / screen_width() : sx;
  const double py = screen_height() > 0 ? sy * surface_h_ / screen_height() : sy;
  rx = px;
  ry = py;
  if (!views_enabled) return;
  const View* use = nullptr;
  for (const View& v : views_) {
    if (!v.visible) continue;
    if (!use) use = &v;  // none holds the point: the first visible one
    if (px >= v.port_x && px < v.port_x + v.port_width && py >= v.port_y && py < v.port_y + v.port_height) {
      use = &v;
      break;
    }
  }
  if (!use || use->port_width <= 0 || use->port_height <= 0) return;
  rx = use->x + (px - use->port_x) * use->width / use->port_width;
  ry = use->y + (py - use->port_y) * use->height / use->port_height;
}

double Runtime::pointer_room_x(int device) const {
  double rx, ry;
  screen_to_room(input_.pointer(device).x, input_.pointer(device).y, rx, ry);
  return rx;
}

double Runtime::pointer_room_y(int device) const {
  double rx, ry;
  screen_to_room(input_.pointer(device).x, input_.pointer(device).y, rx, ry);
  return ry;
}

}  // namespace eng
