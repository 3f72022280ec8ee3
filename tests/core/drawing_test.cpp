// The outline helpers and the panels, checked on pixels.
#include <gtest/gtest.h>

#include "core_fixture.h"
#include "engine/gfx/gfx.h"
#include "engine/runtime/runtime.h"

namespace game {
namespace {

constexpr eng::Colour red_colour = 0x0000FF, black_colour = 0, white_colour = 0xFFFFFF, blue_colour = 0xFF0000;

class Pixels : public ::testing::Test {
 protected:
  void SetUp() override {
    r.begin_frame(64, 48);
    r.clear(blue_colour);
    font = r.fonts().add_test_font(8, 16);
    r.set_font(font);
  }
  eng::Colour at(int x, int y) { return eng::pixel_colour(r.frame().get(x, y)); }

  eng::Renderer r;
  int font = -1;
};

TEST_F(Pixels, TextOutlineRimsTheTextAndRestoresTheColour) {
  r.set_colour(red_colour);
  draw_text_outline(r, 20, 10, "I", 1, black_colour, 8, 1, 1);
  EXPECT_EQ(r.colour(), red_colour);
  // The test font's glyph at (20, 10) covers x 21..26, y 12..23.
  EXPECT_EQ(at(23, 15), red_colour);  // the text itself on top
  EXPECT_EQ(at(20, 15), black_colour);  // the copy one pixel to the left
  EXPECT_EQ(at(27, 15), black_colour);  // and to the right
  EXPECT_EQ(at(23, 11), black_colour);  // above
  EXPECT_EQ(at(23, 24), black_colour);  // below
  EXPECT_EQ(at(20, 11), black_colour);  // and the corners
  EXPECT_EQ(at(18, 15), blue_colour);   // nothing two pixels out
  EXPECT_EQ(at(29, 15), blue_colour);
}

TEST_F(Pixels, FourCopiesGoOnlyOnTheDiagonals) {
  r.set_colour(red_colour);
  draw_text_outline(r, 20, 10, "I", 3, black_colour, 4, 1, 1);
  // Each copy is shifted about 2 pixels both ways: a rim two pixels wide,
  // and nothing at the full distance straight above, where an 8-copy
  // outline would reach.
  EXPECT_EQ(at(19, 10), black_colour);
  EXPECT_EQ(at(28, 10), black_colour);
  EXPECT_EQ(at(19, 25), black_colour);
  EXPECT_EQ(at(28, 25), black_colour);
  EXPECT_EQ(at(23, 9), blue_colour);
  EXPECT_EQ(at(18, 15), blue_colour);
  EXPECT_EQ(at(23, 15), red_colour);
  r.clear(blue_colour);
  draw_text_outline(r, 20, 10, "I", 3, black_colour, 8, 1, 1);
  EXPECT_EQ(at(23, 9), black_colour);
}

TEST_F(Pixels, OneCopySitsUpAndToTheRight) {
  r.set_colour(red_colour);
  draw_text_outline(r, 20, 10, "I", 3, black_colour, 1, 1, 1);
  EXPECT_EQ(at(28, 10), black_colour);  // up-right of the glyph
  EXPECT_EQ(at(19, 25), blue_colour);   // nothing down-left
}

TEST_F(Pixels, HashBreaksLinesInEveryCopy) {
  r.set_colour(red_colour);
  draw_text_outline(r, 2, 2, "I#I", 1, black_colour, 8, 1, 1);
  EXPECT_EQ(at(5, 7), red_colour);
  EXPECT_EQ(at(5, 23), red_colour);   // second line, 16 pixels lower
  EXPECT_EQ(at(2, 23), black_colour);  // with its own rim
}

TEST_F(Pixels, SpriteOutlineLeavesARimOfTheGivenColour) {
  eng::SpriteStore store;
  eng::Image square(6, 6, eng::make_pixel(red_colour, 255));
  store.put(7, eng::sprite_from_images({square}, 0, 0));
  eng::Instance inst;
  inst.sprite = 7;
  inst.xscale = 1;
  r.set_colour(red_colour);
  sprite_outline(r, store, inst, 20, 20, 2, white_colour, 4);
  EXPECT_EQ(r.colour(), red_colour);
  r.draw_sprite(*store.find(7), 0, 20, 20);  // the caller's own draw
  EXPECT_EQ(at(22, 22), red_colour);
  // The copies sit on the diagonals about 1.4 pixels out: a one-pixel rim
  // all round (x 19 and 26, y 19 and 26) in the one colour.
  for (int i = 19; i <= 26; ++i) {
    EXPECT_EQ(at(i, 19), white_colour) << i;
    EXPECT_EQ(at(i, 26), white_colour) << i;
    EXPECT_EQ(at(19, i), white_colour) << i;
    EXPECT_EQ(at(26, i), white_colour) << i;
  }
  EXPECT_EQ(at(18, 18), blue_colour);
  EXPECT_EQ(at(27, 22), blue_colour);
  // A missing sprite draws nothing.
  inst.sprite = 99;
  r.clear(blue_colour);
  sprite_outline(r, store, inst, 20, 20, 2, white_colour, 4);
  EXPECT_EQ(at(19, 19), blue_colour);
}

class PanelDrawing : public testing::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    r.begin_frame(569, 320);
    r.clear(blue_colour);
    state.drawing.renderer = &r;
    state.drawing.sprites = &store;
    state.drawing.fnt_Arial = r.fonts().add_test_font(8, 16);
    store.put(30, eng::sprite_from_images({eng::Image(20, 10, eng::make_pixel(0x00FF00, 255))}, 10, 5));
    std::vector<eng::Image> icons;
    for (int f = 0; f < 8; ++f) icons.emplace_back(4, 4, eng::make_pixel(f == 5 ? red_colour : black_colour, 255));
    store.put(31, eng::sprite_from_images(icons, 2, 2));
    std::vector<eng::Image> spin;
    for (int f = 0; f < 4; ++f) spin.emplace_back(2, 2, eng::make_pixel(0x010101 * (f + 1), 255));
    store.put(32, eng::sprite_from_images(spin, 1, 1));
    state.drawing.spr_sub_menu = 30;
    state.drawing.spr_menu_icons = 31;
    state.drawing.spr_loading = 32;
  }
  eng::Colour at(int x, int y) { return eng::pixel_colour(r.frame().get(x, y)); }

