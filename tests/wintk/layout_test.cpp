// The box layout: size specs, rows, columns, overlapping containers, scroll
// boxes, cells, text measurement and a tree shaped like the message window.
#include "fixture.h"

namespace wintk {
namespace {

using Box = std::array<double, 4>;

// The 480 by 320 room matters to the offset test, where offsets are fractions of the room's size.
struct WintkLayout : ToolkitFixture {
  WintkLayout() { enter_room(runtime, 480, 320); }
  // A child of p with fixed render ranges and no size of its own to measure.
  int child(int p, double min_w, double max_w, double min_h = 10, double max_h = 10) {
    int c = tk.wle_create(et_arrow);
    tk.wle_set(c, "width", min_w);
    tk.wle_set(c, "height", min_h);
    // Differing limits give a range from the minimum, stored as the content size, up to 65535. A
    // fixed size skips this and keeps the plain number set above.
    if (max_w != min_w) tk.wle_set(c, "width", size_max), tk.wle_set(c, "content-w", min_w);
    if (max_h != min_h) tk.wle_set(c, "height", size_max), tk.wle_set(c, "content-h", min_h);
    // A finite maximum replaces size_max with the preferred spec: child(p, 50, 150) ends as a
    // range of 50 to 150, and one with 65535 as its maximum keeps size_max.
    if (max_w != min_w && max_w != 65535) tk.wle_set(c, "width", size_preferred), tk.wle_set(c, "min-width", min_w), tk.wle_set(c, "preferred-width", max_w);
    tk.wle_add(p, c);
    return c;
  }
};

TEST_F(WintkLayout, SizeSpecs) {
  // The content measures 50 and the horizontal padding adds 10. The minimum spec gives 60 to 60,
  // the maximum spec 60 to 65535 with no padding added to the limit, and a plain 42.5 becomes
  // 52.5. Negative sizes go to the nearest spec: -10.4 gives the range of size_min, -10.6 that of
  // size_max. The preferred spec ignores the content and gives 10 to 100 before padding when no
  // limits are set.
  const struct {
    double size;
    double lo, hi;
  } cases[] = {{size_min, 60, 60},  {size_max, 60, 65535}, {size_preferred, 20, 110},
               {42.5, 52.5, 52.5},  {-10.4, 60, 60},       {-10.6, 60, 65535}, {0, 10, 10}};
  int el = tk.wle_create(et_label);
  tk.wle_set(el, "padding-left", 5);
  tk.wle_set(el, "padding-right", 5);
  for (const auto& c : cases) {
    tk.wle_set_renderwh(el, c.size, c.size, 50, 50);
    EXPECT_EQ(tk.num(el, slot::render_min_width), c.lo) << c.size;
    EXPECT_EQ(tk.num(el, slot::render_max_width), c.hi) << c.size;
    // No vertical padding: the height range lacks the 10.
    double vlo = c.lo - 10, vhi = c.hi == 65535 ? 65535 : c.hi - 10;
    EXPECT_EQ(tk.num(el, slot::render_min_height), vlo) << c.size;
    EXPECT_EQ(tk.num(el, slot::render_max_height), vhi) << c.size;
  }
}

TEST_F(WintkLayout, RowSharesWhatIsLeftByFactor) {
  for (double inner : {200.0, 300.0}) {
    int root = tk.wle_create(et_multielement);
    int a = child(root, 50, 150), b = child(root, 50, 50);
    tk.wle_position(root, 0, 0, inner, 40);
    EXPECT_EQ(tk.num(root, slot::content_min_w), 100);
    EXPECT_EQ(tk.num(root, slot::content_w), 200);
    // The minimums add up to 100 and the maximums to 200. With 200 inside, the 100 left over are
    // half of the summed maximum, so a gets half of its slack of 100 and is 100 wide. With 300 the
    // 200 left over make the factor 1 and a reaches its full 150. Child b has no slack and just
    // follows, so at 200 the row ends at 150 and is not filled.
    double wa = inner == 200 ? 100 : 150;
    EXPECT_EQ(box(tk, a), (Box{0, 0, wa, 10})) << inner;
    EXPECT_EQ(box(tk, b), (Box{wa, 0, wa + 50, 10})) << inner;
    tk.wle_destroy(root, false);
  }
}

TEST_F(WintkLayout, EmptyRowAndColumnUseNoShare) {
  // Without children the sums that a share is measured against are 0; the row must still come out
  // with its given rectangle.
  int root = tk.wle_create(et_multielement);
  tk.wle_position(root, 0, 0, 100, 100);
  EXPECT_EQ(tk.num(root, slot::content_w), 0);
  EXPECT_EQ(box(tk, root), (Box{0, 0, 100, 100}));
}

TEST_F(WintkLayout, FloatsAndCentreInARow) {
  int root = tk.wle_create(et_multielement);
  tk.wle_set(root, "padding-left", 10);
  tk.wle_set(root, "padding-right", 10);
  int right = child(root, 30, 30), next = child(root, 20, 20), centred = child(root, 40, 40), last = child(root, 5, 5);
  tk.wle_set(right, "horizontal-float", 1);
  tk.wle_set(right, "margin-right", 4);
  tk.wle_set(centred, "center", 1);
  // The inner box runs from 10 to 190. The right float ends at 190 - 4 = 186, the next child
  // starts at 10 and leaves the cursor at 30, and the centred one has its middle at (30 + 190) / 2
  // = 110, so it spans 90 to 130. Vertically its 10 pixels sit in the middle of 50, at 20.
  tk.wle_position(root, 0, 0, 200, 50);
  EXPECT_EQ(box(tk, right), (Box{156, 0, 186, 10}));  // the inner right edge less its margin
  EXPECT_EQ(box(tk, next), (Box{10, 0, 30, 10}));     // the cursor did not move
  // Centred between the cursor and the far edge, advancing nothing.
  EXPECT_EQ(box(tk, centred), (Box{(30 + 190) / 2.0 - 20, 20, (30 + 190) / 2.0 + 20, 30}));
  // It starts at 30, where the second child ended, so neither the float nor the centred child
  // moved the cursor.
  EXPECT_EQ(box(tk, last), (Box{30, 0, 35, 10}));
}

TEST_F(WintkLayout, CentredTweeningChildAdvancesNothing) {
  int root = tk.wle_create(et_multielement);
  int a = child(root, 10, 10), centred = child(root, 20, 20), c = child(root, 5, 5);
  tk.wle_set(centred, "center", 1);
  // Started before the layout, so that the to-copy exists when the row is placed. The cell runs
  // from the cursor at 10 to 200, its middle is 105, and a copy 20 wide starts at 95.
  tk.wle_tween(centred);
  tk.wle_position(root, 0, 0, 200, 50);
  EXPECT_EQ(tk.num(c, slot::x1), tk.num(a, slot::x2));
  // Its to-copy is placed where the tween leads: centred in its cell.
  EXPECT_EQ(tk.num(tk.tween_to_of(centred), slot::x1), (10 + 200) / 2.0 - 10);
}

TEST_F(WintkLayout, OverlappingChildrenFillTheInnerBox) {
  int root = tk.wle_create(et_canvas);
  tk.wle_set(root, "overlapping", 1);
  int c = tk.wle_create(et_container);  // 0 to 65535 both ways
  tk.wle_set(c, "margin-left", 10);
  tk.wle_add(root, c);
  tk.wle_position(root, 0, 0, 300, 200);
  // The container has no limit of its own worth the name, so it is cut to the parent's inner box,
  // and its left margin comes off that: 10 to 300.
  EXPECT_EQ(box(tk, c), (Box{10, 0, 300, 200}));
}

TEST_F(WintkLayout, ScrollboxStacksInItsOwnCoordinates) {
  int root = tk.wle_create(et_canvas);
  tk.wle_set(root, "overlapping", 1);
  int sb = tk.wle_create(et_scrollbox);
  tk.wle_set(sb, "width", size_max);
  tk.wle_set(sb, "height", size_max);
  tk.wle_add(root, sb);
  int a = child(sb, 50, 100, 20, 20), b = child(sb, 30, 30, 15, 15), c = child(sb, 10, 10, 40, 40);
  tk.wle_set(b, "margin-top", 3);
  tk.wle_set(c, "center", 1);  // counts for nothing
  int bottom = child(sb, 10, 10, 30, 30);
  tk.wle_set(bottom, "vertical-float", 1);  // nor does one floating to the bottom
  // The scroll box lies at 100, 100, but its children are placed from 0, 0. Child a takes up 20 of
  // height, b starts after its margin at 23 and ends at 38.
  tk.wle_position(root, 100, 100, 300, 300);
  EXPECT_EQ(box(tk, a), (Box{0, 0, 100, 20}));  // at most its own maximum
  EXPECT_EQ(box(tk, sb), (Box{100, 100, 300, 300}));
  EXPECT_EQ(box(tk, b), (Box{0, 23, 30, 38}));
  // The height is 20 + 3 + 15 = 38; the 40 of the centred child and the 30 of the floating one are
  // left out.
  EXPECT_EQ(tk.num(sb, slot::content_h), 38);
}

TEST_F(WintkLayout, ScrollboxOffersItsWidthLessTheStrip) {
  int sb = tk.wle_create(et_scrollbox);
  // With no upper limit this child takes all the width it is offered, so its box shows the offer:
  // 200 less 10 for the strip.
  int a = child(sb, 50, 65535);
  tk.wle_position(sb, 0, 0, 200, 100);
  EXPECT_EQ(box(tk, a), (Box{0, 0, 190, 10}));
}

TEST_F(WintkLayout, ScrollboxMeasuresAFixedHeight) {
  int sb = tk.wle_create(et_scrollbox);
  int wide = child(sb, 70, 70, 500, 500);
  tk.wle_set(wide, "margin-left", 3);
  child(sb, 20, 20, 500, 500);
  int root = tk.wle_create(et_canvas);
  tk.wle_add(root, sb);
  tk.wle_position(root, 0, 0, 480, 320);
  // The children are 500 high each, yet the box asks for 64 whatever it holds, since its content
  // can scroll. Its width does follow the children: the widest with its margin, 70 + 3, and not
  // the sum of both.
  EXPECT_EQ(tk.num(sb, slot::render_min_height), 64);
  EXPECT_EQ(tk.num(sb, slot::render_max_height), 64);
  EXPECT_EQ(tk.num(sb, slot::render_min_width), 73);
}

TEST_F(WintkLayout, RootTakesTheRectangleExactly) {
  int root = tk.wle_create(et_label);
  tk.wle_set(root, "width", 10);
  tk.wle_set(root, "margin-left", 30);
  tk.wle_set(root, "x-offset", 1);
  tk.wle_position(root, 5, 6, 70, 80);
  // For the root the caller's rectangle wins: its own width, margin and offset are all ignored.
  EXPECT_EQ(box(tk, root), (Box{5, 6, 70, 80}));
}

TEST_F(WintkLayout, OffsetMovesOnlyTheElement) {
  int root = tk.wle_create(et_container);
  int a = child(root, 10, 10), b = child(root, 10, 10);
  tk.wle_set(a, "x-offset", 1);
  tk.wle_set(a, "y-offset", -0.5);
  tk.wle_position(root, 0, 0, 100, 100);
  // Offsets count in room sizes: 1 moves the element right by 480, and -0.5 moves it up by 160.
  // They are applied after stacking, so b still lies below the place a would have had, at 10.
  EXPECT_EQ(box(tk, a), (Box{480, -160, 490, -150}));
  EXPECT_EQ(box(tk, b), (Box{0, 10, 10, 20}));
}

TEST_F(WintkLayout, SpinnerKeepsItsRangesAndZeroSizeTakesNoSpace) {
  int root = tk.wle_create(et_container);
  int spin = tk.wle_create(et_spinner);
  tk.wle_add(root, spin);
  int hidden = child(root, 0, 0, 0, 0);
  int invisible = child(root, 10, 10);
  tk.wle_set(invisible, "alpha", 0);  // still takes its full space
  int after = child(root, 10, 10);
  tk.wle_position(root, 0, 0, 100, 100);
  // The spinner's width limit is 65536, one above the usual 65535, which shows that its own ranges
  // are kept and not worked out from a size spec.
  EXPECT_EQ(tk.num(spin, slot::render_max_width), 65536);
  EXPECT_EQ(tk.num(spin, slot::render_max_height), 65535);
  // A child of size 0 starts where the spinner ends, and the next one starts at the same height.
  EXPECT_EQ(tk.num(hidden, slot::y1), tk.num(spin, slot::y2));
  EXPECT_EQ(tk.num(invisible, slot::y1), tk.num(hidden, slot::y1));  // the zero-size child adds nothing
  EXPECT_EQ(tk.num(after, slot::y1), tk.num(invisible, slot::y1) + 10);
}

TEST_F(WintkLayout, WrappingLabelIsMeasuredAtItsLastWidth) {
  int root = tk.wle_create(et_canvas);
  int label = tk.wle_create(et_label);
  tk.wle_add(root, label);
  tk.globals().f_text = renderer.fonts().add_test_font();
  tk.wle_set(label, "font", font_text);
  tk.wle_set(label, "text-wrapping", 1);
  tk.wle_set(label, "width", size_max);
  tk.wle_set(label, "text", "aaaa bb cc");  // 8 px a character, 16 a line
  tk.wle_position(root, 0, 0, 480, 320);     // never placed: each word a line
  // The widest word, "aaaa", is 4 times 8 = 32 wide, and three words on a line each make 3 times
  // 16 = 48.
  EXPECT_EQ(tk.num(label, slot::content_w), 32);
  EXPECT_EQ(tk.num(label, slot::content_h), 48);
  tk.wle_position(root, 0, 0, 480, 320);  // placed now, but not measured again
  EXPECT_EQ(tk.num(label, slot::content_h), 48);
  // A new layout alone keeps the old measurement. With this flag the label is measured again, now
  // at the width it was last placed with, and its 10 characters, 80 pixels, fit on one line.
  tk.wle_set(label, "content-changed", 1);
  tk.wle_position(root, 0, 0, 480, 320);
  EXPECT_EQ(tk.num(label, slot::content_h), 16);
}

TEST_F(WintkLayout, FontsResolvedAtEachUse) {
  int label = tk.wle_create(et_label);
  // The element stores which font it wants, not the font itself, so the title font may be supplied
  // or replaced later.
  tk.wle_set(label, "font", font_title);
  tk.wle_set(label, "text", "abc");
  tk.globals().f_title = renderer.fonts().add_test_font(10, 20);
  tk.wle_position(label, 0, 0, 1, 1);
  EXPECT_EQ(tk.num(label, slot::content_w), 30);
  tk.globals().f_title = renderer.fonts().add_test_font(3, 5);
  // Replacing the font does not go with a new measurement here, so the test asks for one: 3
  // characters of 3 pixels are 9, where the first font gave 30.
  tk.wle_set(label, "content-changed", 1);
  tk.wle_position(label, 0, 0, 1, 1);
  EXPECT_EQ(tk.num(label, slot::content_w), 9);
  EXPECT_EQ(tk.num(label, slot::content_h), 5);
}

// The tree of the message window, for two text widths t.
TEST_F(WintkLayout, MessageShapedWindow) {
  for (int t : {100, 388}) {
    eng::Runtime rt;
    eng::Renderer r;
    ToolkitOptions o;
    // Characters 4 wide make the text exactly t pixels: 25 characters for 100 and 97 for 388.
    o.make_font = [](eng::FontStore& fonts, std::string_view, double, bool) { return fonts.add_test_font(4, 16); };
    Toolkit k(rt, r, o);
    enter_room(rt, 480, 320);
    int root = k.wle_load(
        "<layout><canvas><canvas name[inner] property[width=min] property[height=min] property[margin-left=20]>"
        "<multielement name[row] property[width=max] property[height=52]>"
        "<label name[label] property[width=max] property[height=max] property[padding-left=20]"
        " property[padding-right=20] property[font=@f_text]>" + std::string(t / 4, 'x') + "</label>"
        "<canvas name[holder] property[width=min]><arrow name[arrow] property[width=32] property[height=max]>"
        "</arrow></canvas></multielement></canvas></canvas></layout>");
    k.wle_position(root, 0, 0, 480, 320);
    const double T = t;
    // After the margin of 20 come the label, its text plus 2 times 20 of padding, and the arrow's
    // 32: 20 + t + 40 + 32 = 92 + t. For t = 388 that is 480, the full width of the room, so the
    // larger case just fits.
    EXPECT_EQ(box(k, k.wle_find(root, "inner")), (Box{20, 0, 92 + T, 52})) << t;
    EXPECT_EQ(box(k, k.wle_find(root, "row")), (Box{20, 0, 92 + T, 52})) << t;
    EXPECT_EQ(box(k, k.wle_find(root, "label")), (Box{20, 0, 60 + T, 52})) << t;
    EXPECT_EQ(box(k, k.wle_find(root, "holder")), (Box{60 + T, 0, 92 + T, 52})) << t;
    EXPECT_EQ(box(k, k.wle_find(root, "arrow")), (Box{60 + T, 0, 92 + T, 52})) << t;
  }
}

}  // namespace
}  // namespace wintk
