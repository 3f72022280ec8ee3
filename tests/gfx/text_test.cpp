// Text: layout with the fixed-metrics font, FreeType faces, sprite fonts.
#include <gtest/gtest.h>

#include "engine/gfx/gfx.h"

namespace eng {
namespace {

constexpr Pixel opaque_black = make_pixel(c_black, 255);

// The bounding box of all pixels that differ from opaque black.
BoundingBox drawn(const Image& img) {
  BoundingBox b{1 << 30, 1 << 30, -1, -1};
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      if (img.get(x, y) != opaque_black) {
        b.left = std::min(b.left, x);
        b.top = std::min(b.top, y);
        b.right = std::max(b.right, x);
        b.bottom = std::max(b.bottom, y);
      }
  return b;
}

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_font = r.fonts().add_test_font(8, 16);
    r.set_font(test_font);
    r.set_colour(c_white);
    r.begin_frame(200, 100);
  }
  Renderer r;
  int test_font = -1;
};

TEST_F(TextTest, MeasuresWithFixedMetrics) {
  struct Case {
    const char* text;
    double w, h;
  } cases[] = {
      {"", 0, 16},           {"abc", 24, 16},     {"ab#abcd", 32, 32}, {"a#", 8, 32},
      {"##", 0, 48},         {"a\\#b", 24, 16},   {"line\nnext", 32, 32},
      {"Привет", 48, 16},  // counted by character, not by byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(r.string_width(c.text), c.w) << c.text;
    EXPECT_EQ(r.string_height(c.text), c.h) << c.text;
  }
}

TEST_F(TextTest, HashShowsItselfWhenBreaksAreOff) {
  r.set_hash_breaks(false);
  EXPECT_EQ(r.string_width("ab#cd"), 40);
  EXPECT_EQ(r.string_height("ab#cd"), 16);
}

TEST_F(TextTest, WrapsAtBlanksAndKeepsLongWordsWhole) {
  Font& f = r.fonts().get(test_font);
  TextStyle style{-1, 40, true};
  auto lines = layout_text(f, "aa bb cc dddddddd e", style);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].text, U"aa bb");
  EXPECT_EQ(lines[1].text, U"cc");
  EXPECT_EQ(lines[2].text, U"dddddddd");  // 64 px, wider than 40, on a line of its own
  EXPECT_EQ(lines[3].text, U"e");
  EXPECT_EQ(r.string_width_ext("aa bb cc dddddddd e", -1, 40), 64);
  EXPECT_EQ(r.string_height_ext("aa bb cc dddddddd e", 20, 40), 80);
  // Wrapped at one pixel: the widest word.
  EXPECT_EQ(r.string_width_ext("a bbb cc", -1, 1), 24);
}

TEST_F(TextTest, HashBreaksLinesWhenDrawn) {
  r.draw_text(10, 10, "ab#c");
  BoundingBox b = drawn(r.frame());
  // Two lines: "ab" on 10..26, "c" on 26..42; boxes inset 1 px left/right, 2 top/bottom.
  EXPECT_EQ(b.left, 11);
  EXPECT_EQ(b.right, 10 + 16 - 2);
  EXPECT_EQ(b.top, 12);
  EXPECT_EQ(b.bottom, 10 + 32 - 3);
  EXPECT_NE(r.frame().get(11, 28), opaque_black);   // "c" on the second line
  EXPECT_EQ(r.frame().get(19, 28), opaque_black);   // nothing after it
}

TEST_F(TextTest, AlignmentCentresOnThePoint) {
  r.set_halign(HAlign::centre);
  r.set_valign(VAlign::middle);
  r.draw_text(100, 50, "abcd");  // 32 x 16 around (100, 50)
  BoundingBox b = drawn(r.frame());
  EXPECT_EQ(b.left, 84 + 1);
  EXPECT_EQ(b.right, 116 - 2);
  EXPECT_EQ(b.top, 42 + 2);
  EXPECT_EQ(b.bottom, 58 - 3);
  r.begin_frame(200, 100);
  r.set_halign(HAlign::right);
  r.set_valign(VAlign::bottom);
  r.draw_text(100, 50, "ab#abcd");  // each line ends at 100
  b = drawn(r.frame());
  EXPECT_EQ(b.right, 98);
  EXPECT_EQ(b.left, 68 + 1);
  EXPECT_EQ(b.bottom, 50 - 3);
  EXPECT_EQ(b.top, 18 + 2);
}

