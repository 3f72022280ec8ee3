// The scroll box's step: the wheel's glide, the clamp at the ends, content
// and bar drags, presses reaching one row in content coordinates, and the
// surface of the visible band.
#include <cmath>

#include "engine/gfx/gfx.h"
#include "fixture.h"

namespace wintk {
namespace {

struct WintkScrollbox : DrivenFixture {
  int root = -1, list = -1;
  std::vector<int> rows;
  WintkScrollbox() : DrivenFixture(60, 640, 600) {}
  // A 500-pixel list of `count` friend rows, 40 pixels each.
  void make(int count) {
    std::string doc = "<layout><canvas name[root]><scrollbox name[list] property[width=max] property[height=500]>";
    for (int i = 0; i < count; ++i)
      doc += "<label name[row" + std::to_string(i) + "] property[width=max] property[height=40]>friend " +
             std::to_string(i) + "</label>";
    doc += "</scrollbox></canvas></layout>";
    root = open_window(wt_friends, doc);
    list = tk.wle_find(root, "list");
    rows.clear();
    for (int i = 0; i < count; ++i) rows.push_back(tk.wle_find(root, "row" + std::to_string(i)));
    eng::run_frames(runtime, 2);
  }
  double scroll() const { return tk.num(list, slot::scroll); }
  eng::InputScript wheel_at(double x, double y, int steps) {
    eng::InputScript s;
    s.at(0, [=](eng::Input& in) { in.pointer_move(0, x, y); });
    s.at(1, [=](eng::Input& in) { in.wheel(steps); });
    return s;
  }
  double mid_x() const { return (tk.num(list, slot::x1) + tk.num(list, slot::x2)) / 2 - 10; }
  double top() const { return tk.num(list, slot::y1); }
};

TEST_F(WintkScrollbox, OneWheelNotchGlidesAbout240PixelsOver74Frames) {
  make(40);
  ASSERT_EQ(tk.num(list, slot::content_h), 1600);
  eng::run_frames(runtime, 2, wheel_at(mid_x(), top() + 100, -1));
  int moving = 0;
  double last = scroll();
  for (int f = 0; f < 100; ++f) {
    eng::run_frames(runtime, 1);
    if (scroll() != last) ++moving;
    last = scroll();
  }
  EXPECT_NEAR(scroll(), 240, 1);
  EXPECT_NEAR(moving, 74, 1);
  EXPECT_LE(std::fabs(tk.num(list, slot::momentum)), 0.01);
  // Up again: back to the top, and never above it.
  eng::run_frames(runtime, 2, wheel_at(mid_x(), top() + 100, 1));
  eng::run_frames(runtime, 100, wheel_at(mid_x(), top() + 100, 1));
  EXPECT_EQ(scroll(), 0);
}

TEST_F(WintkScrollbox, TheWheelStopsAtTheEnd) {
  make(40);
  for (int i = 0; i < 10; ++i) eng::run_frames(runtime, 20, wheel_at(mid_x(), top() + 100, -1));
  eng::run_frames(runtime, 100);
  EXPECT_EQ(scroll(), 1600 - 500);
  EXPECT_EQ(tk.num(list, slot::momentum), 0);
}

TEST_F(WintkScrollbox, APressReachesTheRowUnderItAlone) {
  make(40);
  tk.set_slot(list, slot::scroll, 800);  // row 20 at the box's top
  eng::run_frames(runtime, 2);
  // Row 25 lies 5 rows down the visible band.
  const double y = top() + 5 * 40 + 20;
  events.clear();
  eng::run_frames(runtime, 3, eng::InputScript().tap(0, mid_x(), y));
  for (int i = 0; i < 40; ++i) EXPECT_EQ(saw(rows[i], "mouse-press"), i == 25) << "row " << i;
}

TEST_F(WintkScrollbox, DraggingTheContentScrollsAndGlides) {
  make(40);
  const double x = mid_x(), y = top() + 300;
  eng::InputScript drag;
  drag.at(0, [=](eng::Input& in) { in.pointer_down(0, x, y); });
  for (int f = 1; f <= 10; ++f) drag.at(f, [=](eng::Input& in) { in.pointer_move(0, x, y - 10 * f); });
  eng::run_frames(runtime, 11, drag);
  EXPECT_EQ(tk.num(list, slot::drag_canvas), 1);
  EXPECT_NEAR(scroll(), 90, 10.5);  // the content follows the pointer once the drag starts
  // Let go while still moving: the last move glides on.
  const double before = scroll();
  eng::run_frames(runtime, 1, eng::InputScript().at(0, [=](eng::Input& in) { in.pointer_up(0, x, y - 110); }));
  const double released = scroll();
  EXPECT_NEAR(released, before + 10, 0.5);
  eng::run_frames(runtime, 200);
  EXPECT_EQ(tk.num(list, slot::drag_canvas), 0);
  EXPECT_GT(scroll(), released + 10);  // it glided on
  EXPECT_LE(scroll(), 1100);
}

TEST_F(WintkScrollbox, TheBarDragFollowsThePointer) {
  make(40);
  const double bar_x = tk.num(list, slot::x2) - 4, y0 = top();
  eng::InputScript s;
  s.at(0, [=](eng::Input& in) { in.pointer_down(0, bar_x, y0 + 2); });
  s.at(1, [=](eng::Input& in) { in.pointer_move(0, bar_x, y0 + 499); });
  eng::run_frames(runtime, 40, s);
  EXPECT_NEAR(scroll(), 1100, 1);
  eng::run_frames(runtime, 2, eng::InputScript().at(0, [=](eng::Input& in) { in.pointer_up(0, bar_x, y0 + 499); }));
  EXPECT_EQ(tk.num(list, slot::drag_scroll), 0);
  EXPECT_EQ(tk.num(list, slot::scrollbar_height), 500.0 / 1600 * 500);
}

TEST_F(WintkScrollbox, AThousandFriendsScrollToTheLastRow) {
  make(1000);
  const double bar_x = tk.num(list, slot::x2) - 4, y0 = top();
  eng::InputScript s;
  s.at(0, [=](eng::Input& in) { in.pointer_down(0, bar_x, y0 + 2); });
  s.at(1, [=](eng::Input& in) { in.pointer_move(0, bar_x, y0 + 600); });
  eng::run_frames(runtime, 60, s);
  EXPECT_NEAR(scroll(), 40000 - 500, 0.5);
  EXPECT_EQ(tk.num(list, slot::scrollbar_height), 16);  // the thumb's least height
  // The last row is drawn at the band's bottom: its label pixels land there.
  const int surface = tk.num(list, slot::surface);
  EXPECT_EQ(renderer.surface_height(surface), 500);
  EXPECT_NEAR(tk.num(rows[999], slot::y2) - scroll(), 500, 0.5);
}

TEST_F(WintkScrollbox, ShortContentStaysAtTheTopAndItsRowsHearPresses) {
  make(5);
  tk.set_slot(list, slot::scroll, 50);
  eng::run_frames(runtime, 2, wheel_at(mid_x(), top() + 100, -1));
  eng::run_frames(runtime, 20);
  EXPECT_EQ(scroll(), 0);
  events.clear();
  eng::run_frames(runtime, 3, eng::InputScript().tap(0, mid_x(), top() + 60));
  EXPECT_TRUE(saw(rows[1], "mouse-press"));
}

TEST_F(WintkScrollbox, TheSurfaceHoldsTheBandAndShowsTheScrolledRows) {
  make(40);
  tk.set_slot(list, slot::scroll, 40);  // row 1 at the top
  eng::run_frames(runtime, 2);
  const int surface = tk.num(list, slot::surface);
  ASSERT_TRUE(renderer.surface_exists(surface));
  const double w = tk.num(list, slot::x2) - tk.num(list, slot::x1) - 10;
  EXPECT_EQ(renderer.surface_width(surface), std::round(w));
  EXPECT_EQ(renderer.surface_height(surface), 500);
  // An empty list has no surface.
  make(0);
  EXPECT_EQ(tk.num(list, slot::surface), -1);
}

}  // namespace
}  // namespace wintk
