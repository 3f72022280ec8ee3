// Images: PNG files, sprite strips and the sprite store.
#include <gtest/gtest.h>

#include "engine/gfx/gfx.h"

namespace eng {
namespace {

// The process id in the name keeps test processes that run at the same time from overwriting each
// other's files.
std::filesystem::path temp(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("airlock_gfx_" + std::to_string(::getpid()) + "_" + name);
}

TEST(Png, RoundTripsEveryChannel) {
  Image img(3, 2);
  // Alpha sits in the top byte, then blue, green and red, so 0x80FF0000 is alpha 128 with blue
  // 255.
  img.set(0, 0, 0x80FF0000u);  // half-transparent blue
  img.set(2, 1, make_pixel(make_colour_rgb(1, 2, 3), 255));
  auto back = decode_png(encode_png(img));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 3);
  EXPECT_EQ(back->pixels, img.pixels);
  auto path = temp("rt.png");
  ASSERT_TRUE(save_png(img, path));
  auto loaded = load_png(path);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->pixels, img.pixels);
  std::filesystem::remove(path);
}

TEST(Png, DamagedInputIsAnError) {
  std::string err;
  EXPECT_FALSE(decode_png(std::vector<uint8_t>{1, 2, 3}, &err));
  EXPECT_FALSE(err.empty());
  auto bytes = encode_png(Image(16, 16, 0xFF00FF00u));
  // Half a real file still begins with a valid PNG signature, so the decoder must notice the data
  // running out, unlike with the three stray bytes above.
  bytes.resize(bytes.size() / 2);
  EXPECT_FALSE(decode_png(bytes, &err));
  EXPECT_FALSE(load_png("/nonexistent/x.png", &err));
  EXPECT_FALSE(save_png(Image(), temp("empty.png"), &err));
}

TEST(SpriteLoading, CutsAStripIntoFrames) {
  Image strip(6, 2);
  strip.set(1, 1, 0xFFFFFFFFu);  // frame 0
  strip.set(4, 0, 0xFF0000FFu);  // frame 1 (x 1)
  auto path = temp("strip.png");
  ASSERT_TRUE(save_png(strip, path));
  SpriteStore store;
  // Two frames cut from 6 pixels are 3 wide each, so strip x 4 becomes x 1 of frame 1. With no box
  // given, one is worked out from the pixels.
  ASSERT_TRUE(store.load(43, {path, 2, 1, 2, std::nullopt}));
  const Sprite* s = store.find(43);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->frame_count(), 2);
  EXPECT_EQ(s->width, 3);
  EXPECT_EQ(s->xorigin, 1);
  EXPECT_EQ(s->yorigin, 2);
  EXPECT_TRUE(s->opaque_at(1, 1, 0));
  EXPECT_FALSE(s->opaque_at(0, 1, 0));
  // The box holds every opaque pixel of every frame.
  EXPECT_EQ(s->bbox.left, 1);
  EXPECT_EQ(s->bbox.right, 1);
  // Frame 0 is opaque at y 1 and frame 1 at y 0, so only both together span 0 to 1, edges
  // included.
  EXPECT_EQ(s->bbox.top, 0);
  EXPECT_EQ(s->bbox.bottom, 1);
  EXPECT_EQ(s->frame(-1), &s->frames[1]);  // indexes wrap
  // The fraction is dropped before wrapping: 2.7 becomes 2, and 2 modulo 2 is 0. Rounding to 3
  // would pick frame 1.
  EXPECT_EQ(s->frame(2.7), &s->frames[0]);

  std::string err;
  EXPECT_FALSE(store.load(44, {path, 4, 0, 0, std::nullopt}, &err));  // 6 is not 4 frames
  EXPECT_NE(err.find("multiple"), std::string::npos);
  EXPECT_FALSE(store.exists(44));
  // A given box replaces the computed one, whose right edge would be 4, the last opaque column.
  ASSERT_TRUE(store.load(45, {path, 1, 0, 0, BoundingBox{0, 0, 5, 1}}));
  EXPECT_EQ(store.find(45)->bbox.right, 5);
  std::filesystem::remove(path);
}

TEST(PngScreenshots, FrameAndSurfaceWriteAsPng) {
  Renderer r;
  r.begin_frame(10, 5);
  r.set_colour(c_white);
  // The last pixel of a 10 by 5 frame, so a lost row or column would show.
  r.draw_point(9, 4);
  auto path = temp("shot.png");
  ASSERT_TRUE(r.save_frame_png(path));
  auto img = load_png(path);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->get(9, 4), 0xFFFFFFFFu);
  EXPECT_EQ(img->get(0, 0), make_pixel(c_black, 255));
  EXPECT_FALSE(r.save_surface_png(12345, path));
  EXPECT_FALSE(r.save_frame_png("/nonexistent/dir/x.png"));
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace eng