TEST_F(TextTest, ScaledTextGrows) {
  r.draw_text_transformed(0, 0, "a", 2, 3, 0);
  BoundingBox b = drawn(r.frame());
  EXPECT_EQ(b.right - b.left + 1, 12);  // 6 px box at x2
  EXPECT_EQ(b.bottom - b.top + 1, 36);  // 12 px box at x3
}

TEST_F(TextTest, ColourAndAlphaApply) {
  r.set_colour(make_colour_rgb(255, 0, 0));
  r.set_alpha(0.5);
  r.draw_text(0, 0, "a");
  EXPECT_NEAR(colour_red(pixel_colour(r.frame().get(3, 5))), 128, 1);
  EXPECT_EQ(colour_green(pixel_colour(r.frame().get(3, 5))), 0);
}

TEST(FaceNames, MapToBundledFaces) {
  FaceFiles f;
  EXPECT_EQ(face_for(f, "fnt_Arial", false, false), f.sans);
  EXPECT_EQ(face_for(f, "Verdana", true, false), f.sans_bold);
  EXPECT_EQ(face_for(f, "Arial Black", false, false), f.sans_bold);
  EXPECT_EQ(face_for(f, "fnt_Comic", false, false), f.comic);
  EXPECT_EQ(face_for(f, "unknown face", false, true), f.sans_italic);
}

class FaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(FaceFiles{}.sans)) GTEST_SKIP() << "DejaVu Sans is not installed";
  }
  // The alpha mask of a text drawn white on black at (2, 2).
  Image render(std::string_view text) {
    Renderer r;
    r.begin_frame(120, 40);
    r.set_font(r.fonts().add_font("fnt_Arial", 16));
    r.set_colour(c_white);
    r.draw_text(2, 2, text);
    return r.frame();
  }
};

TEST_F(FaceTest, CyrillicRendersGlyphsNotBoxes) {
  Renderer r;
  int font = r.fonts().add_font("fnt_Arial", 16);
  ASSERT_GE(font, 0);
  Font& f = r.fonts().get(font);
  // The missing-glyph box of the face, from a character it surely lacks.
  const Glyph& box = f.glyph(U'\uE123');
  const Glyph& pe = f.glyph(U'П');
  const Glyph& zhe = f.glyph(U'Ж');
  ASSERT_TRUE(pe.image && zhe.image && box.image);
  auto same = [](const Image* a, const Image* b) { return a->width == b->width && a->height == b->height && a->pixels == b->pixels; };
  EXPECT_FALSE(same(pe.image, box.image));
  EXPECT_FALSE(same(zhe.image, box.image));
  EXPECT_FALSE(same(pe.image, zhe.image));

  Image hello = render("Привет");
  BoundingBox b = drawn(hello);
  EXPECT_GT(b.right - b.left, 40);  // six glyphs side by side
  EXPECT_GT(b.bottom - b.top, 8);
}

TEST_F(FaceTest, ComicFontFallsBackForMissingCharacters) {
  Renderer r;
  int comic = r.fonts().add_font("fnt_Comic", 14);
  ASSERT_GE(comic, 0);
  const Glyph& g = r.fonts().get(comic).glyph(U'Д');
  ASSERT_TRUE(g.image);
  EXPECT_GT(g.advance, 3);
}

// fnt_Comic is Comic Neue Bold, which has no Cyrillic: its table names a
// bold fallback face, so Russian labels keep the weight of the rest.
TEST_F(FaceTest, AFontFileTakesMissingCharactersFromItsOwnFallbackFace) {
  const std::filesystem::path comic = "/usr/share/fonts/opentype/comic-neue/ComicNeue-Bold.otf";
  if (!std::filesystem::exists(comic)) GTEST_SKIP() << "Comic Neue is not installed";
  FaceFiles faces;
  Renderer r;
  FontStore& fonts = r.fonts();
  int with_bold = fonts.add_font_file(comic, 24, faces.sans_bold);
  int with_default = fonts.add_font_file(comic, 24);
  int bold = fonts.add_font_file(faces.sans_bold, 24);
  int regular = fonts.add_font_file(faces.sans, 24);
  ASSERT_TRUE(with_bold >= 0 && with_default >= 0 && bold >= 0 && regular >= 0);
  auto pixels = [&](int font, char32_t c) { return fonts.get(font).glyph(c).image->pixels; };
  EXPECT_EQ(pixels(with_bold, U'Д'), pixels(bold, U'Д'));
  EXPECT_NE(pixels(with_bold, U'Д'), pixels(regular, U'Д'));
  EXPECT_EQ(pixels(with_default, U'Д'), pixels(regular, U'Д'));
  // Characters the face has stay its own.
  EXPECT_NE(pixels(with_bold, U'A'), pixels(bold, U'A'));
}

