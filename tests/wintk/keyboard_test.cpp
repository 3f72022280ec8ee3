// The on-screen keyboard: it opens with a focused box while the
// keyboard-on-textbox mode is on, its keys type into the focused box with
// shift once, Back deletes, the panel keys switch panels, Close closes.
#include "fixture.h"

namespace wintk {
namespace {

// The room is 800 by 600, so the 600 in the last test is the bottom edge of the room.
struct WintkKeyboard : DrivenFixture {
  WintkKeyboard() : DrivenFixture(60, 800, 600) {}
  int kb() const { return tk.globals().windows[wt_keyboard].root; }
  int login() const { return tk.globals().windows[wt_login].root; }
  // The key of that text (or name) in the keyboard's panel of letters.
  int key(const std::string& text) {
    // The search is limited to the panel of letters, since the number panel is in the same tree.
    // It returns -1 when no key matches, which press() cannot use.
    const int panel = tk.wle_find(kb(), "normal-keys");
    const CacheRow* row = tk.cache_row(tk.wle_build_cache(panel));
    // The first entry of the row is the end position, not an id, so the ids run from 1 up to but
    // not including it.
    for (int pos = 1; pos < row->ids[0]; ++pos) {
      const int id = row->ids[pos];
      if (tk.wle_get(id, "text").str() == text || tk.wle_get(id, "name").str() == text) return id;
    }
    return -1;
  }
  void press(int el) {
    const auto b = box(tk, el);
    eng::run_frames(runtime, 2, eng::InputScript().tap(0, (b[0] + b[2]) / 2, (b[1] + b[3]) / 2));
  }
  std::string name_text() { return tk.wle_get(tk.wle_find(login(), "login.username"), "text").str(); }
  void open_both() {
    // The mode is switched on first, because opening the login window focuses its name box and
    // that focus brings the keyboard up. The 60 frames are one second at this speed, time for both
    // windows to settle before a key's box is read.
    tk.cvn_show_toggle_keyboard(1);
    tk.cvn_show_login();
    eng::run_frames(runtime, 60);
  }
};

TEST_F(WintkKeyboard, AFocusedBoxOpensItAndItsKeysType) {
  open_both();
  ASSERT_EQ(tk.cvn_show_isopen(wt_keyboard), 1);
  press(key("Q"));
  eng::run_frames(runtime, 1);
  // The key is labelled "Q", yet without shift it types the small letter.
  EXPECT_EQ(name_text(), "q");
}

TEST_F(WintkKeyboard, ShiftUpperCasesOneKey) {
  open_both();
  press(key("keyboard.shiftkey"));
  EXPECT_EQ(tk.globals().xkb_shift, 1);
  press(key("Q"));
  // Shift is not pressed again: the Q has used it up, so this key gives a small w and the flag is
  // back at 0.
  press(key("W"));
  eng::run_frames(runtime, 1);
  EXPECT_EQ(name_text(), "Qw");
  EXPECT_EQ(tk.globals().xkb_shift, 0);
  press(key("keyboard.backspacekey"));
  eng::run_frames(runtime, 1);
  EXPECT_EQ(name_text(), "Q");
}

TEST_F(WintkKeyboard, TheCloseKeyClosesAndClearsTheFocus) {
  open_both();
  press(key("keyboard.closekey"));
  EXPECT_EQ(tk.globals().focus_item, -1);
  // The focus is already gone after the press; the window itself gets 40 more frames to finish
  // closing.
  eng::run_frames(runtime, 40);
  EXPECT_EQ(tk.cvn_show_isopen(wt_keyboard), 0);
}

TEST_F(WintkKeyboard, TheNumberKeySwitchesPanels) {
  open_both();
  press(key("keyboard.numkey"));
  eng::run_frames(runtime, 40);
  // Both panels stay in the tree and only their alpha changes, so wle_find still finds the hidden
  // one.
  EXPECT_EQ(tk.num(tk.wle_find(kb(), "normal-keys"), slot::alpha), 0);
  EXPECT_EQ(tk.num(tk.wle_find(kb(), "number-keys"), slot::alpha), 1);
  // The key that leads back is looked up inside the number panel, the one now showing.
  const int normal = tk.wle_find(tk.wle_find(kb(), "number-keys"), "keyboard.normalkey");
  press(normal);
  eng::run_frames(runtime, 40);
  EXPECT_EQ(tk.num(tk.wle_find(kb(), "normal-keys"), slot::alpha), 1);
  EXPECT_EQ(tk.num(tk.wle_find(kb(), "number-keys"), slot::alpha), 0);
}

TEST_F(WintkKeyboard, OtherWindowsStayAboveIt) {
  open_both();
  const int window = tk.wle_find(kb(), "window");
  EXPECT_NEAR(tk.num(window, slot::y2), 600, 1);
  // The login window's overlay has to end where the keyboard begins; half a pixel is allowed for
  // fractional positions.
  EXPECT_LE(tk.num(tk.wle_find(login(), "overlay"), slot::y2), tk.num(window, slot::y1) + 0.5);
}

}  // namespace
}  // namespace wintk
