// Collisions: an instance's shape from its mask sprite, place tests, points,
// rectangles and lines against kinds, the wall spatial index upkeep and the
// collision events of a frame.
//
//   shapes       Shape (mask sprite placed in the room), bbox, covers
//   overlap      two shapes, pixel by pixel where either is precise
//   candidates   for_candidates: indexed kinds via the grid, others listed
//   queries      place_meeting, instance_place, point, rectangle, line
//   index        reindex, refresh_index
//   events       run_collisions
//
// Pixel rule: a shape covers room pixel (i, j) when the centre of that
// pixel, mapped back into the sprite, lands on a mask pixel (inside the
// bounding box for box masks). Every test below is built on that one rule,
// so a place test, a point test and a line test always agree.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/runtime/runtime.h"
#include "engine/runtime/spatial_index.h"

namespace eng {

// ----------------------------------------------------------------- shapes

namespace {

struct Shape {
  const SpriteFacts* f = nullptr;
  const Mask* mask = nullptr;  // precise only
  double x = 0, y = 0, xs = 1, ys = 1;
  double c = 1, s = 0;         // cos and sin of the angle
  bool rotated = false;
  Rect box;                    // room bounding box; empty = collides with nothing

  bool precise() const { return mask != nullptr; }
  bool axis_box() const { return !mask && !rotated; }

