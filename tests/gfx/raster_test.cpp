// The rasteriser underneath the renderer: shapes that share an edge meet
// without gaps or overlaps, and every fast blend path gives exactly the
// bytes of the general factor kernel.
//
//   Watertight     coverage counts of strips, fans and lists with shared edges
//   BlendKernels   fast paths against the general kernel, table by table
//   RadialPaint    the ellipse gradient's fast path against its formula
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "engine/gfx/gfx.h"
#include "engine/gfx/raster.h"

namespace eng {
namespace {

int red(Pixel p) { return colour_red(pixel_colour(p)); }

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
    r.set_blend_mode(BlendMode::add);
    r.set_colour(make_colour_rgb(1, 0, 0));
  }
  int at(int x, int y) const { return red(r.surface_image(surface)->get(x, y)); }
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
    c.r.primitive_begin(PrimitiveKind::triangle_strip);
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
    c.r.primitive_begin(PrimitiveKind::triangle_fan);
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

// -------------------------------------------------------------- BlendKernels

// Rows built from runs of one kind of pixel, so the fast paths' blocks of
// all-clear, all-opaque and mixed pixels, and their tails, all occur.
std::vector<Pixel> runs_of_pixels(std::mt19937& rng, int n) {
  std::uniform_int_distribution<int> kind(0, 4), len(1, 19), byte(0, 255);
  std::vector<Pixel> row;
  while (static_cast<int>(row.size()) < n) {
    int k = kind(rng), m = len(rng);
    for (int i = 0; i < m; ++i) {
      Colour c = make_colour_rgb(byte(rng), byte(rng), byte(rng));
      switch (k) {
        case 0: row.push_back(0); break;                          // clear black
        case 1: row.push_back(make_pixel(c, 0)); break;           // clear, coloured
        case 2: row.push_back(make_pixel(c, 255)); break;         // opaque
        case 3: row.push_back(make_pixel(c, byte(rng))); break;   // anything
        default: row.push_back(make_pixel(c, i % 2 ? 255 : 0));   // alternating
      }
    }
  }
  row.resize(static_cast<size_t>(n));
  return row;
}

struct KernelCase {
  const char* name;
  BlendState blend;
};

const KernelCase kernel_cases[] = {
    {"dest alpha, inverse source alpha", BlendState::factors(BlendFactor::dest_alpha, BlendFactor::inv_src_alpha)},
    {"the same, premultiplied",
     BlendState::premultiplied_factors(BlendFactor::dest_alpha, BlendFactor::inv_src_alpha)},
    {"subtractive", BlendState::mode(BlendMode::subtract)},
    {"additive", BlendState::mode(BlendMode::add)},
    {"additive, premultiplied", BlendState::premultiplied_factors(BlendFactor::src_alpha, BlendFactor::one)},
    {"saturate, inverse dest colour",
     BlendState::factors(BlendFactor::src_alpha_saturate, BlendFactor::inv_dest_colour)},
};

TEST(BlendKernels, FastPathsGiveTheGeneralKernelsBytes) {
  std::mt19937 rng(3);
  for (const KernelCase& c : kernel_cases) {
    for (int n : {1, 3, 8, 9, 64, 257}) {
      for (int round = 0; round < 30; ++round) {
        std::vector<Pixel> src = runs_of_pixels(rng, n), fast = runs_of_pixels(rng, n), general = fast;
        raster::composite(fast.data(), src.data(), n, c.blend);
        raster::composite_general(general.data(), src.data(), n, c.blend);
        ASSERT_EQ(fast, general) << c.name << ", " << n << " pixels";
        // One source pixel over a whole run takes the solid path.
        std::vector<Pixel> solid = runs_of_pixels(rng, n), solid_general = solid;
        std::vector<Pixel> one(static_cast<size_t>(n), src[0]);
        raster::composite_solid(solid.data(), src[0], n, c.blend);
        raster::composite_general(solid_general.data(), one.data(), n, c.blend);
        ASSERT_EQ(solid, solid_general) << c.name << ", solid " << src[0];
      }
    }
  }
}

// The normal blend's runs (opaque, clear, each of either, mixed) against
// the same pixels blended one at a time.
TEST(BlendKernels, NormalBlendRunsGiveThePixelByPixelBytes) {
  std::mt19937 rng(5);
  const BlendState normal = BlendState::normal();
  for (int n : {1, 4, 7, 64, 257}) {
    for (int round = 0; round < 60; ++round) {
      std::vector<Pixel> src = runs_of_pixels(rng, n), run = runs_of_pixels(rng, n), one_by_one = run;
      raster::composite(run.data(), src.data(), n, normal);
      for (size_t k = 0; k < src.size(); ++k) raster::composite(&one_by_one[k], &src[k], 1, normal);
      ASSERT_EQ(run, one_by_one) << n << " pixels";
      // Over an opaque screen, the usual destination, with sources of
      // every alpha mixed in each run.
      std::vector<Pixel> screen = runs_of_pixels(rng, n);
      for (Pixel& p : screen) p |= 0xFF000000u;
      for (size_t k = 0; k < src.size(); k += 3) src[k] = (src[k] & 0xFFFFFFu) | static_cast<Pixel>(rng() % 256) << 24;
      std::vector<Pixel> screen_one_by_one = screen;
      raster::composite(screen.data(), src.data(), n, normal);
      for (size_t k = 0; k < src.size(); ++k) raster::composite(&screen_one_by_one[k], &src[k], 1, normal);
      ASSERT_EQ(screen, screen_one_by_one) << n << " pixels over an opaque screen";
    }
  }
}

// The premultiplied source is the straight formula wherever the source
// alpha is 0 or 1 and clear texels are black.
TEST(BlendKernels, PremultipliedEqualsStraightForOpaqueAndClearBlackSources) {
  std::mt19937 rng(9);
  for (int round = 0; round < 50; ++round) {
    std::vector<Pixel> src = runs_of_pixels(rng, 100), a = runs_of_pixels(rng, 100), b = a;
    for (Pixel& p : src)
      if (pixel_alpha(p) != 255) p = 0;
    raster::composite(a.data(), src.data(), 100, kernel_cases[0].blend);
    raster::composite(b.data(), src.data(), 100, kernel_cases[1].blend);
    ASSERT_EQ(a, b);
  }
}

// A soft edge adds only the colour it covers: a quarter-covered white texel
// over a dark opaque pixel is no brighter than a quarter of the way to white.
TEST(BlendKernels, PremultipliedSoftEdgeAddsOnlyWhatItCovers) {
  Pixel dst = make_pixel(make_colour_rgb(40, 40, 40), 255), straight = dst;
  Pixel edge = make_pixel(c_white, 64);
  raster::composite(&dst, &edge, 1, kernel_cases[1].blend);
  raster::composite(&straight, &edge, 1, kernel_cases[0].blend);
  EXPECT_GT(red(dst), 40);
  EXPECT_LE(red(dst), 40 + (255 - 40) * 64 / 255 + 1);
  EXPECT_EQ(red(straight), 255);  // the unweighted formula glows
  EXPECT_EQ(pixel_alpha(dst), 255);
}

// Tinted sprites drawn through the overlay's factors fold the grey tint into
// the kernel: the same bytes as the tinted texels (drawn with blending off)
// put through the general kernel.
TEST(BlendKernels, GreyTintedSpriteGivesTheGeneralKernelsBytes) {
  std::mt19937 rng(21);
  constexpr int frame_w = 61, frame_h = 7;
  for (int ci = 0; ci < 2; ++ci) {
    const BlendState blend = kernel_cases[ci].blend;
    for (Colour tint : {c_grey, c_white, make_colour_rgb(10, 10, 10)}) {
      Image art(frame_w, frame_h);
      for (int y = 0; y < frame_h; ++y) {
        std::vector<Pixel> row = runs_of_pixels(rng, frame_w);
        for (int x = 0; x < frame_w; ++x) art.set(x, y, row[static_cast<size_t>(x)]);
      }
      Sprite sprite = sprite_from_images({art}, 0, 0);
      Renderer r;
      r.begin_frame(8, 8);
      int shaded = r.surface_create(frame_w, frame_h), target = r.surface_create(frame_w + 9, frame_h);
      r.surface_set_target(shaded);
      r.set_blend_enabled(false);
      r.draw_sprite_ext(sprite, 0, 0, 0, 1, 1, 0, tint, 1);
      r.surface_reset_target();
      Image before(frame_w + 9, frame_h);
      for (int y = 0; y < frame_h; ++y) {
        std::vector<Pixel> row = runs_of_pixels(rng, frame_w + 9);
        for (int x = 0; x < frame_w + 9; ++x) before.set(x, y, row[static_cast<size_t>(x)]);
      }
      *r.surface_image(target) = before;
      r.surface_set_target(target);
      r.set_blend(blend);
      r.draw_sprite_ext(sprite, 0, 5, 0, 1, 1, 0, tint, 1);
      r.surface_reset_target();
      Image want = before;
      for (int y = 0; y < frame_h; ++y)
        raster::composite_general(&want.pixels[static_cast<size_t>(y * (frame_w + 9) + 5)],
                                  &r.surface_image(shaded)->pixels[static_cast<size_t>(y * frame_w)], frame_w, blend);
      EXPECT_EQ(r.surface_image(target)->pixels, want.pixels) << kernel_cases[ci].name << ", tint " << tint;
    }
  }
}

// ---------------------------------------------------------------- Radial

// The radial paint's colours, computed pixel by pixel in single precision
// with the offset summed along each row, as its fast path must give them.
TEST(RadialPaint, FourAtATimeGivesThePixelByPixelBytes) {
  const int w = 101, h = 37;
  struct Case {
    double cx, cy, rx, ry;
    Pixel centre, rim;
  } cases[] = {
      {50.5, 18, 40, 15, make_pixel(c_white, 255), make_pixel(c_black, 255)},
      {13.25, 30.7, 90, 7.5, make_pixel(make_colour_rgb(200, 10, 90), 40), make_pixel(make_colour_rgb(3, 250, 7), 230)},
      {-20, 5, 61, 61, make_pixel(c_grey, 255), make_pixel(c_white, 0)},
  };
  for (const Case& c : cases) {
    raster::Fill fill;
    fill.paint = raster::Paint::radial;
    fill.solid = c.centre;
    fill.rim = c.rim;
    fill.cx = c.cx;
    fill.cy = c.cy;
    fill.inv_rx = 1 / c.rx;
    fill.inv_ry = 1 / c.ry;
    // One quad over the whole image, rows of every length modulo four.
    for (int right : {w, w - 1, w - 2, w - 3}) {
      raster::Vertex quad[4];
      quad[0].x = 0, quad[0].y = 0, quad[1].x = right, quad[1].y = 0;
      quad[2].x = right, quad[2].y = h, quad[3].x = 0, quad[3].y = h;
      Image img(w, h);
      raster::fill_convex(img, {0, 0, w, h}, quad, 4, fill, BlendState::replace());
      for (int y = 0; y < h; ++y) {
        const float dy = static_cast<float>((y + 0.5 - c.cy) * fill.inv_ry), dy2 = dy * dy;
        float dx = static_cast<float>((0.5 - c.cx) * fill.inv_rx);
        const float step = static_cast<float>(fill.inv_rx);
        for (int x = 0; x < right; ++x, dx += step) {
          const float t = std::min(1.0f, std::sqrt(dx * dx + dy2));
          const double k = static_cast<int>(t * 256 + 0.5f) / 256.0;
          Pixel want = 0;
          for (int i = 0; i < 4; ++i) {
            const int from = c.centre >> (8 * i) & 255, to = c.rim >> (8 * i) & 255;
            want |= static_cast<Pixel>(from + (to - from) * k + 0.5) << (8 * i);
          }
          ASSERT_EQ(img.get(x, y), want) << "at " << x << ", " << y << ", row width " << right;
        }
      }
    }
  }
}

}  // namespace
}  // namespace eng
