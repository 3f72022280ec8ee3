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
  for (View& v : views_.list) {
    const Instance* t = find(v.follow);
    if (!t) continue;
    v.x = follow_axis(v.x, v.width, t->x, v.hborder, v.hspeed);
    v.y = follow_axis(v.y, v.height, t->y, v.vborder, v.vspeed);
    // A following view never shows beyond the room's edges.
    if (rooms_.width >= v.width) v.x = std::clamp(v.x, 0.0, static_cast<double>(rooms_.width - v.width));
    if (rooms_.height >= v.height) v.y = std::clamp(v.y, 0.0, static_cast<double>(rooms_.height - v.height));
  }
}

void Runtime::screen_to_room(double sx, double sy, double& rx, double& ry) const {
  // Screen layer -> application surface.
  const double px = screen_width() > 0 ? sx * views_.surface_w / screen_width() : sx;
  const double py = screen_height() > 0 ? sy * views_.surface_h / screen_height() : sy;
  rx = px;
  ry = py;
  if (!views_enabled) return;
  // The view drawn last lies on top, so it answers for the points under it;
  // a point under no port goes through the first visible view.
  const View* use = nullptr;
  for (int i = view_count - 1; i >= 0; --i) {
    const View& v = views_.list[static_cast<size_t>(i)];
    if (!v.visible) continue;
    if (px >= v.port_x && px < v.port_x + v.port_width && py >= v.port_y && py < v.port_y + v.port_height) {
      use = &v;
      break;
    }
  }
  for (int i = 0; i < view_count && !use; ++i)
    if (views_.list[static_cast<size_t>(i)].visible) use = &views_.list[static_cast<size_t>(i)];
  if (!use || use->port_width <= 0 || use->port_height <= 0) return;
  rx = use->x + (px - use->port_x) * use->width / use->port_width;
  ry = use->y + (py - use->port_y) * use->height / use->port_height;
}

void Runtime::room_to_screen(int index, double rx, double ry, double& sx, double& sy) const {
  double px = rx, py = ry;  // on the surface
  if (views_enabled && index >= 0 && index < view_count) {
    const View& v = views_.list[static_cast<size_t>(index)];
    if (v.width > 0 && v.height > 0) {
      px = v.port_x + (rx - v.x) * v.port_width / v.width;
      py = v.port_y + (ry - v.y) * v.port_height / v.height;
    }
  }
  sx = views_.surface_w > 0 ? px * screen_width() / views_.surface_w : px;
  sy = views_.surface_h > 0 ? py * screen_height() / views_.surface_h : py;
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