  // The room point mapped into sprite pixels (floored).
  bool covers(double px, double py) const {
    if (!f || box.empty()) return false;
    const double dx = px - x, dy = py - y;
    const double lx = (dx * c - dy * s) / xs;
    const double ly = (dx * s + dy * c) / ys;
    const double sx = std::floor(lx + f->xorigin), sy = std::floor(ly + f->yorigin);
    if (sx < f->bbox_left || sx > f->bbox_right || sy < f->bbox_top || sy > f->bbox_bottom) return false;
    return !mask || mask->test(static_cast<int>(sx), static_cast<int>(sy));
  }
};

Shape make_shape(const SpriteFacts* f, int frame_index, double x, double y, double xs, double ys,
                 double angle) {
  Shape sh;
  if (!f || f->mask_kind == MaskKind::empty || xs == 0 || ys == 0 || f->bbox_right < f->bbox_left ||
      f->bbox_bottom < f->bbox_top)
    return sh;
  sh.f = f;
  if (f->mask_kind == MaskKind::precise) {
    if (f->masks.empty()) return Shape{};  // a precise sprite without pixels
    const size_t n = f->masks.size();
    const size_t i = n == 1 ? 0 : static_cast<size_t>(((frame_index % static_cast<int>(n)) + static_cast<int>(n)) % static_cast<int>(n));
    sh.mask = &f->masks[i];
  }
  sh.x = x;
  sh.y = y;
  sh.xs = xs;
  sh.ys = ys;
  const double a = wrap_angle(angle);
  sh.rotated = a != 0;
  const double rad = a * std::numbers::pi / 180.0;
  sh.c = sh.rotated ? std::cos(rad) : 1;
  sh.s = sh.rotated ? std::sin(rad) : 0;
  // Corners of the local box, scaled, rotated counter-clockwise (y down).
  const double l = (f->bbox_left - f->xorigin) * xs, r = (f->bbox_right + 1 - f->xorigin) * xs;
  const double t = (f->bbox_top - f->yorigin) * ys, b = (f->bbox_bottom + 1 - f->yorigin) * ys;
  const double cx[4] = {l, r, r, l}, cy[4] = {t, t, b, b};
  Rect box{1e300, 1e300, -1e300, -1e300};
  for (int i = 0; i < 4; ++i) {
    const double rx = x + cx[i] * sh.c + cy[i] * sh.s;
    const double ry = y - cx[i] * sh.s + cy[i] * sh.c;
    box.left = std::min(box.left, rx);
    box.right = std::max(box.right, rx);
    box.top = std::min(box.top, ry);
    box.bottom = std::max(box.bottom, ry);
  }
  // A shape placed or scaled beyond any room collides with nothing rather
  // than sending the pixel walks below across an unbounded area.
  constexpr double far = 1 << 24;
  auto near = [&](double v) { return std::fabs(v) < far; };  // false for NaN
  if (!near(box.left) || !near(box.right) || !near(box.top) || !near(box.bottom)) return Shape{};
  sh.box = box;
  return sh;
}

int mask_sprite(const Instance& in) { return in.mask >= 0 ? in.mask : in.sprite; }

// The whole pixels whose centres lie in [lo, hi): first and one past last.
void centre_range(double lo, double hi, double& first, double& end) {
  first = std::ceil(lo - 0.5);
  end = std::ceil(hi - 0.5);
}

// Calls hit(px, py) on the centres of the whole pixels inside `area` until
// it answers true. Areas beyond a million pixels (only giant scaled shapes
// reach them) are sampled on a coarser grid so a test always ends quickly.
template <class Hit>
bool any_centre(const Rect& area, Hit&& hit) {
  double x0, x1, y0, y1;
  centre_range(area.left, area.right, x0, x1);
  centre_range(area.top, area.bottom, y0, y1);
  if (x0 >= x1 || y0 >= y1) return false;
  constexpr double max_samples = 1 << 20;
  const double stride = std::max(1.0, std::ceil(std::sqrt((x1 - x0) * (y1 - y0) / max_samples)));
  for (double py = y0; py < y1; py += stride)
    for (double px = x0; px < x1; px += stride)
      if (hit(px + 0.5, py + 0.5)) return true;
  return false;
}

Rect intersection(const Rect& a, const Rect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

bool shapes_overlap(const Shape& a, const Shape& b) {
  if (a.box.empty() || b.box.empty() || !a.box.overlaps(b.box)) return false;
  const Rect i = intersection(a.box, b.box);
  if (a.axis_box() && b.axis_box()) return any_centre(i, [](double, double) { return true; });
  return any_centre(i, [&](double px, double py) { return a.covers(px, py) && b.covers(px, py); });
}

bool shape_in_rect(const Shape& a, const Rect& r, bool precise) {
  if (a.box.empty() || !a.box.overlaps(r)) return false;
  if (!precise) return true;
  return any_centre(intersection(a.box, r), [&](double px, double py) { return a.covers(px, py); });
}

// Clips the segment to the box (Liang-Barsky); false when it misses.
bool clip_segment(const Rect& b, double& x1, double& y1, double& x2, double& y2) {
  double t0 = 0, t1 = 1;
  const double dx = x2 - x1, dy = y2 - y1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x1 - b.left, b.right - x1, y1 - b.top, b.bottom - y1};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
  }
  if (t0 > t1) return false;
  const double nx1 = x1 + t0 * dx, ny1 = y1 + t0 * dy;
  x2 = x1 + t1 * dx;
  y2 = y1 + t1 * dy;
  x1 = nx1;
  y1 = ny1;
  return true;
}

// Walks the room pixels the segment passes through (grid traversal) and
// asks whether the shape covers any of them. A segment crossing more than a
// million pixels (only inside giant scaled shapes) is sampled instead.
bool segment_covers(const Shape& sh, double x1, double y1, double x2, double y2) {
  double cx = std::floor(x1), cy = std::floor(y1);
  const double ex = std::floor(x2), ey = std::floor(y2);
  const double cells = std::fabs(ex - cx) + std::fabs(ey - cy) + 1;
  constexpr double max_steps = 1 << 20;
  if (cells > max_steps) {
    for (double i = 0; i <= max_steps; ++i) {
      const double t = i / max_steps;
      if (sh.covers(std::floor(x1 + t * (x2 - x1)) + 0.5, std::floor(y1 + t * (y2 - y1)) + 0.5)) return true;
    }
    return false;
  }
  const double dx = x2 - x1, dy = y2 - y1;
  const double step_x = dx > 0 ? 1 : -1, step_y = dy > 0 ? 1 : -1;
  const double inf = 1e300;
  double t_max_x = dx != 0 ? ((dx > 0 ? cx + 1 - x1 : x1 - cx) / std::fabs(dx)) : inf;
  double t_max_y = dy != 0 ? ((dy > 0 ? cy + 1 - y1 : y1 - cy) / std::fabs(dy)) : inf;
  const double t_dx = dx != 0 ? 1 / std::fabs(dx) : inf, t_dy = dy != 0 ? 1 / std::fabs(dy) : inf;
  for (double i = 0; i <= cells + 1; ++i) {
    if (sh.covers(cx + 0.5, cy + 0.5)) return true;
    if (cx == ex && cy == ey) break;
    if (t_max_x < t_max_y) { cx += step_x; t_max_x += t_dx; }
    else { cy += step_y; t_max_y += t_dy; }
  }
  return false;
}

}  // namespace