TEST_F(FaceTest, GlyphsAreCachedPerFaceAndSize) {
  Renderer r;
  FontStore& fonts = r.fonts();
  int a = fonts.add_font("Verdana", 16, false, false, 32, 127);
  size_t after_first = fonts.cached_glyphs();
  int b = fonts.add_font("fnt_Arial", 16, false, false, 32, 127);  // same face and size
  EXPECT_EQ(fonts.cached_glyphs(), after_first);
  EXPECT_NE(a, b);
  fonts.add_font("Verdana", 10, true);  // the small bold font is its own cache
  EXPECT_GT(fonts.cached_glyphs(), after_first);
  EXPECT_EQ(&fonts.get(a).glyph(U'A'), &fonts.get(b).glyph(U'A'));
}

TEST_F(FaceTest, ScaledTextIsRenderedAtItsDrawnSize) {
  Renderer r;
  int f = r.fonts().add_font("fnt_Arial", 24);
  r.set_font(f);
  r.set_colour(c_white);
  r.begin_frame(200, 60);
  r.draw_text(10, 10, "Hello");
  BoundingBox full = drawn(r.frame());
  double w = full.right - full.left + 1;  // the ink, a little narrower than the advances
  size_t before = r.fonts().cached_glyphs();
  r.begin_frame(200, 60);
  r.draw_text_transformed(10, 10, "Hello", 0.5, 0.5, 0);
  EXPECT_GT(r.fonts().cached_glyphs(), before);  // glyphs made at half size
  BoundingBox b = drawn(r.frame());
  EXPECT_NEAR(b.right - b.left + 1, w / 2, 2);
  // Through a view that doubles everything, the same text lands at full size.
  r.begin_frame(200, 60);
  r.set_transform(Transform::scale(2, 2));
  r.draw_text_transformed(5, 5, "Hello", 0.5, 0.5, 0);
  b = drawn(r.frame());
  EXPECT_NEAR(b.right - b.left + 1, w, 2);
  EXPECT_NEAR(b.left, full.left, 1);
}

TEST_F(FaceTest, MeasuredSizesArePlausible) {
  Renderer r;
  int f = r.fonts().add_font("Arial Black", 24, true);
  r.set_font(f);
  EXPECT_GT(r.string_height("Hg"), 24);
  EXPECT_GT(r.string_width("Hello"), r.string_width("Hi"));
  EXPECT_EQ(r.string_height("a#b"), 2 * r.string_height("a"));
  EXPECT_EQ(r.fonts().add_font_file("/nonexistent/face.ttf", 12), -1);
  // The default font (-1) measures too.
  r.set_font(FontStore::default_font);
  EXPECT_GT(r.string_height("x"), 8);
}

TEST(SpriteFont, DrawsFramesPerCharacter) {
  std::vector<Image> frames;
  for (int i = 0; i < 3; ++i) {
    Image f(5, 7);
    for (int y = 0; y < 7; ++y) f.set(i, y, make_pixel(c_white, 255));  // a bar at column i
    frames.push_back(f);
  }
  Sprite s = sprite_from_images(frames, 0, 0);
  Renderer r;
  int font = r.fonts().add_sprite_font(s, U"ABC");
  r.set_font(font);
  EXPECT_EQ(r.string_width("ABCA"), 20);
  EXPECT_EQ(r.string_height("A#B"), 14);
  EXPECT_EQ(r.string_width("A?"), 10);  // unknown characters take a blank cell
  r.begin_frame(40, 10);
  r.draw_text(0, 0, "CB");
  EXPECT_EQ(r.frame().get(2, 3), 0xFFFFFFFFu);  // C: bar at column 2
  EXPECT_EQ(r.frame().get(6, 3), 0xFFFFFFFFu);  // B: bar at 5 + 1
  EXPECT_EQ(r.frame().get(0, 3), opaque_black);
}

}  // namespace
}  // namespace eng
