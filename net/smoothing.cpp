// The update and smoothing steps over one record's smoothing state.
//
//   geometry               points, distance, direction, a step of a length
//   start_at               the start values of a sync record
//   XServer_updatecoords   jump, catch-up speed, the new tick
//   methods                one function per smoothing method, in a table
//   XServer_updateposition the method, then the shown values
#include <cmath>
#include <numbers>

#include "net/smoothing.h"

namespace net {

namespace {

// -- Geometry ------------------------------------------------------------------
// Degrees counter-clockwise with y growing downward.

struct Point {
  double x = 0, y = 0;
};
Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator*(Point a, double k) { return {a.x * k, a.y * k}; }
Point operator*(double k, Point a) { return a * k; }

constexpr double radians_per_degree = std::numbers::pi / 180;

double distance(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

double direction(Point from, Point to) {
  double d = std::atan2(-(to.y - from.y), to.x - from.x) / radians_per_degree;
  return d < 0 ? d + 360 : d;
}

Point step(double length, double direction_degrees) {
  const double a = direction_degrees * radians_per_degree;
  return {length * std::cos(a), -length * std::sin(a)};
}

// The signed smallest difference a - b, in -180..180.
double angle_difference(double a, double b) {
  double d = std::fmod(a - b, 360.0);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

double now_ms(int64_t now_us) { return static_cast<double>(now_us) / 1000; }

}  // namespace

void Smoothing::start_at(const wire::Pos4D& p) {
  *this = Smoothing{};
  target = shown = p;
  last_xto = last_x = p.x;
  last_yto = last_y = p.y;
  last_speed = p.speed;
  last_direction = p.direction;
}

// -- The update step ------------------------------------------------------------

void XServer_updatecoords(Smoothing& s, int64_t now_us, double tick_length_us) {
  const Point S{s.shown.x, s.shown.y}, T{s.target.x, s.target.y}, P{s.last_xto, s.last_yto};
  const double v = s.target.speed, d = s.target.direction;
  // More than 100 px away shows at once; the rest works from S as it was.
  if ((T.x - S.x) * (T.x - S.x) + (T.y - S.y) * (T.y - S.y) > 10000) s.shown = s.target;
  double w = 0;
  Point L = S;
  if (s.delay > 0) {
    const double D = distance(S, T), A = distance(P, T);
    const double progress = std::abs(D - A) > 1 && A > 1 ? 1 - D / A : 1;
    if (progress > 0) w = 0;
    else if (std::abs(v) <= 0.1 || D / v > 30) w = s.speed_correction;
    else w = -progress * v;
    if (std::abs(w) >= 2 * std::abs(v)) {
      w = 0;
      L = T;
    }
  }
  if (std::abs(v) > 0.01) s.last_speed = v;
  s.tickstart = now_ms(now_us);
  s.tickend = (static_cast<double>(now_us) + tick_length_us) / 1000;
  s.delay = 0;
  s.last_x = L.x;
  s.last_y = L.y;
  s.speed_up = w;
  s.smooth_speed = distance(L, T) / (tick_length_us / 1000);
  // A plain difference, no wrap at 360: 350 to 10 counts as sharp.
  s.sharp_turn = std::abs(s.last_direction - d) > 90;
  s.last_direction = d;
}

// -- The methods --------------------------------------------------------------------

namespace {

// What one method sees: the shown position at the start of the step, the
// target, the tick's start point, the tick fraction (the method's fixed
// value when the tick has no span) and the tick length in ms.
struct StepInput {
  const Smoothing& s;
  Point S, T, L;
  double span_t;  // NaN when the tick has no span
  double tick_ms;
  double t(double fixed) const { return std::isnan(span_t) ? fixed : span_t; }
  Point I(double t) const { return L * (1 - t) + T * t; }
};

Point linear(const StepInput& in) {
  const double t = in.t(2);
  return t <= 1 ? in.I(t) : in.T;
}

Point near_blend(const StepInput& in) {
  const double dist = distance(in.S, in.T);
  return dist > 2 && dist < 64 ? 0.35 * in.T + 0.65 * in.S : in.T;
}

Point snap(const StepInput& in) { return in.T; }

Point trail(const StepInput& in) {
  const double t = std::min(1.0, in.t(1));
  return 0.35 * in.T + 0.65 * (in.L * (1 - t) + in.S * t);
}

Point frozen(const StepInput& in) { return in.S; }

Point adaptive(const StepInput& in) {
  const double t = in.t(1);  // not capped
  if (t > 1 && t < 1.5) return in.S;
  if (in.s.sharp_turn) return 0.35 * in.S + 0.65 * in.I(t);
  if (in.s.smooth_speed > 0.15) return 0.35 * in.T + 0.65 * in.S;
  return 0.5 * in.S + 0.5 * in.I(t);
}

// E is "#smoothSpeed" (px per ms) times one tick in ms.
Point extrapolate(const StepInput& in) {
  const double t = in.t(2);
  if (t <= 1) return 0.2 * in.S + 0.8 * in.I(t);
  return 0.2 * in.S + 0.8 * (in.T + step(in.s.smooth_speed * in.tick_ms, in.s.target.direction));
}

// E is "#smoothSpeed" times t ticks in ms.
Point predict(const StepInput& in) {
  const double t = in.t(2);
  Point U = in.T;
  if (t < 1.1) {
    const Point Q = (in.L + step(in.s.smooth_speed * in.tick_ms * t, in.s.target.direction)) * (1 - 0.3 * t) +
                    in.T * (0.3 * t);
    U = 0.35 * in.S + 0.65 * Q;
  }
  return 0.6 * U + 0.4 * in.S;
}

Point half_linear(const StepInput& in) { return 0.5 * in.S + 0.5 * in.I(std::min(1.0, in.t(1))); }

Point dead_reckoning(const StepInput& in) {
  const double v = in.s.target.speed;
  if (std::abs(v) <= 0.1) return 0.6 * in.S + 0.4 * in.T;
  const Point ahead = in.T + step(in.s.delay * (v + in.s.speed_correction), in.s.target.direction);
  return 0.6 * in.S + 0.4 * ahead;
}

Point chase(const StepInput& in) {
  const Smoothing& s = in.s;
  const double v = s.target.speed, u = s.last_speed;
  if (std::abs(v) <= 0.1 || s.delay > 15) {
    if (distance(in.S, in.T) > u && u >= 0.01) return in.S + step(u, direction(in.L, in.T));
    return in.T;
  }
  double a = distance(in.L, in.T) < 10 ? s.target.direction : direction(in.L, in.T);
  const double b = direction(in.S, in.T);
  double w = s.speed_up;
  // A turn away from the target: a weaker catch-up for this step only.
  if (std::abs(angle_difference(a, b)) > 30) {
    w *= 0.9;
    a = s.target.direction;
  }
  const Point moved = in.S + step(v + w, a);
  return 0.99 * moved + 0.01 * in.T;
}

using Method = Point (*)(const StepInput&);
constexpr Method methods[] = {linear, near_blend,  snap,        trail,          frozen, adaptive,
                              extrapolate, predict, half_linear, dead_reckoning, chase};

}  // namespace

// -- The smoothing step ----------------------------------------------------------------

void XServer_updateposition(Smoothing& s, int method, int64_t now_us, double tick_length_us) {
  const double span = s.tickend - s.tickstart;
  const StepInput in{s,
                     {s.shown.x, s.shown.y},
                     {s.target.x, s.target.y},
                     {s.last_x, s.last_y},
                     span > 0 ? (now_ms(now_us) - s.tickstart) / span : std::nan(""),
                     tick_length_us / 1000};
  Point S = in.S;
  if (method >= 0 && method < static_cast<int>(std::size(methods))) S = methods[method](in);
  s.delay += 1;
  s.shown.x = S.x;
  s.shown.y = S.y;
  // Shown speed 0: a mirrored instance does not move by itself.
  s.shown.speed = 0;
  s.shown.direction = s.target.direction;
}

}  // namespace net