  eng::Renderer r;
  eng::SpriteStore store;
};

TEST_F(PanelDrawing, ErrorPanelDrawsPanelCloseIconAndText) {
  error_init(state, error_no_connection);
  error_draw(state, 569);
  EXPECT_EQ(at(284, 43), 0x00FF00u);   // the panel, centred at (vw / 2, 43)
  EXPECT_EQ(at(284 + 155, 43), red_colour);  // frame 5 of the menu icons
  // The text is centred on (vw / 2, 97) at half size: white pixels on its row.
  int white = 0;
  for (int x = 200; x < 370; ++x) white += at(x, 97) == white_colour;
  EXPECT_GT(white, 10);
  EXPECT_EQ(at(150, 97), blue_colour);  // "No connection found." at half size is ~80 pixels wide
}

TEST_F(PanelDrawing, SpinnerDrawsItsFrameAtTheCentreAndTimesOut) {
  LoadSpinner sp;
  load_init(sp);
  for (int i = 0; i < 8; ++i) load_bar(state, sp, 569, 320);
  EXPECT_EQ(sp.load_index, 2);
  EXPECT_EQ(at(284, 160), 0x030303u);  // frame 2 at (vw / 2, vh / 2)
  for (int i = 8; i < 300; ++i) load_bar(state, sp, 569, 320);
  EXPECT_EQ(sp.load, 0);
  EXPECT_EQ(state.error, "No connection found.");
}

TEST(Effects, ScreenShakeStopsFollowingAndMovesAtMostFourPixels) {
  eng::Runtime rt;
  for (int i = 0; i < 200; ++i) {
    rt.view(0).follow = 5;
    rt.view(0).x = 100;
    screen_shake(rt);
    EXPECT_EQ(rt.view(0).follow, eng::no_instance);
    EXPECT_GE(rt.view(0).x, 96);
    EXPECT_LE(rt.view(0).x, 104);
  }
}

TEST(Effects, ObscureBlacksOutAnUnfocusedDesktopWindowOnly) {
  eng::Runtime rt;
  State& s = rt.emplace<State>();
  eng::Renderer r;
  r.begin_frame(40, 30);
  s.drawing.renderer = &r;
  bool focused = true;
  s.media.window_focused = [&] { return focused; };
  r.clear(blue_colour);
  draw_obscure(rt, 40, 30);
  EXPECT_EQ(eng::pixel_colour(r.frame().get(10, 10)), blue_colour);
  focused = false;
  draw_obscure(rt, 40, 30);
  EXPECT_EQ(eng::pixel_colour(r.frame().get(10, 10)), black_colour);
  r.clear(blue_colour);
  rt.platform().os = eng::OsType::ios;
  draw_obscure(rt, 40, 30);
  EXPECT_EQ(eng::pixel_colour(r.frame().get(10, 10)), blue_colour);
}

}  // namespace
}  // namespace game
