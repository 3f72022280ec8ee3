// A map-like frame at 569 x 320: a tiled floor, 200 sprites, the two
// full-screen overlay surfaces (blending off, dest-alpha factors and a
// subtractive sight disc) and 40 lines of text. One core, no window.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "engine/gfx/gfx.h"

namespace {

using namespace eng;

// Draws synthetic art through the renderer and times either the whole frame or one subtractive
// surface pass. Map builds the sprites, font and two surfaces once, outside the timing; frame()
// then draws the floor and sprites, runs both overlays through overlay(), and puts the text on
// top.
constexpr int frame_w = 569, frame_h = 320;

// Sets the pixels whose offset from the centre, scaled by the half-sizes, lies within the unit
// circle. At 24 x 32, pixel (0, 16) gives dx = -1, dy = 0 and is just inside; (0, 15) is outside.
Sprite filled(int w, int h, Colour c, int xo, int yo) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0);
      if (dx * dx + dy * dy <= 1) img.set(x, y, make_pixel(c, 255));
    }
  return sprite_from_images({img}, xo, yo);
}

struct Map {
  Renderer r;
  Sprite floor, player, prop;
  int font = -1;
  int s = Renderer::no_surface, s2 = Renderer::no_surface;

  Map() {
    Image tile(64, 64, make_pixel(make_colour_rgb(40, 44, 60), 255));
    for (int i = 0; i < 64; ++i) tile.set(i, 0, make_pixel(make_colour_rgb(80, 80, 100), 255));
    floor = sprite_from_images({tile}, 0, 0);
    player = filled(24, 32, make_colour_rgb(200, 60, 60), 12, 30);
    prop = filled(40, 30, make_colour_rgb(120, 120, 140), 20, 15);
    font = r.fonts().add_font("fnt_Arial", 12);
    s = r.surface_create(frame_w, frame_h);
    s2 = r.surface_create(frame_w, frame_h);
  }

  void static_scene() {
    r.draw_sprite_tiled_ext(floor, 0, -7, 0, 1, 1, c_grey, 1);
    for (int i = 0; i < 20; ++i) r.draw_sprite_ext(prop, 0, 30 + i * 27, 60 + (i % 4) * 60, 1, 1, 0, c_grey, 1);
  }

  // The shape must leave its alpha in the surface first, because dest_alpha scales the scene by
  // what is already there: nothing shows at alpha 0, all of it at 255. Normal blending returns
  // before the surface is drawn back, or the scene's factors would apply to that draw too.
  template <class Shape>
  void overlay(int surface, Shape shape) {
    r.surface_set_target(surface);
    shape();
    r.set_blend_factors(BlendFactor::dest_alpha, BlendFactor::inv_src_alpha);
    static_scene();
    r.set_blend_mode(BlendMode::normal);
    r.surface_reset_target();
    r.draw_surface_part(surface, 0, 0, frame_w, frame_h, 0, 0);
  }

  void frame(int n) {
    r.begin_frame(frame_w, frame_h);
    r.draw_sprite_tiled(floor, 0, 0, 0);
    // Positions depend only on i and n, so runs draw the same frames. Sprite 20 at n = 0 lands at
    // 740 % 569 = 171, 1060 % 320 = 100; each frame moves it one pixel right until it wraps.
    for (int i = 0; i < 200; ++i) {
      double x = (i * 37 + n) % frame_w, y = (i * 53) % frame_h;
      bool flip = i % 3 == 0;
      r.draw_sprite_ext(i % 2 ? player : prop, 0, x, y, flip ? -1 : 1, 1, i % 7 == 0 ? 30 : 0, c_white, 1);
    }
    // Shadow pass: grey wedges written as they are, then the scene only inside them.
    overlay(s, [&] {
      r.clear(c_black, 0);
      r.set_blend_enabled(false);
      r.set_colour(c_grey);
      r.primitive_begin(PrimitiveKind::triangle_strip);
      // 25 vertex pairs reach 24 * 0.26 = 6.24 radians, just short of a full turn. The outer
      // radius of 900 puts the far ends well outside the frame.
      for (int i = 0; i <= 24; ++i) {
        double a = i * 0.26;
        r.vertex(284 + 120 * std::cos(a), 160 + 90 * std::sin(a));
        r.vertex(284 + 900 * std::cos(a + 0.05), 160 + 900 * std::sin(a + 0.05));
      }
      r.primitive_end();
    });
    // Sight pass: grey everywhere but a disc cut out subtractively.
    overlay(s2, [&] {
      r.set_colour(c_grey);
      r.draw_rectangle(0, 0, frame_w, frame_h, false);
      r.set_blend_mode(BlendMode::subtract);
      r.draw_ellipse_colour(284 - 135, 160 - 135, 284 + 135, 160 + 135, c_white, c_black, false);
    });
    // Text.
    r.set_font(font);
    r.set_colour(c_white);
    for (int i = 0; i < 40; ++i)
      r.draw_text(4 + (i % 2) * 284, (i / 2) * 16, "Crew member " + std::to_string(i) + " voted. Голосование");
  }
};

void BM_MapFrame(benchmark::State& state) {
  Map map;
  int n = 0;
  for (auto _ : state) {
    map.frame(n++);
    benchmark::DoNotOptimize(map.r.frame().pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MapFrame)->Unit(benchmark::kMillisecond);

void BM_SubtractiveSurface(benchmark::State& state) {
  Map map;
  // One begin_frame serves the whole run, so only the surface work is timed. The surface is not
  // cleared between iterations; each subtracts from what the last one left.
  map.r.begin_frame(frame_w, frame_h);
  for (auto _ : state) {
    map.r.surface_set_target(map.s2);
    map.r.set_blend_mode(BlendMode::subtract);
    map.r.set_colour(c_grey);
    map.r.draw_rectangle(0, 0, frame_w, frame_h, false);
    map.r.set_blend_mode(BlendMode::normal);
    map.r.surface_reset_target();
    map.r.draw_surface(map.s2, 0, 0);
  }
}
BENCHMARK(BM_SubtractiveSurface)->Unit(benchmark::kMicrosecond);

}  // namespace
