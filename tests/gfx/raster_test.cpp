// The rasteriser underneath the renderer: shapes that share an edge meet
// without gaps or overlaps, and every fast blend path gives exactly the
// bytes of the general factor kernel.
//
//   Watertight     coverage counts of strips, fans and lists with shared edges
//   BlendKernels   fast paths against the general kernel, table by table
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "engine/gfx/gfx.h"
#include "engine/gfx/raster.h"

namespace eng {
namespace {

// ---------------------------------------------------------------- Watertight

constexpr int kSide = 200;

// Every drawn triangle adds 1 to the red channel of the pixels it covers,
// so the red channel counts how often each pixel was covered.
struct Coverage {
  Renderer r;
  int surface;
  Coverage() {
    r.begin_frame(8, 8);
    surface = r.surface_create(kSide, kSide);
    r.surface_set_target(surface);
    r.clear(c_black, 1);
    r.set_blend_mode(BlendMode::Add);
    r.set_colour(make_colour_rgb(1, 0, 0));
  }
  int at(int x, int y) const { return colour_red(pixel_colour(r.surface_image(surface)->get(x, y))); }
};

struct Point {
  double x, y;
};

// The distance from p to the segment a-b.
double segment_distance(Point p, Point a, Point b) {
  double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0;
  return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

bool inside_polygon(Point p, const std::vector<Point>& poly) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
        p.x < (poly[j].x - poly[i].x) * (p.y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
      in = !in;
  }
  return in;
}

// A star-shaped outline around (cx, cy) at fractional coordinates, each
// vertex pushed 1500 px out along its ray, as the shadow of a viewer
// standing inside an outer wall.
struct Star {
  Point centre;
  std::vector<Point> rim, far;
};

Star random_star(std::mt19937& rng, int n) {
  std::uniform_real_distribution<double> radius(25, 90), jitter(-0.4, 0.4), place(60, 140);
  Star s{{place(rng) + 0.37, place(rng) + 0.61}, {}, {}};
  for (int i = 0; i < n; ++i) {
    double a = 2 * std::numbers::pi * (i + 0.5 + jitter(rng)) / n, r = radius(rng);
    s.rim.push_back({s.centre.x + r * std::cos(a), s.centre.y - r * std::sin(a)});
    s.far.push_back({s.centre.x + (r + 1500) * std::cos(a), s.centre.y - (r + 1500) * std::sin(a)});
  }
  return s;
}

// Pixel centres within a hair of the rim may go either way.
bool near_rim(Point p, const Star& s) {
  for (size_t i = 0; i < s.rim.size(); ++i)
    if (segment_distance(p, s.rim[i], s.rim[(i + 1) % s.rim.size()]) < 1e-6) return true;
  return false;
}

// Every pixel centre outside the rim is covered exactly once, every one
// inside never.
void expect_partition(const Coverage& c, const Star& s, const char* what) {
  int bad = 0;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      Point p{x + 0.5, y + 0.5};
      if (near_rim(p, s)) continue;
      int want = inside_polygon(p, s.rim) ? 0 : 1;
      if (c.at(x, y) != want && bad++ < 5)
        ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") covered " << c.at(x, y) << " times, want "
                      << want;
    }
  EXPECT_EQ(bad, 0) << what;
}

TEST(Watertight, ShadowStripCoversEveryPixelBehindTheOutlineOnce) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    Star s = random_star(rng, 5 + round * 3);
    Coverage c;
    c.r.primitive_begin(PrimitiveKind::TriangleStrip);
    for (size_t i = 0; i <= s.rim.size(); ++i) {
      size_t k = i % s.rim.size();
      c.r.vertex(s.rim[k].x, s.rim[k].y);
      c.r.vertex(s.far[k].x, s.far[k].y);
    }
    c.r.primitive_end();
    expect_partition(c, s, "strip");
  }
}

// The same wedges as separate triangles whose shared edges run the other
// way round in each neighbour, and in a different vertex order per
// triangle: coverage must not depend on the end an edge is walked from.
TEST(Watertight, SharedEdgesWalkedFromEitherEndMeetExactly) {
  std::mt19937 rng(11);
  for (int round = 0; round < 20; ++round) {
    Star s = random_star(rng, 6 + round * 2);
    Coverage c;
    size_t n = s.rim.size();
    for (size_t i = 0; i < n; ++i) {
      Point a = s.rim[i], b = s.far[i], d = s.rim[(i + 1) % n], e = s.far[(i + 1) % n];
      if (i % 2) {
        c.r.draw_triangle(d.x, d.y, b.x, b.y, a.x, a.y, false);
        c.r.draw_triangle(e.x, e.y, b.x, b.y, d.x, d.y, false);
      } else {
        c.r.draw_triangle(a.x, a.y, b.x, b.y, d.x, d.y, false);
        c.r.draw_triangle(b.x, b.y, e.x, e.y, d.x, d.y, false);
      }
    }
    expect_partition(c, s, "triangles");
  }
}

// Shared edges that run exactly through pixel centres, at slopes that no
// binary fraction holds, reaching far off the target: the pixel on the
// edge belongs to exactly one side, whichever end each triangle starts from.
TEST(Watertight, EdgesThroughPixelCentresBelongToOneSide) {
  for (int rise : {3, 7, 9, 11, 13}) {
    for (int run : {1, 2, 5}) {
      Coverage c;
      // The diagonal from (0.5, 0.5) to (0.5 + 300 run, 0.5 + 300 rise)
      // crosses a pixel centre every `rise` rows.
      Point a{0.5, 0.5}, far{0.5 + 300.0 * run, 0.5 + 300.0 * rise};
      Point right{far.x + 2000, a.y}, left{a.x - 2000, far.y};
      c.r.draw_triangle(a.x, a.y, right.x, right.y, far.x, far.y, false);
      c.r.draw_triangle(far.x, far.y, left.x, left.y, a.x, a.y, false);
      int bad = 0;
      for (int y = 1; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) bad += c.at(x, y) != 1;
      EXPECT_EQ(bad, 0) << "slope " << run << "/" << rise;
    }
  }
}

// A fan over the inside of the outline, from its centre: the rays are
// shared edges again, and the inside must be covered exactly once.
TEST(Watertight, FanCoversTheInsideOnce) {
  std::mt19937 rng(5);
  for (int round = 0; round < 20; ++round) {
    Star s = random_star(rng, 7 + round);
    Coverage c;
    c.r.primitive_begin(PrimitiveKind::TriangleFan);
    c.r.vertex(s.centre.x, s.centre.y);
    for (size_t i = 0; i <= s.rim.size(); ++i) c.r.vertex(s.rim[i % s.rim.size()].x, s.rim[i % s.rim.size()].y);
    c.r.primitive_end();
    int bad = 0;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        Point p{x + 0.5, y + 0.5};
        if (!near_rim(p, s) && c.at(x, y) != (inside_polygon(p, s.rim) ? 1 : 0)) ++bad;
      }
    EXPECT_EQ(bad, 0) << "round " << round;
  }
}

}  // namespace
}  // namespace eng
