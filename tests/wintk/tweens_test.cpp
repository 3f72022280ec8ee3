// Tweens: how long they last at each room speed, the eased factor, the
// gating of states, shakes, the copy-back at the end and the records used.
#include <cmath>
#include <numbers>

#include "fixture.h"

namespace wintk {
namespace {

// The room size is fixed because ticks are laid out against it and offsets scale with it: the
// close test expects a slide of exactly 320.
struct WintkTweens : ToolkitFixture {
  WintkTweens() { enter_room(runtime, 480, 320); }

  // A label laid out in the room with an "open" style of the given values.
  int label_with_open(const std::string& open_style) {
    int root = load("<styles>o:{" + open_style + "}</styles><layout><label open[o]>x</label></layout>");
    // Laid out once before any tween starts.
    tk.wle_position(root, 0, 0, 480, 320);
    return root;
  }
  // Ticks until the element's "!tween" is drained; the number of ticks.
  int ticks_to_end(int root, int el, int limit = 1000) {
    for (int n = 1; n <= limit; ++n) {
      tk.wle_tick(root, 0, 0, 480, 320);
      bool ended = false;
      // The drain goes through all events of the tick, so the flag is gathered with |= and a later
      // event cannot reset it.
      tk.wle_event_drain([&](int e, const std::string& name) { ended |= e == el && name == "!tween"; });
      if (ended) return n;
    }
    return -1;
  }
};

// The expected ticks are not always speed times rate: 0.1 s at 60 is six frames but ends on tick
// 7, while 0.2 s ends on 12 as computed. Six additions of 1/6 come to just under 1 in double
// arithmetic, so one more tick is needed. A change in how progress is summed can shift these
// numbers by one.
TEST_F(WintkTweens, AdvancesUntilTheEnd) {
  const struct {
    double speed;
    int fps;
    int ends_on;
  } cases[] = {{0.1, 60, 7},  {0.2, 60, 12}, {0.3, 60, 18}, {0.5, 60, 31}, {0.8, 60, 48}, {0, 60, 1},
               {0.1, 30, 3},  {0.2, 30, 7},  {0.3, 30, 9},  {0.5, 30, 16}, {0.8, 30, 25}, {1, 30, 31},
               {0.5, 120, 60}};
  for (const auto& c : cases) {
    runtime.set_frame_rate(c.fps);
    // Exact text keeps the speed from being rounded on its way through the style.
    int root = label_with_open("tween-speed:" + eng::number_to_exact_text(c.speed) + ";");
    tk.wle_show(root);
    EXPECT_EQ(ticks_to_end(root, root), c.ends_on) << c.speed << " s at " << c.fps;
    EXPECT_FALSE(tk.tweening(root));
    // Each case loads its own tree, so the old one goes first.
    tk.wle_destroy(root, false);
  }
}

// The shake's factor is not held between 0 and 1. At p = 2/30 it is about 4.04, so alpha is
// expected near -3.04, and clamping the slot during the tween would break this check.
TEST_F(WintkTweens, EasedFactorPerFrame) {
  const double pi = std::numbers::pi;
  const struct {
    const char* type;
    std::function<double(double)> f;
  } kinds[] = {
      {"0", [](double p) { return p; }},
      {"sin", [pi](double p) { return std::sin(p * pi / 2); }},
      {"ease", [this](double p) { return tk.easing_table()[static_cast<int>(p * 3000)]; }},
      {"shake", [pi](double p) { return std::sin(p * pi * 10) * (1 - p) * 5; }},
  };
  for (const auto& k : kinds) {
    // alpha 1 -> 0 over 0.5 s: each frame shows 1 - f(p before the advance).
    int root = label_with_open(std::string("alpha:0; tween-speed:0.5; tween-type:") + k.type + ";");
    tk.wle_show(root);
    double p = 0;
    for (int frame = 1; frame <= 10; ++frame) {
      tk.wle_step(root, -1, -1);
      EXPECT_NEAR(tk.num(root, slot::alpha), 1 - k.f(p), 1e-12) << k.type << " frame " << frame;
      // Raised after the check, because a step shows the current progress before it advances. The
      // first frame therefore shows f(0), and ten frames reach p = 1/3, well before the end.
      p += 1 / (60 * 0.5);
    }
    tk.wle_destroy(root, false);
  }
  int root = label_with_open("alpha:0; tween-type:ease;");
  tk.wle_show(root);
  tk.wle_step(root, -1, -1);
  EXPECT_NEAR(1 - tk.num(root, slot::alpha), 0.000134, 0.0000005);  // f(0) of "ease"
}

// Only the inner canvas has a close style; closing the root has to reach it. A y-offset of 1 is
// one whole room height, so the window goes from y 0 to 320 and stays there after the tween.
TEST_F(WintkTweens, CloseSlidesDownOneRoomHeight) {
  int root = load(
      "<styles>c:{y-offset:1; tween-speed:0.3;}</styles>"
      "<layout><canvas property[overlapping=true]><canvas name[window] close[c] property[width=100] property[height=50]>"
      "</canvas></canvas></layout>");
  int window = tk.wle_find(root, "window");
  // Places the window at its resting position before the close begins.
  tk.wle_tick(root, 0, 0, 480, 320);
  EXPECT_EQ(tk.num(window, slot::y1), 0);
  tk.wle_close(root);
  int ended = ticks_to_end(root, window);
  EXPECT_EQ(ended, 18);
  EXPECT_EQ(tk.num(window, slot::y1), 320);
  EXPECT_EQ(tk.wle_get(window, "last-perform"), eng::Value(slot::on_close));
}

// Asking for the state the element already has, or is moving to, is ignored, which shows in the
// target copy's id staying the same. Once unhover has come between, hover starts anew, and its
// starting copy takes the arrow's current size rather than the style's.
TEST_F(WintkTweens, SameStateTwiceStartsOneTween) {
  int root = load(
      "<styles>h:{arrow-size:15;} u:{arrow-size:10;}</styles><layout><arrow hover[h] unhover[u]></arrow></layout>");
  tk.wle_perform(root, slot::on_hover, false);
  int first = tk.tween_to_of(root);
  tk.wle_perform(root, slot::on_hover, false);
  EXPECT_EQ(tk.tween_to_of(root), first);  // nothing new
  tk.wle_step(root, -1, -1);
  // The second step is needed to get the arrow properly under way, since the first shows the
  // factor at progress 0.
  tk.wle_step(root, -1, -1);
  double mid = tk.num(root, slot::arrow_size);
  tk.wle_perform(root, slot::on_unhover, false);
  tk.wle_perform(root, slot::on_hover, false);  // possible again, from where it stands
  EXPECT_EQ(tk.num(tk.tween_from_of(root), slot::arrow_size), mid);
}

// A shake returns every slot to where it was and leaves last-perform at the open state. That is
// why the second round can start the same error again, although a repeated state is otherwise
// ignored.
TEST_F(WintkTweens, ShakeGoesBackAndKeepsTheLastState) {
  int root = load(
      "<styles>o:{alpha:0.5; tween-speed:0.1;} e:{x-offset:0.005; tween-type:shake; tween-speed:0.1;}</styles>"
      "<layout><label open[o] error[e]>x</label></layout>");
  tk.wle_position(root, 0, 0, 480, 320);
  tk.wle_show(root);
  tk.wle_perform(root, slot::on_error, false);  // while tweening: dropped
  // Both styles last 0.1 s, so the tick count alone would not tell them apart; the alpha and the
  // offsets below do.
  EXPECT_EQ(ticks_to_end(root, root), 7);
  EXPECT_EQ(tk.num(root, slot::alpha), 0.5);
  for (int round = 0; round < 2; ++round) {
    tk.wle_perform(root, slot::on_error, false);
    ASSERT_TRUE(tk.tweening(root)) << round;
    EXPECT_EQ(ticks_to_end(root, root), 7);
    EXPECT_EQ(tk.num(root, slot::x_offset), 0);  // back where it was
    EXPECT_EQ(tk.num(root, slot::alpha), 0.5);
    EXPECT_EQ(tk.wle_get(root, "last-perform"), eng::Value(slot::on_open));
  }
}

// A style without values still runs for the element's own tween time, so code waiting for "!tween"
// is not left hanging.
TEST_F(WintkTweens, EmptyStateStillTweensAndEnds) {
  int root = label_with_open("");
  tk.wle_show(root);
  EXPECT_EQ(ticks_to_end(root, root), 31);  // its own 0.5 s
  EXPECT_EQ(tk.num(root, slot::alpha), 1);
}

TEST_F(WintkTweens, ZeroSpeedShowsTheTargetAtOnce) {
  int root = label_with_open("alpha:0.25; tween-speed:0;");
  tk.wle_show(root);
  // Even with no duration the end event comes with a tick, not during wle_show.
  EXPECT_EQ(ticks_to_end(root, root), 1);
  EXPECT_EQ(tk.num(root, slot::alpha), 0.25);
}

// The copy-back at the end leaves out text, password and the selection, so neither the style's
// values nor the older copy overwrite what was typed during the tween. Alpha is copied back as
// usual.
TEST_F(WintkTweens, TextAndTextboxSlotsSurviveTheEnd) {
  int root = load(
      "<styles>o:{alpha:0; text:'fromstyle'; password:1; select1:3; tween-speed:0.1;}</styles>"
      "<layout><textbox open[o]>x</textbox></layout>");
  tk.wle_show(root);
  tk.wle_step(root, -1, -1);
  tk.wle_set(root, "text", "typed meanwhile");
  ticks_to_end(root, root);
  EXPECT_EQ(tk.wle_get(root, "text"), eng::Value("typed meanwhile"));
  EXPECT_EQ(tk.wle_get(root, "password"), eng::Value(0));
  EXPECT_EQ(tk.wle_get(root, "select1"), eng::Value(1));
  EXPECT_EQ(tk.wle_get(root, "alpha"), eng::Value(0));
}

TEST_F(WintkTweens, PerformOnNothingAndRecursively) {
  // Performing on -1 does nothing, even when asked to go through children.
  tk.wle_perform(-1, slot::on_open, true);
  int root = load(
      "<styles>o:{alpha:0.5;}</styles><layout><canvas><container><label name[leaf] open[o]></label>"
      "</container></canvas></layout>");
  tk.wle_show(root);
  // The root has no open style and does not tween itself, yet the call still reaches the leaf
  // below it.
  EXPECT_FALSE(tk.tweening(root));
  EXPECT_TRUE(tk.tweening(tk.wle_find(root, "leaf")));
}

TEST_F(WintkTweens, DestroyingATweeningElementReleasesItsCopies) {
  int root = load("<styles>o:{alpha:0;}</styles><layout><canvas open[o]><label></label></canvas></layout>");
  tk.wle_show(root);
  int from = tk.tween_from_of(root), to = tk.tween_to_of(root);
  // The copies hold the same child list as the element, so releasing them must not destroy those
  // children a second time.
  EXPECT_EQ(tk.wle_children(from), tk.wle_children(root));  // shared, not owned
  EXPECT_EQ(tk.state_style(to, slot::on_open), tk.state_style(root, slot::on_open));
  tk.wle_destroy(root, false);
  EXPECT_EQ(tk.live_count(), 0u);
  EXPECT_FALSE(tk.wle_live(from));
  EXPECT_FALSE(tk.wle_live(to));
}

// The label is 100 wide, so x = 500 is outside it and x = 50 inside. Every pass flips the hover
// state and starts a new tween before the last one has ended.
TEST_F(WintkTweens, ThousandHoverFlickersRecycleTheCopies) {
  int root = load("<styles>h:{alpha:0.5;} u:{alpha:1;}</styles><layout><label hover[h] unhover[u]></label></layout>");
  tk.wle_position(root, 0, 0, 100, 100);
  tk.wle_step(root, 50, 50);
  // Counted after a first hover, so one pair of copies is already included. The loop ends on an
  // odd i, inside again, so the same state is compared.
  size_t live = tk.live_count(), store = tk.store_size();
  for (int i = 0; i < 1000; ++i) {
    tk.wle_step(root, i % 2 ? 50 : 500, 50);
    tk.wle_event_drain([](int, const std::string&) {});
  }
  EXPECT_EQ(tk.live_count(), live);
  EXPECT_EQ(tk.store_size(), store);
}

// With a factor of 4.75 at p = 0.05, a channel going from 128 to 255 would reach 128 + 4.75 * 127,
// about 731. It must be held at 255 instead of spilling into the next channel.
TEST_F(WintkTweens, ShakeColoursStayInRange) {
  int root = load(
      "<styles>e:{color:$FFFFFF; tween-type:shake; tween-speed:1;}</styles>"
      "<layout><label error[e] property[color=$808080]></label></layout>");
  tk.wle_perform(root, slot::on_error, false);
  bool saturated = false;
  for (int i = 0; i < 60; ++i) {
    tk.wle_step(root, -1, -1);
    int c = static_cast<int>(tk.num(root, slot::color));
    int r = c & 255, g = (c >> 8) & 255, b = (c >> 16) & 255;
    // A grey stays a grey: no channel wraps into its neighbour.
    ASSERT_TRUE(r == g && g == b && c <= 0xFFFFFF) << i << ": " << c;
    saturated |= r == 255 || r == 0;
  }
  // Proves that the limit was really reached; without it the loop could pass with no channel ever
  // out of range.
  EXPECT_TRUE(saturated);
}

TEST_F(WintkTweens, UnknownTweenTypeInARunningTweenIsFatal) {
  int root = label_with_open("alpha:0;");
  // wle_tween returns the target copy, and that is where the running tween reads its type.
  int to = tk.wle_tween(root);
  tk.wle_set(to, "tween-type", 9);
  // The type is checked when the tween is stepped, so the error comes here and not at the wle_set
  // above.
  EXPECT_EQ(fatal_of([&] { tk.wle_step(root, -1, -1); }), "Unknown tween type 9");
}

}  // namespace
}  // namespace wintk
