// The per-frame step: culling, the pointer test, hover states and their
// styles, presses and releases, text box focus, spinners and the order of
// events.
#include "fixture.h"

namespace wintk {
namespace {

// Runs frames with a scripted pointer against one open window and reads back the events and slots
// the step leaves. A frame first steps the elements with the boxes they already have and then lays
// out if that was asked for, so a moved or new element meets the pointer one frame later. Tests
// that change the tree by hand must therefore invalidate the root's cache, set its content-changed
// and run a frame before they expect input to arrive. Script frames count from the start of each
// run_frames call.
struct WintkStep : DrivenFixture {
  int root = -1, canvas = -1, button = -1;
  void SetUp() override {
    root = open_window(wt_message,
                       "<layout><canvas name[root] property[overlapping=true]>"
                       "<canvas name[canvas] property[width=200] property[height=100] property[margin-left=100]"
                       " property[margin-top=50]>"
                       "<label name[button] property[width=50] property[height=20]>ok</label>"
                       "</canvas></canvas></layout>");
    // The canvas spans 100 to 300 by 50 to 150, and the button sits in its top left corner. So
    // (120, 60) lies in all three elements, and (400, 300) in the root alone.
    canvas = tk.wle_find(root, "canvas");
    button = tk.wle_find(root, "button");
  }
  eng::InputScript move(uint64_t frame, double x, double y) {
    // Captured by value because the script runs after this function has returned.
    return eng::InputScript().at(frame, [x, y](eng::Input& in) { in.pointer_move(0, x, y); });
  }
};

TEST_F(WintkStep, EdgesCountAsInside) {
  // The boxes are only set once a frame has laid the window out.
  eng::run_frames(runtime, 1);
  ASSERT_EQ(box(tk, button), (std::array<double, 4>{100, 50, 150, 70}));
  const struct {
    double x, y;
    bool inside;
  } cases[] = {{150, 70, true}, {100, 50, true}, {150.5, 60, false}, {120, 70.5, false}, {99.9, 60, false}};
  for (const auto& c : cases) {
    events.clear();
    eng::run_frames(runtime, 1, move(0, c.x, c.y));
    // Takes the pointer away again, so every case starts unhovered; a point that never entered
    // must report no leaving either.
    eng::run_frames(runtime, 1, move(0, -50, -50));
    EXPECT_EQ(saw(button, "mouse-hover"), c.inside) << c.x << "," << c.y;
    EXPECT_EQ(saw(button, "!mouse-hover"), c.inside) << c.x << "," << c.y;
  }
}

TEST_F(WintkStep, PressAndReleaseInsideInWalkOrder) {
  eng::InputScript script;
  script.at(1, [](eng::Input& in) { in.pointer_down(0, 120, 60); });
  script.at(3, [](eng::Input& in) { in.pointer_up(0, 120, 60); });
  script.at(5, [](eng::Input& in) { in.pointer_down(0, 120, 60); });
  script.at(6, [](eng::Input& in) { in.pointer_up(0, 400, 300); });
  eng::run_frames(runtime, 8, script);
  using E = std::pair<int, std::string>;
  // Hover events are mixed in with these, so only names containing "press" are kept, which covers
  // releases too.
  std::vector<E> press;
  for (const auto& e : events)
    if (e.second.find("press") != std::string::npos) press.push_back(e);
  EXPECT_EQ(press, (std::vector<E>{{root, "mouse-press"}, {canvas, "mouse-press"}, {button, "mouse-press"},
                                   {root, "!mouse-press"}, {canvas, "!mouse-press"}, {button, "!mouse-press"},
                                   {root, "mouse-press"}, {canvas, "mouse-press"}, {button, "mouse-press"},
                                   {root, "!mouse-press"}}));  // released outside the canvas and button
  // Each element's hover comes before its press.
  EXPECT_EQ(events[0], (E{root, "mouse-hover"}));
  // The root's press directly follows its own hover, so the walk finishes one element before it
  // goes on to the canvas.
  EXPECT_EQ(events[1], (E{root, "mouse-press"}));
}

TEST_F(WintkStep, ElementSlidingUnderAStillPointer) {
  eng::run_frames(runtime, 1, move(0, 20, 60));
  EXPECT_FALSE(saw(button, "mouse-hover"));
  // The button moves from 100..150 to 4..54, and the pointer waits at x = 20.
  tk.wle_set(button, "x-offset", -0.2);  // 96 px to the left: under the pointer
  tk.wle_set(root, "content-changed", 1);
  eng::run_frames(runtime, 1);  // the step sees the old box, the layout moves it
  EXPECT_FALSE(saw(button, "mouse-hover"));
  eng::run_frames(runtime, 1);
  EXPECT_TRUE(saw(button, "mouse-hover"));
  tk.wle_set(button, "x-offset", 0);
  tk.wle_set(root, "content-changed", 1);
  // The first frame moves the box back, the second finds the pointer outside it.
  eng::run_frames(runtime, 2);
  EXPECT_TRUE(saw(button, "!mouse-hover"));
}

TEST_F(WintkStep, CulledSubtreeKeepsItsState) {
  eng::run_frames(runtime, 1, move(0, 120, 60));
  ASSERT_EQ(tk.num(button, slot::mouse_hover), 1);
  tk.wle_set(canvas, "y-offset", 1);  // below the room's bottom edge
  tk.wle_set(root, "content-changed", 1);
  // This frame still steps the old box and then moves it; culling starts with the next one, so the
  // events are cleared in between.
  eng::run_frames(runtime, 1);
  events.clear();
  eng::run_frames(runtime, 3, move(0, 400, 300));
  EXPECT_EQ(tk.num(button, slot::mouse_hover), 1);  // not visited, so unchanged
  EXPECT_FALSE(saw(button, "!mouse-hover"));
  EXPECT_FALSE(saw(root, "!mouse-hover"));  // the root is still visited and under the pointer
  EXPECT_EQ(tk.num(root, slot::mouse_hover), 1);
}

TEST_F(WintkStep, ContentChangedAsksForExactlyOneLayout) {
  eng::run_frames(runtime, 2);
  EXPECT_EQ(tk.wle_step(root, -1, -1), 0);
  tk.wle_set(root, "content-changed", 1);
  // The step reports the request and clears the flag itself: the next call returns 0 although no
  // layout ran in between.
  EXPECT_EQ(tk.wle_step(root, -1, -1), 1);
  EXPECT_EQ(tk.wle_step(root, -1, -1), 0);
}

TEST_F(WintkStep, NoLayoutInAFrameThatAsksForNone) {
  eng::run_frames(runtime, 2);
  // x1 is a result of the layout, so a value written by hand lasts until the next one and shows
  // whether a layout took place.
  tk.wle_set(button, "x1", 7);  // a layout would put it back
  eng::run_frames(runtime, 1);
  EXPECT_EQ(tk.num(button, slot::x1), 7);
  tk.globals().xw_x2 = 400;  // the region moved: laid out again
  eng::run_frames(runtime, 1);
  // The button's left edge does not depend on the region's right edge, so a return to 100 can only
  // come from a new layout.
  EXPECT_EQ(tk.num(button, slot::x1), 100);
}

TEST_F(WintkStep, SpinnerTurnsWhileVisible) {
  int spin = tk.wle_create(et_spinner);
  tk.wle_add(canvas, spin);
  tk.wle_invalidate_cache(root);
  tk.wle_set(root, "content-changed", 1);
  eng::run_frames(runtime, 1);  // not placed yet: a box of nothing is culled
  EXPECT_EQ(tk.num(spin, slot::animation), 0);
  eng::run_frames(runtime, 60);
  // 60 visible frames at 5 each.
  EXPECT_EQ(tk.num(spin, slot::animation), 300);
  tk.wle_set(canvas, "x-offset", 1);
  tk.wle_set(root, "content-changed", 1);
  eng::run_frames(runtime, 10);
  // The first of the ten frames still steps the old box and adds 5; the other nine skip it.
  EXPECT_EQ(tk.num(spin, slot::animation), 305);  // culled from the frame after it moved
}

TEST_F(WintkStep, PressOnAnUnfocusedTextboxFocusesIt) {
  int opened = 0;
  tk.on_focus_keyboard = [&] { ++opened; };
  // Set together with the callback above, so that focusing a text box asks for the keyboard.
  tk.globals().kb_when_tb = 1;
  int tb = tk.wle_create(et_textbox);
  tk.wle_set(tb, "width", 80);
  tk.wle_set(tb, "height", 20);
  tk.wle_set(tb, "text", "abc");
  tk.wle_set(tb, "select1", 2);
  tk.wle_set(tb, "select2", 2);
  tk.wle_add(canvas, tb);
  tk.wle_invalidate_cache(root);
  tk.wle_set(root, "content-changed", 1);
  // Places the text box first, because the tap below is aimed from its x1 and y1.
  eng::run_frames(runtime, 1);
  eng::InputScript tap;
  tap.tap(0, tk.num(tb, slot::x1) + 5, tk.num(tb, slot::y1) + 5);
  eng::run_frames(runtime, 2, tap);
  EXPECT_EQ(tk.globals().focus_item, tb);
  EXPECT_EQ(opened, 1);
  // The press that gives focus does only that; the caret stays where it was set.
  EXPECT_EQ(tk.wle_get(tb, "select1"), eng::Value(2));  // the caret did not move
}

TEST_F(WintkStep, ScrollboxChildrenAreSteppedOnlyByTheirBox) {
  int sb = tk.wle_create(et_scrollbox);
  tk.wle_set(sb, "width", 100);
  tk.wle_set(sb, "height", 100);
  int inside = tk.wle_create(et_label);
  // Larger than its box, so the child surely lies under the pointer at (20, 20) as well.
  tk.wle_set(inside, "width", 500);
  tk.wle_set(inside, "height", 500);
  tk.wle_add(sb, inside);
  tk.wle_add(root, sb);
  tk.wle_invalidate_cache(root);
  tk.wle_set(root, "content-changed", 1);
  eng::run_frames(runtime, 2, move(0, 20, 20));
  EXPECT_TRUE(saw(sb, "mouse-hover"));
  // The window's walk skips them; the box's own walk hovers the child once.
  int hovers = 0;
  for (const auto& e : events) hovers += e.first == inside && e.second == "mouse-hover";
  EXPECT_EQ(hovers, 1);
}

TEST_F(WintkStep, TweenEndComesBeforeTheSamePointerEvents) {
  // With tween-speed 0 the opening tween is over in the first step after wle_show, the same frame
  // in which the pointer arrives.
  int other = load("<styles>o:{alpha:0.5; tween-speed:0;}</styles><layout><label open[o]></label></layout>");
  tk.globals().windows[wt_login] = {other, 1};
  eng::run_frames(runtime, 1, move(0, -50, -50));
  tk.wle_show(other);
  // Drops whatever showing the window reported, leaving only the events of the frame under test.
  events.clear();
  eng::run_frames(runtime, 1, move(0, 10, 10));
  using E = std::pair<int, std::string>;
  ASSERT_GE(events.size(), 2u);
  // The fixture's own window is stepped too and may report the pointer, so only this window's
  // events are compared.
  std::vector<E> own;
  for (const auto& e : events)
    if (e.first == other) own.push_back(e);
  EXPECT_EQ(own, (std::vector<E>{{other, "!tween"}, {other, "mouse-hover"}}));
}

}  // namespace
}  // namespace wintk
