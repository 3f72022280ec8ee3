// Drawing: decorations, labels, text boxes with masks, selections and the
// caret, spinners, culling and scroll boxes, read back from headless frames.
#include <cmath>

#include "fixture.h"

namespace wintk {
namespace {

struct WintkDraw : ToolkitFixture {
  WintkDraw() {
    enter_room(runtime, 480, 320);
    tk.globals().f_text = renderer.fonts().add_test_font();  // 8 px a character, 16 a line
  }
  // Draws the tree on a white frame.
  const eng::Image& draw(int root) {
    renderer.begin_frame(480, 320);
    renderer.clear(eng::c_white);
    tk.wle_draw(root, 1, 1);
    return renderer.frame();
  }
  static eng::Colour at(const eng::Image& img, int x, int y) { return eng::pixel_colour(img.get(x, y)); }
  static int red(const eng::Image& img, int x, int y) { return static_cast<int>(at(img, x, y) & 255); }
  // An element placed by hand at a box, in a room-sized overlapping root.
  int place(int kind, double x1, double y1, double x2, double y2) {
    int el = tk.wle_create(kind);
    for (auto [s, v] : {std::pair{slot::x1, x1}, {slot::y1, y1}, {slot::x2, x2}, {slot::y2, y2}}) tk.set_slot(el, s, v);
    return el;
  }
};

TEST_F(WintkDraw, ShadowBackgroundBorderAndCentredLabel) {
  int canvas = place(et_canvas, 100, 100, 200, 160);
  tk.wle_set(canvas, "drop-shadow", 2);
  tk.wle_set(canvas, "drop-shadow-spread", 10);
  tk.wle_set(canvas, "drop-shadow-intensity", 0.2);
  tk.wle_set(canvas, "background-alpha", 1);
  tk.wle_set(canvas, "background-1", 0x0000FF);  // red at the top, blue at the bottom
  tk.wle_set(canvas, "background-2", 0x0000FF);
  tk.wle_set(canvas, "background-3", 0xFF0000);
  tk.wle_set(canvas, "background-4", 0xFF0000);
  tk.wle_set(canvas, "border-size", 2);
  tk.wle_set(canvas, "border-color", 0x00FF00);
  int label = place(et_label, 100, 100, 200, 160);
  tk.wle_set(label, "font", font_text);
  tk.wle_set(label, "text", "ab");
  tk.wle_set(label, "color", 0x000000);
  tk.wle_add(canvas, label);
  const eng::Image& img = draw(canvas);
  // The border just outside the box, two pixels wide.
  EXPECT_EQ(at(img, 98, 130), 0x00FF00u);
  EXPECT_EQ(at(img, 99, 130), 0x00FF00u);
  EXPECT_EQ(at(img, 202, 130), 0x00FF00u);
  EXPECT_NE(at(img, 97, 130), 0x00FF00u);
  // The gradient inside: red at the top, blue at the bottom.
  EXPECT_GT(red(img, 110, 101), 200);
  EXPECT_LT(red(img, 110, 158), 60);
  // The shadow to the lower right, not the upper left.
  EXPECT_LT(red(img, 206, 150), 255);
  EXPECT_LT(red(img, 150, 166), 255);
  EXPECT_EQ(at(img, 91, 91), 0xFFFFFFu);
  // The label's two glyph boxes centred on (150, 130): 16 x 16 of text from
  // (142, 122), each glyph 6 x 12 inset by (1, 2).
  for (int gx : {143, 151}) {
    EXPECT_EQ(at(img, gx, 124), 0x000000u) << gx;
    EXPECT_EQ(at(img, gx + 5, 135), 0x000000u) << gx;
  }
  EXPECT_NE(at(img, 142, 124), 0x000000u);
  EXPECT_NE(at(img, 149, 124), 0x000000u);
}

TEST_F(WintkDraw, BackgroundAlphaIsTheProduct) {
  const struct {
    double alpha, background;
    int expected;  // the red channel over white, black drawn
  } cases[] = {{0.5, 0.5, 191}, {0.5, 0.02, 255}, {1, 1, 0}, {0, 1, 255}};
  for (const auto& c : cases) {
    int el = place(et_canvas, 10, 10, 50, 50);
    tk.wle_set(el, "alpha", c.alpha);
    tk.wle_set(el, "background-alpha", c.background);
    for (const char* b : {"background-1", "background-2", "background-3", "background-4"}) tk.wle_set(el, b, 0);
    EXPECT_NEAR(red(draw(el), 30, 30), c.expected, 1) << c.alpha << " x " << c.background;
    tk.wle_destroy(el, false);
  }
}

TEST_F(WintkDraw, ContainerAtAlphaZeroStillShowsItsChildren) {
  int box = place(et_container, 0, 0, 100, 100);
  tk.wle_set(box, "alpha", 0);
  int child = place(et_canvas, 10, 10, 30, 30);
  tk.wle_set(child, "background-alpha", 1);
  for (const char* b : {"background-1", "background-2", "background-3", "background-4"}) tk.wle_set(child, b, 0);
  tk.wle_add(box, child);
  EXPECT_EQ(at(draw(box), 20, 20), 0x000000u);
  tk.wle_set(child, "alpha", 0);  // a canvas at 0 draws no decoration
  EXPECT_EQ(at(draw(box), 20, 20), 0xFFFFFFu);
}

TEST_F(WintkDraw, PasswordShowsOneStarACharacter) {
  int tb = place(et_textbox, 100, 100, 200, 120);
  tk.wle_set(tb, "font", font_text);
  tk.wle_set(tb, "text", "a b");
  const eng::Image& open = draw(tb);
  // Three characters centred on 150: 126 to 174... from 138 to 162.
  EXPECT_EQ(at(open, 139, 110), 0x000000u);
  EXPECT_EQ(at(open, 147, 110), 0xFFFFFFu);  // the blank
  tk.wle_set(tb, "password", 1);
  const eng::Image& masked = draw(tb);
  for (int x : {139, 147, 155}) EXPECT_EQ(at(masked, x, 110), 0x000000u) << x;
  EXPECT_EQ(at(masked, 163, 110), 0xFFFFFFu);
}

TEST_F(WintkDraw, SelectionBandAndBlinkingCaret) {
  int tb = place(et_textbox, 100, 100, 200, 130);
  tk.wle_set(tb, "font", font_text);
  tk.wle_set(tb, "text", "abcde");
  tk.wle_set(tb, "select1", 2);
  tk.wle_set(tb, "select2", 4);
  tk.wle_set(tb, "select-color", 0xFF0000);  // blue
  tk.wle_focus(tb);
  // Text 40 wide centred on 150: from 130; letters 2 and 3 from 138 to 154.
  const eng::Image& img = draw(tb);
  const int band = 255 - static_cast<int>(std::round(255 * 0.3));
  EXPECT_NEAR(red(img, 146, 103), band, 2);
  EXPECT_NEAR(red(img, 139, 103), band, 2);
  EXPECT_EQ(red(img, 136, 103), 255);
  EXPECT_EQ(red(img, 156, 103), 255);
  tk.wle_set(tb, "select2", 2);  // the caret after the first letter, at 138
  runtime.platform().advance_us(399000);
  EXPECT_EQ(at(draw(tb), 138, 103), 0x000000u);
  runtime.platform().advance_us(1000);
  EXPECT_EQ(at(draw(tb), 138, 103), 0xFFFFFFu);
}

TEST_F(WintkDraw, SpinnerCircles) {
  int sp = place(et_spinner, 100, 100, 196, 196);  // k = 2, middle (148, 148)
  tk.wle_set(sp, "color", 0);
  const eng::Image& img = draw(sp);
  EXPECT_EQ(at(img, 148 + 32, 148), 0x000000u);  // radius 12, straight right
  const double a = -36 * 3.14159265358979 / 180;
  int x = static_cast<int>(std::round(148 + 32 * std::cos(a))), y = static_cast<int>(std::round(148 - 32 * std::sin(a)));
  EXPECT_EQ(at(img, x, y), 0x000000u);  // the next, 36 degrees clockwise on the screen
  EXPECT_GT(y, 148);
  EXPECT_EQ(at(img, 148, 148), 0xFFFFFFu);
}

TEST_F(WintkDraw, CulledBoxesDrawNothing) {
  const struct {
    double x1, y1, x2, y2;
  } boxes[] = {{50, 50, 50, 100}, {480, 50, 500, 100}, {10, 320, 50, 330}, {-20, 10, 0, 50}};
  for (const auto& b : boxes) {
    int el = place(et_canvas, b.x1, b.y1, b.x2, b.y2);
    tk.wle_set(el, "border-size", 3);
    const eng::Image& img = draw(el);
    bool drawn = false;
    for (eng::Pixel p : img.pixels) drawn |= eng::pixel_colour(p) != 0xFFFFFF;
    EXPECT_FALSE(drawn) << b.x1 << "," << b.y1;
    tk.wle_destroy(el, false);
  }
}

TEST_F(WintkDraw, ScrollboxWithoutSurface) {
  int sb = place(et_scrollbox, 100, 100, 200, 200);
  EXPECT_EQ(at(draw(sb), 150, 150), 0xFFFFFFu);
  tk.globals().debug_mode = 1;
  EXPECT_EQ(at(draw(sb), 150, 150), 0x000000u);  // the cross
}

TEST_F(WintkDraw, ScrollboxShowsTheTopOfItsSurface) {
  int sb = place(et_scrollbox, 100, 100, 200, 200);
  int s = tk.scrollbox_surface(sb, 90, 100);
  renderer.surface_set_target(s);
  renderer.clear(0x0000FF);
  renderer.surface_reset_target();
  tk.wle_set(sb, "scroll", 40);
  const eng::Image& img = draw(sb);
  EXPECT_EQ(at(img, 105, 101), 0x0000FFu);
  EXPECT_LT(red(img, 195, 150), 255);  // the strip
}

TEST_F(WintkDraw, NegativeShadowFallsUpAndLeft) {
  int el = place(et_canvas, 100, 100, 200, 160);
  tk.wle_set(el, "drop-shadow", -3);
  tk.wle_set(el, "drop-shadow-intensity", 0.3);
  const eng::Image& img = draw(el);
  // Layers reach 8 past the shifted box: from 89 to 205 across.
  EXPECT_LT(red(img, 91, 130), 255);
  EXPECT_LT(red(img, 150, 91), 255);
  EXPECT_EQ(red(img, 207, 130), 255);
  EXPECT_EQ(red(img, 150, 167), 255);
}

TEST_F(WintkDraw, LabelTooHighForItsBoxIsScaledDown) {
  int tall = renderer.fonts().add_test_font(8, 20);
  int el = place(et_label, 100, 100, 200, 110);  // 10 high for a 20-pixel line
  tk.wle_set(el, "font", tall);
  tk.wle_set(el, "text", "a");
  tk.wle_set(el, "color", 0);
  EXPECT_EQ(at(draw(el), 150, 105), 0x000000u);
  EXPECT_EQ(at(draw(el), 150, 112), 0xFFFFFFu);  // the unscaled glyph would reach 113
  // A box narrower than its paddings draws nothing rather than a mirror.
  tk.wle_set(el, "padding-top", 30);
  const eng::Image& img = draw(el);
  bool drawn = false;
  for (eng::Pixel p : img.pixels) drawn |= eng::pixel_colour(p) != 0xFFFFFF;
  EXPECT_FALSE(drawn);
}

TEST_F(WintkDraw, EmptyTextboxShowsItsTipAndCentredCaret) {
  int tb = place(et_textbox, 100, 100, 200, 130);
  tk.wle_set(tb, "font", font_text);
  tk.wle_set(tb, "tip-text", "tip");
  tk.wle_set(tb, "tip-color", 0x0000FF);
  const eng::Image& tip = draw(tb);
  EXPECT_EQ(at(tip, 140, 115), 0x0000FFu);
  EXPECT_EQ(at(tip, 150, 103), 0xFFFFFFu);
  tk.wle_focus(tb);
  EXPECT_EQ(at(draw(tb), 150, 103), 0x000000u);  // the caret at the centre
}

TEST_F(WintkDraw, ScrollbarThumbOnlyWhenTheContentIsTaller) {
  int sb = place(et_scrollbox, 100, 100, 200, 200);
  tk.scrollbox_surface(sb, 90, 100);
  tk.wle_set(sb, "content-h", 100);
  tk.wle_set(sb, "scrollbar-height", 30);
  const int strip = red(draw(sb), 195, 110);
  EXPECT_NEAR(strip, 230, 2);  // black at 0.1
  tk.wle_set(sb, "content-h", 300);
  EXPECT_NEAR(red(draw(sb), 195, 110), 207, 2);  // the thumb over the strip
  EXPECT_NEAR(red(draw(sb), 195, 150), 230, 2);
}

// A 40 x 20 sprite: red left half, blue right half.
TEST_F(WintkDraw, BackgroundSpriteFillModes) {
  eng::SpriteStore sprites;
  eng::Sprite sp;
  sp.width = 40;
  sp.height = 20;
  eng::Image frame(40, 20, eng::make_pixel(0x0000FF, 255));
  for (int y = 0; y < 20; ++y)
    for (int x = 20; x < 40; ++x) frame.set(x, y, eng::make_pixel(0xFF0000, 255));
  sp.frames.push_back(frame);
  sprites.put(7, sp);
  eng::Runtime rt;
  enter_room(rt, 480, 320);
  ToolkitOptions o = test_options();
  o.sprites = &sprites;
  Toolkit t(rt, renderer, o);
  const struct {
    int fill;
    eng::Colour left, right;  // at x 102 and x 117 of a 20 x 20 box from 100
  } cases[] = {
      {0, 0x0000FF, 0xFF0000},  // stretched: both halves
      {1, 0x0000FF, 0xFF0000},  // the middle 20 x 20: 10 red, 10 blue
      {2, 0x0000FF, 0x0000FF},  // the top-left 20 x 20: all red
      {3, 0x0000FF, 0xFF0000},  // scaled to cover, centred
  };
  for (const auto& c : cases) {
    int el = t.wle_create(et_canvas);
    for (auto [slot_number, v] : {std::pair{slot::x1, 100}, {slot::y1, 100}, {slot::x2, 120}, {slot::y2, 120}})
      t.set_slot(el, slot_number, v);
    t.wle_set(el, "background-alpha", 1);
    t.wle_set(el, "background-sprite", 7);
    t.wle_set(el, "background-sprite-fill", c.fill);
    renderer.begin_frame(480, 320);
    renderer.clear(eng::c_white);
    t.wle_draw(el, 1, 1);
    EXPECT_EQ(at(renderer.frame(), 102, 110), c.left) << c.fill;
    EXPECT_EQ(at(renderer.frame(), 117, 110), c.right) << c.fill;
    t.wle_destroy(el, false);
  }
}

// Values from a document may be anything finite: the window still lays out,
// steps and draws, and a huge shadow spread or border costs a bounded
// number of layers.
TEST_F(WintkDraw, HostileValuesStillDraw) {
  const char* extremes[] = {"1e308", "-1e308", "1e300", "4e9", "-4e9", "0.000001"};
  for (const char* v : extremes) {
    std::string p = std::string("property[") + "%s=" + v + "]";
    std::string attrs;
    for (const char* name : {"padding-left", "margin-top", "width", "height", "x-offset", "border-size",
                             "drop-shadow", "drop-shadow-spread", "arrow-size", "arrow-length", "alpha",
                             "background-alpha", "preferred-width", "animation", "font"}) {
      char buf[200];
      std::snprintf(buf, sizeof buf, p.c_str(), name);
      attrs += " ";
      attrs += buf;
    }
    int root = load("<layout><canvas" + attrs + "><label" + attrs + ">x</label><arrow" + attrs +
                    "></arrow><textbox" + attrs + "></textbox><multielement" + attrs +
                    "><label>y</label></multielement></canvas></layout>");
    tk.wle_show(root);
    for (int frame = 0; frame < 3; ++frame) {
      if (tk.wle_step(root, 10, 10)) tk.wle_position(root, 0, 0, 480, 320);
      draw(root);
      renderer.begin_frame(480, 320);
      tk.wle_draw(root, 1, 0);
    }
    tk.wle_destroy(root, false);
  }
}

}  // namespace
}  // namespace wintk