const SpriteFacts* Runtime::sprite_facts(int sprite) const {
  return sprites_ && sprite >= 0 ? sprites_->sprite(sprite) : nullptr;
}

namespace {
Shape shape_of(const Runtime& rt, const Instance& in, double x, double y) {
  const double frame = std::floor(in.frame);
  const int frame_index = std::fabs(frame) < 1e9 ? static_cast<int>(frame) : 0;  // also NaN
  return make_shape(rt.sprite_facts(mask_sprite(in)), frame_index, x, y, in.xscale, in.yscale, in.angle);
}
}  // namespace

Rect Runtime::bbox(const Instance& inst) const { return shape_of(*this, inst, inst.x, inst.y).box; }

bool Runtime::covers(const Instance& inst, double px, double py) const {
  return shape_of(*this, inst, inst.x, inst.y).covers(px, py);
}

bool Runtime::overlaps_at(const Instance& self, double x, double y, const Instance& o) const {
  return shapes_overlap(shape_of(*this, self, x, y), shape_of(*this, o, o.x, o.y));
}

bool Runtime::instances_overlap(const Instance& a, const Instance& b) const {
  return &a != &b && overlaps_at(a, a.x, a.y, b);
}

namespace {
bool segment_hits(const Shape& sh, double x1, double y1, double x2, double y2, bool precise) {
  if (sh.box.empty() || !clip_segment(sh.box, x1, y1, x2, y2)) return false;
  return !precise || segment_covers(sh, x1, y1, x2, y2);
}
}  // namespace

// ------------------------------------------------------------- candidates

// fn(Instance&, const Shape&) for every live, active member of the kind's
// family (but `except`) whose bounding box may touch `area`; each at most
// once, until fn answers true. The shape is handed on because every caller
// tests it next.
template <class Fn>
void Runtime::for_candidates(KindId kind_number, const Rect& area, const Instance* except, Fn&& fn) {
  auto usable = [&](const Instance* p) { return p->alive_ && p->active_ && p != except; };
  bool any_indexed = false, done = false;
  for (KindId k : family(kind_number)) {
    if (kind_indexed(k)) {
      any_indexed = true;
      continue;
    }
    for (Instance* p : info_of(k)->members) {
      if (!usable(p)) continue;
      const Shape sh = shape_of(*this, *p, p->x, p->y);
      if (sh.box.overlaps(area) && fn(*p, sh)) return;
    }
  }
  if (!any_indexed) return;
  table_.index->query(area, [&](Instance& p) {
    if (!done && usable(&p) && is_a(p.kind, kind_number)) done = fn(p, shape_of(*this, p, p.x, p.y));
  });
}

// ---------------------------------------------------------------- queries

bool Runtime::place_meeting(const Instance& self, double x, double y, KindId kind_number) {
  const Shape me = shape_of(*this, self, x, y);
  if (me.box.empty()) return false;
  bool hit = false;
  for_candidates(kind_number, me.box, &self, [&](Instance&, const Shape& sh) {
    hit = shapes_overlap(me, sh);
    return hit;  // one is enough
  });
  return hit;
}

namespace {
// Keeps the earliest-created of the instances offered to it.
struct Earliest {
  Instance* best = nullptr;
  void offer(Instance& in) {
    if (!best || in.serial() < best->serial()) best = &in;
  }
};
}  // namespace

Instance* Runtime::instance_place(const Instance& self, double x, double y, KindId kind_number) {
  const Shape me = shape_of(*this, self, x, y);
  if (me.box.empty()) return nullptr;
  Earliest e;
  for_candidates(kind_number, me.box, &self, [&](Instance& o, const Shape& sh) {
    if (shapes_overlap(me, sh)) e.offer(o);
    return false;
  });
  return e.best;
}

