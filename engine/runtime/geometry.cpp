// Angles and distances in room coordinates: degrees counter-clockwise with y
// growing downward, so the sign of every y term is flipped against the usual
// mathematical convention.
#include <cmath>
#include <numbers>

#include "engine/runtime/runtime.h"

namespace eng {

namespace {
constexpr double deg_per_rad = 180.0 / std::numbers::pi;
}

double wrap_angle(double deg) {
  double d = std::fmod(deg, 360.0);
  if (d < 0) d += 360.0;
  return d >= 360.0 ? 0.0 : d;  // fmod of a tiny negative can round to 360
}

double point_distance(double x1, double y1, double x2, double y2) {
  return std::hypot(x2 - x1, y2 - y1);
}

double point_direction(double x1, double y1, double x2, double y2) {
  if (x1 == x2 && y1 == y2) return 0;
  return wrap_angle(std::atan2(-(y2 - y1), x2 - x1) * deg_per_rad);
}

double lengthdir_x(double len, double dir) { return len * std::cos(dir / deg_per_rad); }
double lengthdir_y(double len, double dir) { return -len * std::sin(dir / deg_per_rad); }

double angle_difference(double to, double from) {
  double d = wrap_angle(to - from);
  return d > 180.0 ? d - 360.0 : d;
}

}  // namespace eng
