// Pixels drawn by the renderer: blending, primitives, sprites, surfaces.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/gfx/gfx.h"

namespace eng {
namespace {

// The value begin_frame leaves in each pixel, 0xFF000000. Tests use it to mean "nothing was drawn
// here", so a drawing that writes opaque black over the fresh frame cannot be told from no drawing
// at all.
constexpr Pixel opaque_black = make_pixel(c_black, 255);

// Counts pixels of the image for which pred holds.
template <class Pred>
int count(const Image& img, Pred pred) {
  int n = 0;
  for (Pixel p : img.pixels) n += pred(p) ? 1 : 0;
  return n;
}

// These drop the alpha before taking a channel, so a check through them says nothing about
// opacity; tests that care also read pixel_alpha or compare the whole pixel.
int red(Pixel p) { return colour_red(pixel_colour(p)); }
int green(Pixel p) { return colour_green(pixel_colour(p)); }
int blue(Pixel p) { return colour_blue(pixel_colour(p)); }

// A 4 x 3 sprite shaped like an "L": the left column and the bottom row.
Sprite l_sprite() {
  Image img(4, 3);
  // The row is written after the column, so the shared corner (0, 2) has the row's colour. That
  // leaves 2 pixels of the column colour and 4 of the row colour, the 6 opaque pixels that later
  // counts rely on.
  for (int y = 0; y < 3; ++y) img.set(0, y, make_pixel(make_colour_rgb(10, 20, 30), 255));
  for (int x = 0; x < 4; ++x) img.set(x, 2, make_pixel(make_colour_rgb(40, 50, 60), 255));
  return sprite_from_images({img}, 0, 0);
}

// GoogleTest builds a new fixture for each test, so colour, alpha, blend mode, clip and surfaces
// set in one test cannot leak into the next. frame() returns a reference; a test that must keep a
// picture past another begin_frame has to copy it.
class RenderTest : public ::testing::Test {
 protected:
  // The literal coordinates and pixel counts below assume this 32 x 16 frame, whose last pixel is
  // (31, 15). Tests needing another size call begin_frame again themselves.
  void SetUp() override { r.begin_frame(32, 16); }
  const Image& frame() { return r.frame(); }
  Renderer r;
};

TEST(EngineColours, EngineColourHasBlueInTheTopByte) {
  EXPECT_EQ(make_colour_rgb(255, 0, 0), 255u);
  // Green and blue at full give 255 x 256 + 255 x 65536 = 16776960, so red is the low byte.
  EXPECT_EQ(make_colour_rgb(0, 255, 255), 16776960u);
  EXPECT_EQ(colour_blue(0x808080), 128);
  EXPECT_EQ(make_pixel(c_grey, 255), 0xFF808080u);
}

TEST_F(RenderTest, FrameIsTheLogicalSizeAndStartsOpaqueBlack) {
  r.begin_frame(569, 320);
  EXPECT_EQ(frame().width, 569);
  EXPECT_EQ(frame().height, 320);
  EXPECT_EQ(frame().get(568, 319), opaque_black);
}

TEST_F(RenderTest, FilledRectangleIncludesBothCorners) {
  r.set_colour(c_white);
  r.draw_rectangle(2, 3, 5, 4, false);
  // Both corners are inclusive: columns 2 to 5 make 4 and rows 3 to 4 make 2.
  EXPECT_EQ(count(frame(), [](Pixel p) { return p == 0xFFFFFFFFu; }), 4 * 2);
  EXPECT_EQ(frame().get(2, 3), 0xFFFFFFFFu);
  EXPECT_EQ(frame().get(5, 4), 0xFFFFFFFFu);
  EXPECT_EQ(frame().get(6, 4), opaque_black);
}

TEST_F(RenderTest, OutlineRectangleDrawsEachBorderPixelOnce) {
  // Additive blending makes overdraw visible: a corner drawn by two edges would read 200 instead
  // of 100. With normal blending a second opaque draw would leave no trace.
  r.set_blend_mode(BlendMode::add);
  r.set_colour(make_colour_rgb(100, 0, 0));
  r.draw_rectangle(1, 1, 6, 5, true);
  // 6 x 5 box: 2 * 6 + 2 * 3 border pixels, none drawn twice.
  EXPECT_EQ(count(frame(), [](Pixel p) { return red(p) == 100; }), 18);
  EXPECT_EQ(count(frame(), [](Pixel p) { return red(p) > 100; }), 0);
  EXPECT_EQ(red(frame().get(3, 3)), 0);
}

TEST_F(RenderTest, LineCoversBothEnds) {
  r.set_colour(c_white);
  // Both ends count, so x = 3 to 10 is 8 pixels rather than 7.
  r.draw_line(3, 7, 10, 7);
  EXPECT_EQ(count(frame(), [](Pixel p) { return p == 0xFFFFFFFFu; }), 8);
  r.draw_line(20, 2, 20, 9);
  for (int y = 2; y <= 9; ++y) EXPECT_EQ(frame().get(20, y), 0xFFFFFFFFu) << y;
}

// The two triangles split a 16 x 16 square along its diagonal. Under additive blending a diagonal
// pixel claimed by both would read 200 and one claimed by neither would read 0, so the first count
// finds gaps and the second finds overlaps. Column 16 lies inside the frame, so the total of 256
// also requires the right edge to be left out, unlike the inclusive corners of draw_rectangle.
TEST_F(RenderTest, TrianglesSharingAnEdgeCoverNoPixelTwice) {
  r.set_blend_mode(BlendMode::add);
  r.set_colour(make_colour_rgb(0, 100, 0));
  r.draw_triangle(0, 0, 16, 0, 16, 16, false);
  r.draw_triangle(0, 0, 16, 16, 0, 16, false);
  EXPECT_EQ(count(frame(), [](Pixel p) { return green(p) == 100; }), 16 * 16);
  EXPECT_EQ(count(frame(), [](Pixel p) { return green(p) > 100; }), 0);
}

TEST_F(RenderTest, TriangleStripAndFanUseTheirVertexColours) {
  // A strip forms a triangle from each three consecutive vertices, so the zigzag order top-left,
  // bottom-left, top-right, bottom-right fills the whole frame. Red falls linearly from 255 at x =
  // 0 to 0 at x = 32; at the centre of column 16 it is 255 x (1 - 16.5 / 32), about 123, within
  // the tolerance of 6.
  r.primitive_begin(PrimitiveKind::triangle_strip);
  r.vertex_colour(0, 0, make_colour_rgb(255, 0, 0), 1);
  r.vertex_colour(0, 16, make_colour_rgb(255, 0, 0), 1);
  r.vertex_colour(32, 0, make_colour_rgb(0, 0, 255), 1);
  r.vertex_colour(32, 16, make_colour_rgb(0, 0, 255), 1);
  r.primitive_end();
  EXPECT_GT(red(frame().get(1, 8)), 230);
  EXPECT_GT(blue(frame().get(30, 8)), 230);
  EXPECT_NEAR(red(frame().get(16, 8)), 127, 6);

  r.begin_frame(32, 16);
  r.primitive_begin(PrimitiveKind::triangle_fan);
  // The first vertex of a fan is shared by its triangles, so this one is the white hub and the
  // vertices after it form the black rim.
  r.vertex_colour(16, 8, c_white, 1);
  // Nine rim vertices for eight 45 degree wedges: i = 8 repeats the position of i = 0, and without
  // it the last wedge would stay open.
  for (int i = 0; i <= 8; ++i) {
    double a = i * M_PI / 4;
    // The sine is subtracted because y grows downward on screen.
    r.vertex_colour(16 + 7 * std::cos(a), 8 - 7 * std::sin(a), c_black, 1);
  }
  r.primitive_end();
  EXPECT_GT(red(frame().get(16, 8)), 200);
  EXPECT_LT(red(frame().get(21, 8)), 100);
}

TEST_F(RenderTest, EllipseGradientRunsFromCentreToRim) {
  r.begin_frame(64, 64);
  // The box from 2 to 62 has its centre at 32 and a radius of 30. Column 47 is about halfway out,
  // hence a value near 127, and column 60 is about 28.5 / 30 of the way, hence nearly black.
  r.draw_ellipse_colour(2, 2, 62, 62, c_white, c_black, false);
  int centre = red(frame().get(32, 32)), mid = red(frame().get(47, 32)), rim = red(frame().get(60, 32));
  EXPECT_GT(centre, 240);
  EXPECT_NEAR(mid, 127, 20);
  EXPECT_LT(rim, 30);
  // Every pixel inside is drawn opaque; corners outside stay untouched.
  EXPECT_EQ(frame().get(1, 1), opaque_black);
}

TEST_F(RenderTest, FourColourRectangleTakesEachCornerColour) {
  // The corner colours go clockwise from the top left: red, green, blue, then white at the bottom
  // left. That is why the bottom-left pixel is checked for both high red and high green.
  r.draw_rectangle_colour(0, 0, 31, 15, make_colour_rgb(255, 0, 0), make_colour_rgb(0, 255, 0),
                          make_colour_rgb(0, 0, 255), c_white, false);
  EXPECT_GT(red(frame().get(0, 0)), 240);
  EXPECT_GT(green(frame().get(31, 0)), 240);
  EXPECT_GT(blue(frame().get(31, 15)), 240);
  EXPECT_GT(red(frame().get(0, 15)), 230);
  EXPECT_GT(green(frame().get(0, 15)), 230);
}

TEST_F(RenderTest, RoundedRectangleCutsItsCorners) {
  r.set_colour(c_white);
  // With radius 6 the rounding takes the corner pixel but leaves the middle of each side straight,
  // so the fill still reaches the frame's edge at (16, 0) and (0, 8).
  r.draw_roundrect(0, 0, 31, 15, false, 6);
  EXPECT_EQ(frame().get(0, 0), opaque_black);
  EXPECT_EQ(frame().get(16, 0), 0xFFFFFFFFu);
  EXPECT_EQ(frame().get(0, 8), 0xFFFFFFFFu);
  EXPECT_EQ(frame().get(16, 8), 0xFFFFFFFFu);
}

TEST_F(RenderTest, OutlinedRoundRectangleAndCircleKeepTheirInsideClear) {
  r.set_colour(c_white);
  r.draw_roundrect(0, 0, 31, 15, true, 6);
  EXPECT_EQ(frame().get(16, 0), 0xFFFFFFFFu);
  EXPECT_EQ(frame().get(16, 15), 0xFFFFFFFFu);
  EXPECT_EQ(frame().get(0, 8), 0xFFFFFFFFu);
  EXPECT_EQ(frame().get(16, 8), opaque_black);
  EXPECT_EQ(frame().get(0, 0), opaque_black);
  r.begin_frame(32, 32);
  r.draw_circle(16, 16, 10, true);
  // The circumference is about 63 pixels, while a filled disc of radius 10 would have about 314,
  // so the wide tolerance still tells the two apart.
  const int rim = count(frame(), [](Pixel p) { return p == 0xFFFFFFFFu; });
  EXPECT_NEAR(rim, 2 * M_PI * 10, 16);  // a ring one pixel wide, not a disc
  EXPECT_EQ(frame().get(16, 16), opaque_black);
}

TEST_F(RenderTest, CircleAndArrowAreDrawn) {
  r.set_colour(c_white);
  r.draw_circle(8, 8, 5, false);
  EXPECT_EQ(frame().get(8, 8), 0xFFFFFFFFu);
  EXPECT_EQ(frame().get(1, 1), opaque_black);
  int filled = count(frame(), [](Pixel p) { return p == 0xFFFFFFFFu; });
  EXPECT_NEAR(filled, M_PI * 25, 10);

  r.begin_frame(32, 32);
  // The arrow points down, with its tip at (16, 28). Two columns left of the shaft is inside the
  // head at row 24, while three columns left is still clear at row 10.
  r.draw_arrow(16, 2, 16, 28, 8);
  EXPECT_EQ(frame().get(16, 10), 0xFFFFFFFFu);          // the shaft
  EXPECT_EQ(frame().get(14, 24), 0xFFFFFFFFu);          // the head is wider than the shaft
  EXPECT_EQ(frame().get(13, 10), opaque_black);
}

// Subtractive blending: every channel, alpha included, becomes dst x (1 - src).
TEST_F(RenderTest, SubtractiveBlendingDarkensByTheSourceAndClampsAtZero) {
  // Each wanted value is dst x (1 - src / 255): 200 with 128 gives 99.6, and 255 with 64 gives
  // 191. A plain difference would give 72 for the first, so that case tells the product from a
  // subtraction.
  struct Case {
    int dst, src, want;
  } cases[] = {{200, 128, 100}, {200, 0, 200}, {200, 255, 0}, {0, 200, 0}, {255, 64, 191}};
  for (const Case& c : cases) {
    r.begin_frame(4, 4);
    r.clear(make_colour_rgb(c.dst, c.dst, c.dst), 1);
    r.set_blend_mode(BlendMode::subtract);
    r.set_colour(make_colour_rgb(c.src, c.src, c.src));
    r.set_alpha(1);
    r.draw_rectangle(0, 0, 3, 3, false);
    Pixel p = frame().get(1, 1);
    EXPECT_NEAR(red(p), c.want, 1) << c.dst << " - " << c.src;
    EXPECT_NEAR(blue(p), c.want, 1);
    // Opaque source: the alpha goes to 0, as the sight disc needs.
    EXPECT_EQ(pixel_alpha(p), 0);
  }
}

// Alpha and colour are scaled by different parts of the source. Half alpha leaves 255 x (1 - 0.5),
// about 127, while the black source colour leaves the white at 255 x (1 - 0) = 255.
TEST_F(RenderTest, SubtractiveAlphaFollowsSourceAlpha) {
  r.clear(c_white, 1);
  r.set_blend_mode(BlendMode::subtract);
  r.set_colour(c_black);
  r.set_alpha(0.5);
  r.draw_rectangle(0, 0, 3, 3, false);
  EXPECT_NEAR(pixel_alpha(frame().get(0, 0)), 127, 1);
  EXPECT_EQ(red(frame().get(0, 0)), 255);  // black takes no colour away
}

TEST_F(RenderTest, AdditiveBlendingAddsScaledBySourceAlphaAndClamps) {
  r.clear(make_colour_rgb(100, 200, 0), 1);
  r.set_blend_mode(BlendMode::add);
  r.set_colour(make_colour_rgb(100, 100, 100));
  // Half of the source is added: red 100 + 50 = 150 and green 200 + 50 = 250. The second draw at
  // full alpha would take green to 350, which must stop at 255 rather than wrap to 94.
  r.set_alpha(0.5);
  r.draw_point(0, 0);
  Pixel p = frame().get(0, 0);
  EXPECT_NEAR(red(p), 150, 1);
  EXPECT_EQ(green(p), 250);
  r.set_alpha(1);
  r.draw_point(0, 0);
  EXPECT_EQ(green(frame().get(0, 0)), 255);
}

TEST_F(RenderTest, NormalBlendingCompositesIntoTransparentSurfaces) {
  int s = r.surface_create(4, 4);
  // ASSERT rather than EXPECT, because if the switch failed the drawing below would go to the
  // frame and the later checks would mean nothing.
  ASSERT_TRUE(r.surface_set_target(s));
  r.clear(c_black, 0);
  r.set_colour(make_colour_rgb(255, 0, 0));
  r.set_alpha(0.5);
  r.draw_point(0, 0);
  Pixel p = r.surface_image(s)->get(0, 0);
  // Into nothing: the colour stays pure red, the alpha is the source's.
  EXPECT_EQ(red(p), 255);
  EXPECT_NEAR(pixel_alpha(p), 127, 1);
  r.set_colour(make_colour_rgb(0, 0, 255));
  r.draw_point(0, 0);
  p = r.surface_image(s)->get(0, 0);
  // Half over half gives 0.5 + 0.5 x 0.5 = 0.75 alpha, or 191. The colour is divided by that
  // alpha, so it is stored unmultiplied: blue is 255 x 0.5 / 0.75 = 170.
  EXPECT_NEAR(pixel_alpha(p), 191, 2);
  EXPECT_NEAR(red(p), 85, 3);  // (255 * .5 * .5) / .75
  EXPECT_NEAR(blue(p), 170, 3);
  r.surface_reset_target();
}

// The shadow pass: blending off writes grey shapes with their alpha, then
// (dest alpha, inverse source alpha) lets a drawing land only inside them.
TEST_F(RenderTest, DestAlphaFactorsDrawOnlyWhereTheSurfaceIsOpaque) {
  int s = r.surface_create(8, 8);
  ASSERT_TRUE(r.surface_set_target(s));
  r.clear(c_black, 0);
  r.set_blend_enabled(false);
  r.set_colour(c_grey);
  r.draw_rectangle(0, 0, 3, 7, false);
  // Setting factors has to turn blending back on, since it was switched off above and nothing else
  // enables it. Over the grey, dest alpha 1 lets the green through whole and the opaque source
  // removes the grey. Where the surface is empty both terms are 0, so nothing lands.
  r.set_blend_factors(BlendFactor::dest_alpha, BlendFactor::inv_src_alpha);
  r.set_colour(make_colour_rgb(0, 200, 0));
  r.draw_rectangle(0, 0, 7, 7, false);
  const Image& img = *r.surface_image(s);
  EXPECT_EQ(img.get(1, 1), make_pixel(make_colour_rgb(0, 200, 0), 255));
  EXPECT_EQ(pixel_alpha(img.get(6, 1)), 0);
  EXPECT_EQ(pixel_colour(img.get(6, 1)), c_black);
  r.surface_reset_target();
}

TEST_F(RenderTest, BlendingOffReplacesColourAndAlpha) {
  r.set_blend_enabled(false);
  r.set_colour(c_grey);
  r.set_alpha(0.25);
  r.draw_point(2, 2);
  // The stored alpha is 0.25 x 255 = 63.75, rounded to 64, and the grey is written unscaled rather
  // than mixed with the black below.
  EXPECT_EQ(frame().get(2, 2), make_pixel(c_grey, 64));
}

// Sprites ---------------------------------------------------------------------

TEST_F(RenderTest, SilhouetteHasTheSpriteShapeInOneColour) {
  Sprite s = l_sprite();
  r.draw_sprite_silhouette(s, 0, 10, 5, 1, 1, 0, make_colour_rgb(255, 255, 0), 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      // The same "L" as l_sprite builds. Yellow is expected as 0x00FFFF because red sits in the
      // low byte, and the sprite's own two colours must not show through.
      bool in_shape = x == 0 || y == 2;
      Pixel want = in_shape ? make_pixel(0x00FFFF, 255) : opaque_black;
      EXPECT_EQ(frame().get(10 + x, 5 + y), want) << x << "," << y;
    }
  EXPECT_EQ(count(frame(), [](Pixel p) { return p == make_pixel(0x00FFFF, 255); }), 6);
}

TEST_F(RenderTest, SpriteOriginScaleAndMirror) {
  Sprite s = l_sprite();
  s.xorigin = 1;
  s.yorigin = 2;
  r.draw_sprite_ext(s, 0, 10, 10, -1, 1, 0, c_white, 1);
  // Mirrored about the origin column: the left column lands at x = 10.
  EXPECT_EQ(pixel_colour(frame().get(10, 8)), make_colour_rgb(10, 20, 30));
  EXPECT_EQ(pixel_colour(frame().get(10, 9)), make_colour_rgb(10, 20, 30));
  EXPECT_EQ(pixel_colour(frame().get(7, 10)), make_colour_rgb(40, 50, 60));
  EXPECT_EQ(frame().get(11, 10), opaque_black);
  EXPECT_EQ(frame().get(9, 8), opaque_black);

  r.begin_frame(32, 16);
  s.xorigin = s.yorigin = 0;
  r.draw_sprite_ext(s, 0, 0, 0, 2, 2, 0, c_white, 1);
  // At scale 2 each of the 6 opaque pixels becomes a 2 x 2 block.
  EXPECT_EQ(count(frame(), [](Pixel p) { return p != opaque_black; }), 6 * 4);
}

// Unscaled sprites take a row-copy path; it must cover the same pixels as
// the general scan of a mirrored (hence general) draw of a symmetric block.
TEST_F(RenderTest, FractionalPositionsCoverTheSamePixelsOnEveryPath) {
  Sprite block = sprite_from_images({Image(3, 2, make_pixel(c_white, 255))}, 0, 0);
  for (double x : {10.0, 10.3, 10.5, 10.7, -1.5}) {
    for (double y : {4.0, 4.49, 4.5, 4.51}) {
      r.begin_frame(32, 16);
      r.draw_sprite_ext(block, 0, x, y, 1, 1, 0, c_white, 1);
      Image fast = frame();
      r.begin_frame(32, 16);
      // Mirroring about an origin at the right edge of the 3-wide block puts it back over x to x +
      // 3, the same place as the unmirrored draw. The origin is set back to 0 afterwards so that
      // the next round's plain draw is not shifted.
      block.xorigin = 3;
      r.draw_sprite_ext(block, 0, x, y, -1, 1, 0, c_white, 1);
      block.xorigin = 0;
      EXPECT_EQ(fast.pixels, frame().pixels) << x << "," << y;
      // A pixel is covered when its centre is, so the first column is ceil(x - 0.5): 10.5 gives
      // 10, 10.7 gives 11 and -1.5 gives -2. In that last case columns -2 to 0 are covered and
      // just column 0 is visible, hence the max with 0 below.
      int want_left = static_cast<int>(std::ceil(x - 0.5)), want_top = static_cast<int>(std::ceil(y - 0.5));
      EXPECT_EQ(fast.get(std::max(0, want_left), want_top), 0xFFFFFFFFu);
      EXPECT_EQ(fast.get(want_left + 3, want_top), opaque_black);
      EXPECT_EQ(fast.get(std::max(0, want_left), want_top + 2), opaque_black);
    }
  }
}

TEST_F(RenderTest, SpriteRotatesCounterClockwise) {
  Sprite s = l_sprite();
  // Rotated 90 degrees counter-clockwise, the bottom row points up.
  r.draw_sprite_ext(s, 0, 10, 10, 1, 1, 90, c_white, 1);
  // An offset (dx, dy) from the origin turns into (dy, -dx). The bottom row therefore stands as
  // column 12, rows 6 to 9, and the top of the left column lands at (10, 9).
  EXPECT_EQ(count(frame(), [](Pixel p) { return p != opaque_black; }), 6);
  EXPECT_EQ(pixel_colour(frame().get(12, 6)), make_colour_rgb(40, 50, 60));
  EXPECT_EQ(pixel_colour(frame().get(10, 9)), make_colour_rgb(10, 20, 30));
}

TEST_F(RenderTest, TintMultipliesAndAlphaFades) {
  Image white(2, 2, make_pixel(c_white, 255));
  Sprite s = sprite_from_images({white}, 0, 0);
  r.draw_sprite_ext(s, 0, 0, 0, 1, 1, 0, c_grey, 1);
  EXPECT_EQ(frame().get(0, 0), make_pixel(c_grey, 255));
  r.draw_sprite_ext(s, 0, 4, 0, 1, 1, 0, c_white, 0.5);
  EXPECT_NEAR(red(frame().get(4, 0)), 128, 1);
}

TEST_F(RenderTest, SpritePartStretchedAndFrames) {
  Image a(4, 4, make_pixel(make_colour_rgb(255, 0, 0), 255)), b(4, 4, make_pixel(make_colour_rgb(0, 255, 0), 255));
  b.set(3, 3, make_pixel(c_white, 255));
  Sprite s = sprite_from_images({a, b}, 2, 2);
  r.draw_sprite_part(s, 1, 2, 2, 2, 2, 20, 10);  // origin ignored: the part's corner at (20, 10)
  EXPECT_EQ(frame().get(20, 10), make_pixel(make_colour_rgb(0, 255, 0), 255));
  EXPECT_EQ(frame().get(21, 11), make_pixel(c_white, 255));
  EXPECT_EQ(frame().get(22, 10), opaque_black);
  EXPECT_EQ(frame().get(19, 10), opaque_black);

  r.begin_frame(32, 16);
  // The 4 x 4 frame is squeezed into 8 x 2, and the white mark at (3, 3) still shows in the last
  // pixel. The sprite's origin of (2, 2) does not shift the box.
  r.draw_sprite_stretched(s, 3, 0, 0, 8, 2);  // frame 3 wraps to frame 1
  EXPECT_EQ(count(frame(), [](Pixel p) { return p != opaque_black; }), 16);
  EXPECT_EQ(frame().get(7, 1), make_pixel(c_white, 255));
}

TEST_F(RenderTest, TiledSpriteCoversTheTargetFromItsOffset) {
  Image tile(8, 8, make_pixel(make_colour_rgb(0, 0, 200), 255));
  tile.set(0, 0, make_pixel(c_white, 255));
  Sprite s = sprite_from_images({tile}, 0, 0);
  // The offset fixes the phase of the pattern, not where it starts: tiles must also begin at x =
  // -5 to fill columns 0 to 2.
  r.draw_sprite_tiled(s, 0, 3, 0);
  EXPECT_EQ(count(frame(), [](Pixel p) { return p == opaque_black; }), 0);
  EXPECT_EQ(frame().get(3, 0), make_pixel(c_white, 255));
  EXPECT_EQ(frame().get(11, 8), make_pixel(c_white, 255));
  EXPECT_EQ(frame().get(4, 0), make_pixel(make_colour_rgb(0, 0, 200), 255));
}

TEST_F(RenderTest, RoomBackgroundsTileInTheDirectionsAsked) {
  // Stored once before the loop, so the background has to outlive each begin_frame below.
  r.backgrounds().put(1, Image(4, 4, make_pixel(c_white, 255)));
  struct Case {
    bool h, v;
    int want;
  } cases[] = {{true, true, 32 * 16}, {true, false, 32 * 4}, {false, true, 4 * 16}, {false, false, 16}};
  for (const Case& c : cases) {
    r.begin_frame(32, 16);
    r.draw_room_background(1, 5, 2, 1, 1, c_white, 1, c.h, c.v);
    EXPECT_EQ(count(frame(), [](Pixel p) { return p == 0xFFFFFFFFu; }), c.want) << c.h << c.v;
    EXPECT_EQ(frame().get(5, 2), 0xFFFFFFFFu);
  }
}

// Backgrounds have their own numbers: background 3 and sprite 3 are
// different pictures, and a number with no background draws nothing.
TEST_F(RenderTest, BackgroundRoutinesDrawFromTheBackgroundStore) {
  // This local hides the red() helper inside the test, and the lambda that compares with it needs
  // a capture.
  const Pixel red = make_pixel(make_colour_rgb(255, 0, 0), 255);
  Image picture(8, 4, make_pixel(make_colour_rgb(0, 0, 255), 255));
  picture.set(0, 0, red);  // marks the top-left corner
  r.backgrounds().put(3, picture);
  EXPECT_EQ(r.backgrounds().width(3), 8);
  EXPECT_EQ(r.backgrounds().height(3), 4);
  EXPECT_EQ(r.backgrounds().width(4), 0);

  r.draw_background(4, 0, 0);
  r.draw_background_part_ext(4, 0, 0, 8, 4, 0, 0, 1, 1, c_white, 1);
  EXPECT_EQ(count(frame(), [](Pixel p) { return p == opaque_black; }), 32 * 16);

  r.draw_background(3, 10, 5);  // the corner is the origin
  EXPECT_EQ(frame().get(10, 5), red);
  EXPECT_EQ(frame().get(17, 8), make_pixel(make_colour_rgb(0, 0, 255), 255));
  EXPECT_EQ(frame().get(18, 8), opaque_black);

  r.begin_frame(32, 16);
  r.draw_background_part_ext(3, 0, 0, 2, 2, 20, 10, 2, 2, c_white, 1);  // 4 x 4 on screen
  EXPECT_EQ(count(frame(), [](Pixel p) { return p != opaque_black; }), 16);
  EXPECT_EQ(frame().get(20, 10), red);
  EXPECT_EQ(frame().get(21, 11), red);

  r.begin_frame(32, 16);
  r.draw_background_tiled(3, 1, 0);  // the corner repeats every 8 across, 4 down
  // The corner shows at columns 1, 9, 17 and 25 and at rows 0, 4, 8 and 12.
  EXPECT_EQ(count(frame(), [&](Pixel p) { return p == red; }), 4 * 4);
  EXPECT_EQ(frame().get(9, 4), red);

  r.begin_frame(32, 16);
  r.draw_background_stretched(3, 0, 0, 32, 16);
  EXPECT_EQ(count(frame(), [](Pixel p) { return p == opaque_black; }), 0);
  EXPECT_EQ(frame().get(3, 3), red);
}

TEST_F(RenderTest, ViewTransformMapsRoomToTarget) {
  // A 16 x 8 piece of the room fills the 32 x 16 target, so the scale is 2 and room x = 101 maps
  // to (101 - 100) x 2 = 2.
  r.set_transform(Transform::view(100, 50, 16, 8, 0, 0, 32, 16));
  r.set_colour(c_white);
  r.draw_point(101, 51);  // room pixel -> a 2 x 2 block at (2, 2)
  EXPECT_EQ(count(frame(), [](Pixel p) { return p == 0xFFFFFFFFu; }), 4);
  EXPECT_EQ(frame().get(2, 2), 0xFFFFFFFFu);
  EXPECT_EQ(frame().get(3, 3), 0xFFFFFFFFu);
}

// Surfaces --------------------------------------------------------------------

TEST_F(RenderTest, SurfacePartLandsWhereItShould) {
  int s = r.surface_create(16, 16);
  ASSERT_TRUE(r.surface_set_target(s));
  r.clear(c_black, 1);
  r.set_colour(c_white);
  r.draw_rectangle(4, 6, 7, 9, false);  // a 4 x 4 white block at (4, 6)
  r.surface_reset_target();
  r.draw_surface_part(s, 4, 6, 4, 4, 20, 2);
  EXPECT_EQ(count(frame(), [](Pixel p) { return p == 0xFFFFFFFFu; }), 16);
  EXPECT_EQ(frame().get(20, 2), 0xFFFFFFFFu);
  EXPECT_EQ(frame().get(23, 5), 0xFFFFFFFFu);
  EXPECT_EQ(frame().get(24, 5), opaque_black);
  // Only the part is drawn: the rest of the surface (opaque black) lands nowhere else.
  r.begin_frame(32, 16);
  r.clear(c_grey, 1);
  // The part starts two columns left of the white block, so its columns 0 and 1 are opaque black
  // and 2 and 3 are white. The grey clear makes that black visible as drawn.
  r.draw_surface_part(s, 2, 6, 4, 2, 0, 0);
  EXPECT_EQ(frame().get(1, 0), opaque_black);
  EXPECT_EQ(frame().get(2, 1), 0xFFFFFFFFu);
  EXPECT_EQ(frame().get(4, 0), make_pixel(c_grey, 255));
  EXPECT_EQ(frame().get(0, 2), make_pixel(c_grey, 255));
}

TEST_F(RenderTest, SurfaceStretchedAndWithAlpha) {
  int s = r.surface_create(2, 2);
  r.surface_set_target(s);
  r.clear(c_white, 1);
  r.surface_reset_target();
  r.draw_surface_stretched_ext(s, 0, 0, 8, 4, c_white, 0.5);
  EXPECT_EQ(count(frame(), [](Pixel p) { return red(p) == 128 || red(p) == 127; }), 32);
}

TEST_F(RenderTest, TargetStackRestoresTheViewAndTheOuterTarget) {
  int a = r.surface_create(8, 8), b = r.surface_create(8, 8);
  // A view other than the default is needed here; otherwise a transform that was never restored
  // would look the same as a restored one.
  Transform view = Transform::translate(-5, 0);
  r.set_transform(view);
  ASSERT_TRUE(r.surface_set_target(a));
  EXPECT_EQ(r.transform(), Transform{});  // a surface draws in its own pixels
  ASSERT_TRUE(r.surface_set_target(b));
  EXPECT_EQ(r.current_target(), b);
  r.surface_reset_target();
  EXPECT_EQ(r.current_target(), a);
  r.surface_reset_target();
  EXPECT_EQ(r.current_target(), r.application_surface());
  EXPECT_EQ(r.transform(), view);
  r.surface_reset_target();  // one too many: harmless
  EXPECT_EQ(r.current_target(), r.application_surface());
  EXPECT_FALSE(r.surface_set_target(9999));
}

// The overlay passes may clip a room-sized surface to the view: nothing
// outside it is drawn, and the clip ends with the target.
TEST_F(RenderTest, ClipLimitsDrawingToItsRectangleUntilTheTargetEnds) {
  r.set_clip(0, 0, 4, 4);
  int s = r.surface_create(16, 16);
  r.surface_set_target(s);
  // The arguments are a corner and a size, so this covers 2 to 5 on both axes. Pixels outside it
  // read 0 because a new surface starts fully transparent.
  r.set_clip(2, 2, 4, 4);
  r.set_colour(c_white);
  r.draw_rectangle(0, 0, 15, 15, false);
  const Image& img = *r.surface_image(s);
  EXPECT_EQ(img.get(2, 2), 0xFFFFFFFFu);
  EXPECT_EQ(img.get(5, 5), 0xFFFFFFFFu);
  EXPECT_EQ(img.get(6, 5), 0u);
  EXPECT_EQ(img.get(1, 2), 0u);
  r.surface_reset_target();
  r.draw_rectangle(0, 0, 31, 15, false);  // the frame's own clip is back
  EXPECT_EQ(frame().get(3, 3), 0xFFFFFFFFu);
  EXPECT_EQ(frame().get(4, 3), opaque_black);
}

TEST_F(RenderTest, LosingSurfacesAndMakingThemAgain) {
  int s = r.surface_create(8, 8);
  r.surface_set_target(s);
  r.clear(c_white, 1);
  // The surfaces are lost while s is the target, so the target stack must also fall back to the
  // application surface, which still exists afterwards.
  r.lose_surfaces();
  EXPECT_FALSE(r.surface_exists(s));
  EXPECT_EQ(r.current_target(), r.application_surface());
  EXPECT_TRUE(r.surface_exists(r.application_surface()));
  r.draw_surface(s, 0, 0);  // a lost surface draws nothing
  EXPECT_EQ(count(frame(), [](Pixel p) { return p != opaque_black; }), 0);
  r.surface_free(s);  // freeing a lost one is harmless

  // As a pass does it: the surface is missing, so make it again and fill it.
  int again = r.surface_create(8, 8);
  EXPECT_NE(again, s);  // ids are not reused, so the stale id stays missing
  EXPECT_FALSE(r.surface_exists(s));
  r.surface_set_target(again);
  r.clear(c_white, 1);
  r.surface_reset_target();
  r.draw_surface(again, 0, 0);
  EXPECT_EQ(count(frame(), [](Pixel p) { return p == 0xFFFFFFFFu; }), 64);
}

TEST_F(RenderTest, SurfaceResizeKeepsContentAndFreeEndsIt) {
  int s = r.surface_create(4, 4);
  r.surface_set_target(s);
  r.clear(c_white, 1);
  r.surface_reset_target();
  // Going from 4 x 4 to 8 x 2 keeps the overlapping top-left part at its old scale. Column 3 is
  // old content, and column 5 is new and transparent.
  r.surface_resize(s, 8, 2);
  EXPECT_EQ(r.surface_width(s), 8);
  EXPECT_EQ(r.surface_image(s)->get(3, 1), 0xFFFFFFFFu);
  EXPECT_EQ(r.surface_image(s)->get(5, 1), 0u);
  r.surface_set_target(s);
  r.surface_free(s);  // freeing the current target drops it from the stack
  EXPECT_FALSE(r.surface_exists(s));
  EXPECT_EQ(r.current_target(), r.application_surface());
}

TEST_F(RenderTest, DrawingASurfaceOntoItselfReadsACopy) {
  int s = r.surface_create(4, 1);
  r.surface_set_target(s);
  r.clear(c_black, 1);
  r.set_colour(c_white);
  r.draw_point(0, 0);
  // Reading the live pixels from left to right would copy the white just written at 1 on to 2 and
  // 3. From a copy, pixel 2 gets the old pixel 1, which is black.
  r.draw_surface(s, 1, 0);
  const Image& img = *r.surface_image(s);
  EXPECT_EQ(img.get(1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(img.get(2, 0), opaque_black);  // not smeared along the row
  r.surface_reset_target();
}

TEST_F(RenderTest, AbsurdCoordinatesDrawNothingAndDoNotCrash) {
  // Converting NaN, infinity or an oversized double to int is undefined in C++, so such values
  // have to be caught or clamped before they become pixel indices.
  r.set_colour(c_white);
  r.draw_rectangle(NAN, 0, 5, 5, false);
  r.draw_rectangle(0, 0, 5, INFINITY, true);
  r.draw_roundrect(0, NAN, 5, 5, true);
  r.draw_line(NAN, 0, 5, 5);
  // These ends are finite, so a check for NaN and infinity does not stop them. Clamping x to the
  // frame's edge instead of clipping would leave a false line in column 0.
  r.draw_line(-1e300, -1e300, -1e299, 1e300);  // wholly left of the frame
  r.draw_circle(INFINITY, 0, 5, false);
  Sprite s = l_sprite();
  r.draw_sprite_ext(s, NAN, 1e200, -1e200, 1e9, 1e9, 45, c_white, 1);
  r.draw_triangle(0, 0, NAN, 5, 5, 5, false);
  r.draw_ellipse(0, 0, INFINITY, 5, false);
  r.draw_text(NAN, 2, "x");
  EXPECT_EQ(count(frame(), [](Pixel p) { return p == opaque_black; }), frame().width * frame().height);
}

}  // namespace
}  // namespace eng
