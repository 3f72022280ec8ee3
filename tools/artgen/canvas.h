// artgen's drawing core: a floating-point RGBA canvas that fills signed-
// distance shapes with antialiased edges.
//
// Sections: colours; points and transforms; shapes (signed distance: below
// 0 inside, in local units); paints; the canvas; image files.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace artgen {

// Colours --------------------------------------------------------------------

struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;  // straight (not premultiplied), 0..1
};

inline Rgba hex(uint32_t rgb, float a = 1) {
  return {((rgb >> 16) & 255) / 255.f, ((rgb >> 8) & 255) / 255.f, (rgb & 255) / 255.f, a};
}
inline Rgba mix(Rgba x, Rgba y, float t) {
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
          x.a + (y.a - x.a) * t};
}
inline Rgba lighter(Rgba c, float t) { return mix(c, {1, 1, 1, c.a}, t); }
inline Rgba darker(Rgba c, float t) { return mix(c, {0, 0, 0, c.a}, t); }
inline Rgba with_alpha(Rgba c, float a) { return {c.r, c.g, c.b, a}; }

// Points and transforms ------------------------------------------------------

struct Vec {
  float x = 0, y = 0;
};
inline Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
inline Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
inline Vec operator*(Vec a, float s) { return {a.x * s, a.y * s}; }
inline float dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
inline float length(Vec a) { return std::sqrt(dot(a, a)); }
inline Vec rotate(Vec p, float degrees) {
  float r = degrees * 3.14159265f / 180.f, c = std::cos(r), s = std::sin(r);
  return {p.x * c - p.y * s, p.x * s + p.y * c};
}

// Maps local drawing coordinates to canvas pixels: scale, then rotate
// (degrees, clockwise on screen since y grows downward), then move.
struct Xform {
  Vec origin;
  float scale = 1;
  float degrees = 0;
  bool flip = false;  // mirror horizontally before rotating

  Vec to_local(Vec canvas) const {
    Vec p = rotate(canvas - origin, -degrees) * (1 / scale);
    if (flip) p.x = -p.x;
    return p;
  }
  Xform then(Vec offset, float s = 1, float deg = 0) const {
    Xform x = *this;
    Vec o = offset * scale;
    if (flip) o.x = -o.x;
    x.origin = origin + rotate(o, degrees);
    x.scale *= s;
    x.degrees += flip ? -deg : deg;
    return x;
  }
};

// Shapes ---------------------------------------------------------------------

using Sdf = std::function<float(Vec)>;

Sdf circle(Vec c, float r);
Sdf ellipse(Vec c, float rx, float ry);
// A box with rounded corners: centre, half size, corner radius.
Sdf rbox(Vec c, Vec half, float radius);
Sdf capsule(Vec a, Vec b, float r);
// A closed polygon (any winding), exact distance.
Sdf polygon(std::vector<Vec> points);
Sdf star(Vec c, float outer, float inner, int points, float degrees = -90);
Sdf unite(Sdf a, Sdf b);
Sdf unite(std::vector<Sdf> all);
Sdf intersect(Sdf a, Sdf b);
Sdf subtract(Sdf a, Sdf b);
Sdf grow(Sdf a, float by);       // rounds outward (negative: inward)
Sdf ring(Sdf a, float width);    // the band of the given width on the edge
Sdf moved(Sdf a, Vec by);
Sdf turned(Sdf a, Vec centre, float degrees);

// Paints ---------------------------------------------------------------------

using Paint = std::function<Rgba(Vec)>;

Paint solid(Rgba c);
Paint linear(Vec a, Vec b, Rgba ca, Rgba cb);
Paint radial(Vec c, float r, Rgba inner, Rgba outer);

// Canvas ---------------------------------------------------------------------

class Canvas {
 public:
  Canvas(int w, int h) : w_(w), h_(h), px_(size_t(w) * h, Rgba{0, 0, 0, 0}) {}
  int width() const { return w_; }
  int height() const { return h_; }

  // Fills a shape given in local coordinates of `xf`. Edges get one canvas
  // pixel of coverage ramp, which is what makes them smooth.
  void fill(const Xform& xf, const Sdf& shape, const Paint& paint, float opacity = 1);
  void fill(const Xform& xf, const Sdf& shape, Rgba c, float opacity = 1) {
    fill(xf, shape, solid(c), opacity);
  }
  // Only what lies inside `clip` is painted until it is cleared.
  void set_clip(const Xform& xf, Sdf clip) { clip_xf_ = xf, clip_ = std::move(clip); }
  void clear_clip() { clip_ = nullptr; }
  // Fills touch only canvas pixels inside [lo, hi) until unlimited: big
  // pictures would otherwise test every pixel for every small shape.
  void limit(Vec lo, Vec hi) { lo_ = lo, hi_ = hi; }
  void unlimit() { lo_ = {0, 0}, hi_ = {1e9f, 1e9f}; }

  Rgba at(int x, int y) const { return px_[size_t(y) * w_ + x]; }
  void put(int x, int y, Rgba c) { px_[size_t(y) * w_ + x] = c; }
  void blend(int x, int y, Rgba c, float coverage);
  // Copies another canvas in at (x, y), blending over what is there.
  void draw(const Canvas& src, int x, int y);
  // Multiplies every pixel's colour by `tint` (alpha kept).
  void tint(Rgba tint);

 private:
  int w_, h_;
  std::vector<Rgba> px_;  // straight alpha
  Sdf clip_;
  Xform clip_xf_;
  Vec lo_{0, 0}, hi_{1e9f, 1e9f};
};

// Image files ----------------------------------------------------------------

// Writes 8-bit RGBA PNG; false (with `error`) on failure.
bool write_png(const std::string& path, const Canvas& c, std::string* error);

}  // namespace artgen
