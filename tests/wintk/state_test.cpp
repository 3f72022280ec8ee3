// The toolkit's globals, its global constants, the easing table and what
// wle_init leaves behind when it runs again.
#include <cmath>

#include "fixture.h"

namespace wintk {
namespace {

using WintkState = ToolkitFixture;

// Checks the state each Toolkit object holds for itself: globals, constants, fonts, caches,
// pending events and the easing table. Loading a layout resolves constants and gives the window
// root its own style and constant data, so whether wle_set_constant runs before or after the load
// decides what a window shows. wle_init then drops elements, caches, events and the fonts and
// surfaces the toolkit made, and restarts ids from 0. An id kept from before it must not be used
// as if it still named the same element.
TEST_F(WintkState, NewToolkitStandsWhereInitPutsIt) {
  const Globals& g = tk.globals();
  // -1 means no font yet. The toolkit makes its own by the time a layout has been loaded, but only
  // for those still unset.
  EXPECT_EQ(g.f_title, -1);
  EXPECT_EQ(g.f_text, -1);
  EXPECT_EQ(g.f_small, -1);
  EXPECT_EQ(g.f_load, 1);
  EXPECT_EQ(g.xwindow_error_type, 1);
  EXPECT_EQ(g.focus_item, -1);
  EXPECT_EQ(g.kb_when_tb, 0);
  EXPECT_EQ(g.tween_factor, 1);
  EXPECT_EQ(g.timer, 0);
  for (const WindowSlot& w : g.windows) {
    EXPECT_EQ(w.root, -1);
    EXPECT_EQ(w.open, 0);
  }
  EXPECT_EQ(g.xls_from_object, -1);
  EXPECT_EQ(g.xrs_username, "");
  EXPECT_EQ(g.xrs_password, "");
  EXPECT_TRUE(g.xmessage_queue.empty());
  // Construction creates no element, so the first wle_create gets id 0.
  EXPECT_EQ(tk.next_id(), 0);
  EXPECT_TRUE(tk.free_ids().empty());
  EXPECT_TRUE(tk.wle_event_empty());
  EXPECT_EQ(tk.easing_table().size(), 3000u);
}

TEST_F(WintkState, GlobalConstantsHaveTheirValues) {
  const std::pair<const char*, eng::Value> expected[] = {
      {"@c_fault_color", 255},       {"@c_good_color", 32768},      {"@c_hover_color", 10066329},
      {"@c_textbox_color", 16777215}, {"@c_button1", 5289979},      {"@c_button2", 4761058},
      {"@c_buttonhover1", 9490940},  {"@c_buttonhover2", 8568035},  {"@c_buttondisable", 14540253},
      {"@c_border", 1469862},        {"@c_background1", 16645629},  {"@c_background2", 15000804},
      {"@c_selection", 9813463},     {"@c_text", 1787748},          {"@c_grey_text", 13421772},
      {"@c_scrollbar", 8947848},     {"@f_title", -2},              {"@f_text", -3},
      {"@f_small", -4},              {"@txt_registration", "Registration"},
      {"@txt_username", "Username"}, {"@txt_guest", "Guest_"},      {"@txt_password", "Password"},
      {"@txt_repeat_password", "Repeat password"},                  {"@txt_email", "E-mail"},
      {"@txt_register", "Register"}, {"@txt_cancel", "Cancel"},
      {"@txt_registration_complete", "Registration Complete"},
      {"@txt_you_can_now_login", "You can now login with your username and password!"},
      {"@txt_login", "Login"},       {"@txt_achievements", "Achievements"},
      {"@txt_reached", "reached"},   {"@txt_not_reached", "not reached"},
      {"@txt_statistics", "Statistics"}, {"@txt_updating_game", "Updating game..."},
      {"@txt_friends", "Friends"},   {"@txt_online", "online"},     {"@txt_offline", "offline"},
      {"@txt_achievement_get", "Achievement get"},
  };
  const Constants& c = tk.global_constants();
  // The table above lists 39 names; the fortieth is @txt_tos, which the next test covers. A
  // constant added to the toolkit must raise this number.
  EXPECT_EQ(c.size(), 40u);
  for (const auto& [name, value] : expected) {
    auto it = c.find(name);
    // Stops the test before a missing name leads to a dereference of end().
    ASSERT_NE(it, c.end()) << name;
    EXPECT_EQ(it->second, value) << name;
  }
}

TEST_F(WintkState, TermsSentenceNamesTheServiceAndItsAddress) {
  eng::Runtime rt;
  eng::Renderer r;
  // The address enters through the constructor's options, so the fixture's toolkit cannot serve
  // here. rt and r are declared first and so outlive the toolkit that uses them.
  Toolkit other(rt, r, test_options("https://terms.example.invalid"));
  std::string tos = other.global_constants().at("@txt_tos").str();
  EXPECT_NE(tos.find("Corvane Server"), std::string::npos);
  EXPECT_NE(tos.find("https://terms.example.invalid"), std::string::npos);
}

TEST_F(WintkState, SetConstantReachesOnlyLaterWindows) {
  const std::string doc = "<layout><label>@c_text</label></layout>";
  int before = load(doc);
  // The name is given without "@"; it replaces the entry stored as "@c_text".
  tk.wle_set_constant("c_text", 0);
  tk.wle_set_constant("brand_new", "fresh");
  tk.wle_set_constant(7, "seven");  // a number as name is its text
  int after = load(doc);
  EXPECT_EQ(tk.wle_get(before, "text"), eng::Value(1787748));
  EXPECT_EQ(tk.wle_get(after, "text"), eng::Value(0));
  EXPECT_EQ(tk.wle_get(load("<layout><label>@brand_new</label></layout>"), "text"), eng::Value("fresh"));
  EXPECT_EQ(tk.wle_get(load("<layout><label>@7</label></layout>"), "text"), eng::Value("seven"));
  // The window root keeps the constants of its load, so later changes to the global table do not
  // show here.
  EXPECT_EQ(tk.wle_get_constantdata(before)->at("@c_text"), eng::Value(1787748));
}

TEST_F(WintkState, StyleAndConstantDataOnlyForLiveWindowRoots) {
  int root = load("<layout><canvas><label name[child]></label></canvas></layout>");
  ASSERT_NE(tk.wle_get_styledata(root), nullptr);
  ASSERT_NE(tk.wle_get_constantdata(root), nullptr);
  int child = tk.wle_find(root, "child");
  EXPECT_EQ(tk.wle_get_styledata(child), nullptr);
  EXPECT_EQ(tk.wle_get_constantdata(child), nullptr);
  // The root's id is the next one handed out below, so it was released last, after its child's.
  tk.wle_destroy(root, false);
  // A dead id gives null here, whereas wle_get treats one as fatal.
  EXPECT_EQ(tk.wle_get_styledata(root), nullptr);
  EXPECT_EQ(tk.wle_get_constantdata(root), nullptr);
  // The root's id, handed out again, is no window root.
  EXPECT_EQ(tk.wle_create(et_label), root);
  EXPECT_EQ(tk.wle_get_styledata(root), nullptr);
}

// An independent solve of the curve: Newton's method on x(t) from the
// parameter's linear guess.
double ease_at(double x) {
  // The x of a cubic Bezier curve from (0,0) to (1,1) with control points (0.25, 0.1) and (0.25,
  // 1); 0.75 is 3 times 0.25.
  auto bx = [](double t) { return 0.75 * t * (1 - t) * (1 - t) + 0.75 * t * t * (1 - t) + t * t * t; };
  // The two middle terms cancel, leaving 0.75(1-t)² + 2.25t². That is at least 0.5625 between 0
  // and 1, so x(t) keeps rising and each x has one t.
  auto dbx = [](double t) { return 0.75 * (1 - t) * (1 - t) - 1.5 * t * (1 - t) + 1.5 * t * (1 - t) - 0.75 * t * t + 3 * t * t; };
  double t = x;
  for (int k = 0; k < 100; ++k) {
    double d = dbx(t);
    if (d == 0) break;
    t -= (bx(t) - x) / d;
    // A Newton step may overshoot; t has to stay on the part of the curve between its end points.
    t = std::clamp(t, 0.0, 1.0);
  }
  double u = 1 - t;
  // The curve's y at the solved t. For x = 1/3000, t is about 0.000445 and y about 0.000134, the
  // first table entry checked below.
  return 3 * u * u * t * 0.1 + 3 * u * t * t * 1.0 + t * t * t;
}

TEST_F(WintkState, EasingTableFollowsTheCurve) {
  const std::vector<double>& table = tk.easing_table();
  ASSERT_EQ(table.size(), 3000u);
  // Entry i holds the curve at (i+1)/3000: there is no entry for 0, and the last one is the end
  // point itself.
  for (int i = 0; i < 3000; ++i) ASSERT_NEAR(table[i], ease_at((i + 1) / 3000.0), 2e-7) << i;
  EXPECT_NEAR(table[0], 0.000134, 0.0000005);
  EXPECT_EQ(table[2999], 1.0);
  // The curve flattens towards its end, where the last two entries lie only about 6e-8 apart. That
  // is below the 2e-7 tolerance above, so this check catches errors the first one cannot.
  for (int i = 1; i < 3000; ++i) ASSERT_LT(table[i - 1], table[i]) << i;
}

TEST_F(WintkState, InitAgainStartsAfresh) {
  int root = load("<layout><canvas><textbox></textbox><scrollbox name[box]></scrollbox></canvas></layout>");
  int box = tk.wle_find(root, "box");
  int surface = tk.scrollbox_surface(box, 40, 30);
  ASSERT_TRUE(renderer.surface_exists(surface));
  // From here the test leaves a cache row, an event, an open window, a queued message and a focus
  // behind, so that each reset below has something to undo.
  tk.wle_build_cache(root);
  tk.wle_register_event(root, "mouse-press");
  tk.globals().windows[wt_message] = {root, 1};
  tk.globals().xmessage_queue.push_back("waiting");
  tk.wle_focus(root);
  // A copy of the set, since the ids are needed after wle_init to ask the renderer about them.
  std::set<int> fonts = tk.made_fonts();
  ASSERT_EQ(fonts.size(), 3u);

  tk.wle_init();
  EXPECT_EQ(tk.globals().windows[wt_message].root, -1);
  EXPECT_EQ(tk.globals().windows[wt_message].open, 0);
  EXPECT_TRUE(tk.globals().xmessage_queue.empty());
  EXPECT_EQ(tk.globals().focus_item, -1);
  EXPECT_EQ(tk.globals().f_title, -1);
  EXPECT_TRUE(tk.wle_event_empty());
  EXPECT_EQ(tk.live_count(), 0u);
  EXPECT_EQ(tk.store_size(), 0u);
  EXPECT_EQ(tk.cache_rows(), 0u);
  EXPECT_EQ(tk.registered_windows(), 0u);
  EXPECT_FALSE(tk.wle_live(root));
  EXPECT_FALSE(renderer.surface_exists(surface));
  for (int f : fonts) EXPECT_FALSE(renderer.fonts().exists(f));
  EXPECT_EQ(tk.wle_create(et_label), 0);  // ids restart from 0
  EXPECT_EQ(tk.wle_build_cache(0), 0);   // and cache ids too
}

TEST_F(WintkState, InitKeepsFontsTheProgramSet) {
  // Added straight to the renderer, so the toolkit does not count it among its made fonts: loading
  // makes two instead of three, and wle_init leaves this one alone.
  int own = renderer.fonts().add_test_font(6, 12);
  tk.globals().f_title = own;
  load("<layout><label></label></layout>");
  EXPECT_EQ(tk.globals().f_title, own);  // never replaced
  EXPECT_EQ(tk.made_fonts().size(), 2u);
  tk.wle_init();
  EXPECT_TRUE(renderer.fonts().exists(own));
}

TEST_F(WintkState, HundredRoundsLeaveWhatTheFirstLeft) {
  const std::string doc =
      "<styles>s:{margin:2;}</styles><layout><canvas style[s] hover[s]>"
      "<scrollbox name[box]><label>row</label></scrollbox><textbox></textbox></canvas></layout>";
  // The first round sets the figures; anything a round failed to release would make a later count
  // grow.
  size_t live = 0, store = 0, rows = 0;
  int surfaces_before = 0;
  std::set<int> last_fonts;
  for (int round = 0; round < 100; ++round) {
    tk.wle_init();
    // Does nothing in round 0, when no fonts have been recorded yet.
    for (int f : last_fonts) ASSERT_FALSE(renderer.fonts().exists(f)) << round;
    int root = load(doc);
    int s = tk.scrollbox_surface(tk.wle_find(root, "box"), 20, 20);
    tk.wle_build_cache(root);
    last_fonts = tk.made_fonts();
    ASSERT_EQ(last_fonts.size(), 3u);
    if (round == 0) {
      live = tk.live_count();
      store = tk.store_size();
      rows = tk.cache_rows();
      surfaces_before = s;
    } else {
      ASSERT_EQ(tk.live_count(), live) << round;
      ASSERT_EQ(tk.store_size(), store) << round;
      ASSERT_EQ(tk.cache_rows(), rows) << round;
      // Surface ids are never reused, so only the newest one still exists.
      ASSERT_FALSE(renderer.surface_exists(surfaces_before)) << round;
      surfaces_before = s;
    }
  }
}

TEST_F(WintkState, TwoToolkitsNeverMeet) {
  eng::Runtime rt;
  eng::Renderer r;
  Toolkit other(rt, r, test_options());
  tk.wle_set_constant("only_here", 1);
  int a = load("<layout><label name[a]></label></layout>");
  EXPECT_EQ(other.global_constants().count("@only_here"), 0u);
  EXPECT_EQ(other.live_count(), 0u);
  // Asked before other creates anything: both toolkits count ids from 0, so the same number could
  // be alive in each.
  EXPECT_FALSE(other.wle_live(a));
  other.wle_register_event(other.wle_create(et_label), "submit");
  EXPECT_TRUE(tk.wle_event_empty());
}

}  // namespace
}  // namespace wintk
