// The built-in windows drawn headless at rest: a few pixels of each show
// its frame, its state colours and where it sits.
#include "engine/gfx/gfx.h"
#include "fixture.h"

namespace wintk {
namespace {

struct Friends : ClientLink {
  int cvn_login_player_has_account(const std::string& name) override { return name == "ann" ? 1 : -1; }
  double cvn_update_progress() override { return 0; }
  void cvn_update_apply() override {}
  int cvn_friend_count() override { return 40; }
  int64_t cvn_friend_get(int i) override { return i; }
  std::string cvn_friend_name(int64_t u) override { return "F" + std::to_string(u); }
  int cvn_friend_isonline(int64_t u) override { return u % 2 == 0; }
};

struct WintkWindowsDrawn : DrivenFixture {
  Friends client;
  WintkWindowsDrawn() { tk.bind_client(&client); }
  const eng::Image& draw() {
    renderer.begin_frame(480, 320);
    renderer.clear(eng::c_white);
    tk.XWindow_totaldraw();
    return renderer.frame();
  }
  static eng::Colour at(const eng::Image& img, double x, double y) {
    return eng::pixel_colour(img.get(int(x), int(y)));
  }
  // Channels within 3 of each other: gradients land between their ends.
  static bool near(eng::Colour a, eng::Colour b) {
    for (int shift : {0, 8, 16})
      if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > 3) return false;
    return true;
  }
  std::array<double, 4> of(int kind, const char* name) {
    return box(tk, tk.wle_find(tk.globals().windows[kind].root, name));
  }
};

TEST_F(WintkWindowsDrawn, TheLoginWindowsTitleBarAndDimmedRoom) {
  tk.cvn_show_login();
  eng::run_frames(runtime, 60);
  const eng::Image& img = draw();
  const auto bar = of(wt_login, "titlebar");
  EXPECT_TRUE(near(at(img, bar[0] + 2, bar[1] + 1), 5289979u));  // @c_button1 at its top
  // Above the dialog the room is darkened to half.
  const auto window = of(wt_login, "window");
  ASSERT_GT(window[1], 2);
  EXPECT_EQ(at(img, 1, 1), eng::make_colour_rgb(127, 127, 127) & 0xFFFFFF) << std::hex << at(img, 1, 1);
}

TEST_F(WintkWindowsDrawn, InAccountModeThePasswordBoxAndTheErrorLineShow) {
  tk.cvn_show_login();
  eng::run_frames(runtime, 40);
  const int root = tk.globals().windows[wt_login].root;
  ASSERT_EQ(tk.num(tk.wle_find(root, "login.password"), slot::height), 0);  // guest mode: collapsed
  tk.wle_set(tk.wle_find(root, "login.username"), "text", "ann");
  tk.globals().xls_username_get = "ann";
  eng::run_frames(runtime, 40);
  tk.XCvn_login_error("Wrong password.", true);
  eng::run_frames(runtime, 70);  // the shake and the error line's fade are over
  const eng::Image& img = draw();
  const auto password = of(wt_login, "login.password");
  ASSERT_GT(password[3] - password[1], 30);
  EXPECT_EQ(at(img, password[0], password[1]), 1469862u);  // its border, @c_border
  // The error line: its text's first glyph in @c_fault_color.
  const auto error = of(wt_login, "login.error");
  ASSERT_GT(error[3] - error[1], 16);
  bool red = false;
  for (double x = error[0]; x < error[2] && !red; ++x) red = at(img, x, (error[1] + error[3]) / 2) == 255u;
  EXPECT_TRUE(red);
}

TEST_F(WintkWindowsDrawn, ANoticeSitsTopLeftAndNothingElseIsDrawn) {
  tk.cvn_show_message("Ann logged in");
  eng::run_frames(runtime, 40);
  const eng::Image& img = draw();
  const auto window = of(wt_message, "window");
  EXPECT_EQ(window[0], 20);
  EXPECT_EQ(window[1], 0);
  EXPECT_EQ(at(img, 10, 10), eng::c_white);  // left of it: the room, not dimmed
  EXPECT_NE(at(img, window[0] + 4, window[1] + 26), eng::c_white);
  EXPECT_EQ(at(img, 400, 300), eng::c_white);
}

TEST_F(WintkWindowsDrawn, ScrolledFriendsShowTheirColours) {
  tk.cvn_show_friends();
  eng::run_frames(runtime, 60);
  const int list = tk.wle_find(tk.globals().windows[wt_friends].root, "friends.container");
  tk.set_slot(list, slot::scroll, 160);
  eng::run_frames(runtime, 2);
  const eng::Image& img = draw();
  // The first visible row's name, in the test font's solid glyph boxes.
  const std::vector<int>& rows = tk.wle_children(list);
  int first = -1;
  for (size_t i = 0; i < rows.size() && first == -1; ++i)
    if (tk.num(rows[i], slot::y1) >= 160) first = int(i);
  ASSERT_NE(first, -1);
  const auto label = box(tk, tk.wle_children(rows[first])[0]);
  const auto lb = box(tk, list);
  const double y = lb[1] + (label[1] + label[3]) / 2 - 160, x = lb[0] + label[0] + 3;
  const eng::Colour want = first % 2 == 0 ? 32768u : 13421772u;  // online green, offline grey
  EXPECT_EQ(at(img, x, y), want) << "row " << first;
}

TEST_F(WintkWindowsDrawn, TheRegisterWindowsBoxesTipsAndButton) {
  tk.cvn_show_register();
  eng::run_frames(runtime, 60);
  const eng::Image& img = draw();
  const auto user = of(wt_register, "register.username");
  EXPECT_EQ(at(img, user[0], user[1]), 1469862u);                       // @c_border
  EXPECT_TRUE(near(at(img, user[0] + 3, user[1] + 2), 16645629u));     // @c_background1 at its top
  // The grey tip "Username", centred: its fifth character's glyph box.
  const double cx = (user[0] + user[2]) / 2, cy = (user[1] + user[3]) / 2;
  EXPECT_EQ(at(img, cx + 3, cy), 13421772u);                  // @c_grey_text
  EXPECT_EQ(at(img, cx + 7, cy), at(img, user[0] + 20, cy));  // between two glyphs: the box
  const auto button = of(wt_register, "register.register");
  EXPECT_TRUE(near(at(img, button[0] + 2, button[1] + 1), 5289979u));  // @c_button1
}

TEST_F(WintkWindowsDrawn, TheKeyboardSitsAtTheBottomWithItsKeysOnTheBar) {
  tk.cvn_show_keyboard();
  eng::run_frames(runtime, 60);
  const eng::Image& img = draw();
  const auto window = of(wt_keyboard, "window");
  EXPECT_EQ(window[3], 320);
  EXPECT_EQ(at(img, 1, 1), eng::c_white);  // the room above it is not dimmed
  EXPECT_TRUE(near(at(img, 2, window[1] + 2), 5289979u));  // the bar: @c_button1 at its top
  const auto q = of(wt_keyboard, "keyboard.key");
  EXPECT_GT(q[1], window[1]);
  EXPECT_TRUE(near(at(img, q[0] + 2, q[1] + 1), 16645629u));  // the key: @c_background1
  const double cx = (q[0] + q[2]) / 2, cy = (q[1] + q[3]) / 2;
  EXPECT_TRUE(near(at(img, cx, cy), 1787748u));  // its "Q" in @c_text
  // The shift key lights up while shift is on.
  const auto shift = of(wt_keyboard, "keyboard.shiftkey");
  const eng::Colour off = at(img, shift[0] + 2, shift[1] + 1);
  tk.XHandler(tk.wle_find(tk.globals().windows[wt_keyboard].root, "keyboard.shiftkey"), "mouse-press");
  eng::run_frames(runtime, 30);
  const eng::Colour on = at(draw(), shift[0] + 2, shift[1] + 1);
  EXPECT_NE(on, off);
  EXPECT_NE(on, at(renderer.frame(), q[0] + 2, q[1] + 1));
}

}  // namespace
}  // namespace wintk
