// artgen's drawing core.
//
// Sections: shapes; paints; canvas filling and compositing; PNG files.
#include "tools/artgen/canvas.h"

#include "engine/gfx/gfx.h"


namespace artgen {

// Shapes ---------------------------------------------------------------------

Sdf circle(Vec c, float r) {
  return [=](Vec p) { return length(p - c) - r; };
}

Sdf ellipse(Vec c, float rx, float ry) {
  // Scaled circle: exact on the axes, close enough elsewhere for edges of
  // one pixel.
  float k = std::min(rx, ry);
  return [=](Vec p) {
    Vec q{(p.x - c.x) / rx, (p.y - c.y) / ry};
    // Multiplying by the smaller radius turns the unit-circle result back into local units: with
    // radii 10 and 5, a point 7 below the centre gives (1.4 - 1) * 5 = 2, its true distance.
    return (length(q) - 1) * k;
  };
}

Sdf rbox(Vec c, Vec half, float radius) {
  radius = std::min({radius, half.x, half.y});
  return [=](Vec p) {
    Vec d{std::abs(p.x - c.x) - half.x + radius, std::abs(p.y - c.y) - half.y + radius};
    Vec o{std::max(d.x, 0.f), std::max(d.y, 0.f)};
    // Outside the box shrunk by `radius`, length(o) is the distance to it; inside, o is zero and
    // the min term supplies the negative depth. Taking off `radius` then moves the edge out and
    // rounds the corners.
    return length(o) + std::min(std::max(d.x, d.y), 0.f) - radius;
  };
}

Sdf capsule(Vec a, Vec b, float r) {
  return [=](Vec p) {
    Vec pa = p - a, ba = b - a;
    float len2 = dot(ba, ba);
    // Equal end points would divide by zero; h = 0 makes the capsule a circle round `a` instead.
    float h = len2 > 0 ? std::clamp(dot(pa, ba) / len2, 0.f, 1.f) : 0.f;
    return length(pa - ba * h) - r;
  };
}

Sdf polygon(std::vector<Vec> v) {
  return [v = std::move(v)](Vec p) {
    float d = dot(p - v[0], p - v[0]);
    float s = 1;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
      Vec e = v[j] - v[i], w = p - v[i];
      float len2 = dot(e, e);
      Vec b = w - e * (len2 > 0 ? std::clamp(dot(w, e) / len2, 0.f, 1.f) : 0.f);
      d = std::min(d, dot(b, b));
      // Even-odd test: an edge flips the sign when the row of p crosses it on one side of p. The
      // row test takes in one end of the edge and leaves out the other, so an outline running down
      // through a vertex flips it once, not twice.
      bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
      if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
  };
}

Sdf star(Vec c, float outer, float inner, int points, float degrees) {
  std::vector<Vec> v;
  for (int i = 0; i < points * 2; ++i) {
    float r = i % 2 ? inner : outer;
    v.push_back(c + rotate({r, 0}, degrees + 180.f * i / points));
  }
  return polygon(std::move(v));
}

Sdf unite(Sdf a, Sdf b) {
  return [=](Vec p) { return std::min(a(p), b(p)); };
}
Sdf unite(std::vector<Sdf> all) {
  return [all = std::move(all)](Vec p) {
    // With this large start value an empty list reads as outside everywhere and paints nothing.
    float d = 1e9f;
    for (const Sdf& s : all) d = std::min(d, s(p));
    return d;
  };
}
Sdf intersect(Sdf a, Sdf b) {
  return [=](Vec p) { return std::max(a(p), b(p)); };
}
Sdf subtract(Sdf a, Sdf b) {
  return [=](Vec p) { return std::max(a(p), -b(p)); };
}
Sdf grow(Sdf a, float by) {
  return [=](Vec p) { return a(p) - by; };
}
Sdf ring(Sdf a, float width) {
  return [=](Vec p) { return std::abs(a(p)) - width / 2; };
}
Sdf moved(Sdf a, Vec by) {
  return [=](Vec p) { return a(p - by); };
}
Sdf turned(Sdf a, Vec centre, float degrees) {
  return [=](Vec p) { return a(centre + rotate(p - centre, -degrees)); };
}

// Paints ---------------------------------------------------------------------

Paint solid(Rgba c) {
  return [=](Vec) { return c; };
}

Paint linear(Vec a, Vec b, Rgba ca, Rgba cb) {
  Vec ab = b - a;
  float len2 = std::max(dot(ab, ab), 1e-6f);
  return [=](Vec p) { return mix(ca, cb, std::clamp(dot(p - a, ab) / len2, 0.f, 1.f)); };
}

Paint radial(Vec c, float r, Rgba inner, Rgba outer) {
  return [=](Vec p) { return mix(inner, outer, std::clamp(length(p - c) / r, 0.f, 1.f)); };
}

// Canvas ---------------------------------------------------------------------

void Canvas::blend(int x, int y, Rgba c, float coverage) {
  float a = c.a * coverage;
  if (a <= 0) return;
  Rgba& d = px_[size_t(y) * w_ + x];
  float out_a = a + d.a * (1 - a);
  if (out_a <= 0) return;
  auto ch = [&](float s, float dst) { return (s * a + dst * d.a * (1 - a)) / out_a; };
  d = {ch(c.r, d.r), ch(c.g, d.g), ch(c.b, d.b), out_a};
}

void Canvas::fill(const Xform& xf, const Sdf& shape, const Paint& paint, float opacity) {
  const int x0 = std::max(0, int(lo_.x)), y0 = std::max(0, int(lo_.y));
  const int x1 = int(std::min<float>(w_, hi_.x)), y1 = int(std::min<float>(h_, hi_.y));
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      Vec centre{x + 0.5f, y + 0.5f};
      // The shape's distance is local, so it is scaled to pixels first: at scale 2 a point 0.1
      // units outside is 0.2 pixels out and gets coverage 0.3.
      Vec p = xf.to_local(centre);
      // Distance in canvas pixels: one pixel of ramp across the edge.
      float cover = std::clamp(0.5f - shape(p) * xf.scale, 0.f, 1.f);
      if (cover <= 0) continue;
      // The clip has its own transform, sampled at the same pixel centre, so it stays put while
      // fills use other transforms. Multiplying the two coverages softens the clip's edge too.
      if (clip_) {
        cover *= std::clamp(0.5f - clip_(clip_xf_.to_local(centre)) * clip_xf_.scale, 0.f, 1.f);
        if (cover <= 0) continue;
      }
      blend(x, y, paint(p), cover * opacity);
    }
  }
}

void Canvas::draw(const Canvas& src, int ox, int oy) {
  for (int y = 0; y < src.h_; ++y)
    for (int x = 0; x < src.w_; ++x) {
      int tx = ox + x, ty = oy + y;
      if (tx < 0 || ty < 0 || tx >= w_ || ty >= h_) continue;
      blend(tx, ty, src.at(x, y), 1);
    }
}

void Canvas::tint(Rgba t) {
  for (Rgba& p : px_) p = {p.r * t.r, p.g * t.g, p.b * t.b, p.a};
}

// PNG files ------------------------------------------------------------------

// The engine's writer, so the game and its art go through one PNG encoder.
bool write_png(const std::string& path, const Canvas& c, std::string* error) {
  eng::Image img(c.width(), c.height());
  // Colours may leave 0..1, for instance after a tint above 1, so they are clamped before
  // rounding; 0.5 becomes 128.
  auto q = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.f, 1.f) * 255)); };
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      Rgba p = c.at(x, y);
      img.set(x, y, eng::make_pixel(eng::make_colour_rgb(q(p.r), q(p.g), q(p.b)), q(p.a)));
    }
  return eng::save_png(img, path, error);
}

}  // namespace artgen