Instance* Runtime::collision_point(double x, double y, KindId kind_number, bool precise,
                                   const Instance* except) {
  const Rect area{x, y, std::nextafter(x, 1e300), std::nextafter(y, 1e300)};
  Earliest e;
  for_candidates(kind_number, area, except, [&](Instance& o, const Shape& sh) {
    const bool inside = x >= sh.box.left && x < sh.box.right && y >= sh.box.top && y < sh.box.bottom;
    if (inside && (!precise || sh.covers(x, y))) e.offer(o);
    return false;
  });
  return e.best;
}

Instance* Runtime::collision_rectangle(double x1, double y1, double x2, double y2, KindId kind_number,
                                       bool precise, const Instance* except) {
  const Rect area{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  Earliest e;
  for_candidates(kind_number, area, except, [&](Instance& o, const Shape& sh) {
    if (shape_in_rect(sh, area, precise)) e.offer(o);
    return false;
  });
  return e.best;
}

Instance* Runtime::collision_line(double x1, double y1, double x2, double y2, KindId kind_number,
                                  bool precise, const Instance* except) {
  // The area must not be empty for a vertical or horizontal line.
  const Rect area{std::min(x1, x2), std::min(y1, y2), std::nextafter(std::max(x1, x2), 1e300),
                  std::nextafter(std::max(y1, y2), 1e300)};
  Earliest e;
  for_candidates(kind_number, area, except, [&](Instance& o, const Shape& sh) {
    if (segment_hits(sh, x1, y1, x2, y2, precise)) e.offer(o);
    return false;
  });
  return e.best;
}

// ------------------------------------------------------------------ index

void Runtime::reindex(Instance& inst) {
  if (!inst.alive_ || !kind_indexed(inst.kind)) return;
  inst.indexed_as_ = {inst.x, inst.y, inst.xscale, inst.yscale, inst.angle, inst.sprite, inst.mask};
  table_.index->place(inst, bbox(inst));
}

void Runtime::refresh_index() {
  for (auto& p : table_.all) {
    p->xprevious = p->x;
    p->yprevious = p->y;
  }
  for (Instance* p : table_.indexed) {
    if (!p->alive_) continue;
    const Instance::IndexKey now{p->x, p->y, p->xscale, p->yscale, p->angle, p->sprite, p->mask};
    if (!(now == p->indexed_as_)) reindex(*p);
  }
}

// ----------------------------------------------------------------- events

void Runtime::run_collisions() {
  std::vector<Instance*> hits;
  for (Instance* ap : handled(EventType::collision)) {
    Instance& a = *ap;
    const auto keys = resolve(*info_of(a.kind)).collisions;  // a copy: handlers may add more
    for (const auto& [other_kind, level] : keys) {
      if (!a.alive_ || !a.active_) break;
      const Shape me = shape_of(*this, a, a.x, a.y);
      if (me.box.empty()) break;
      // An earlier handler may have removed this one.
      const auto& hs = info_of(level)->kind.handlers;
      auto it = hs.find({EventType::collision, other_kind});
      if (it == hs.end() || !it->second) continue;
      hits.clear();
      for_candidates(other_kind, me.box, &a, [&](Instance& o, const Shape& sh) {
        if (shapes_overlap(me, sh)) hits.push_back(&o);
        return false;
      });
      std::sort(hits.begin(), hits.end(), [](const Instance* p, const Instance* q) { return p->serial() < q->serial(); });
      for (size_t i = 0; i < hits.size(); ++i) {
        Instance* o = hits[i];
        if (!a.alive_ || !a.active_) break;
        if (!o->alive_ || !o->active_) continue;
        // An earlier response (a push back) may already have parted them.
        if (i > 0 && !instances_overlap(a, *o)) continue;
        other_ = o;
        invoke(a, {EventType::collision, other_kind}, level, it->second);
        other_ = nullptr;
      }
    }
  }
  compact();
}

}  // namespace eng
