// The text box's editing step: typing with its filters and limit, the four
// repeating keys, Shift selections, Enter and Tab along the tab ring, the
// caret search and drag selection; positions count characters.
#include "fixture.h"

namespace wintk {
namespace {

// Passed to holding() like the named codes of eng::key in the rows below.
constexpr int key_delete = 46;

// Two equal boxes in one window, a before b. Their order in the layout matters: the Enter and Tab
// tests rely on a leading to b, and on Tab leading from b back to a.
struct WintkTextbox : DrivenFixture {
  int root = -1, a = -1, b = -1;
  void SetUp() override {
    root = open_window(wt_message,
                       "<layout><canvas name[root]>"
                       "<textbox name[a] property[width=200] property[height=30]></textbox>"
                       "<textbox name[b] property[width=200] property[height=30]></textbox>"
                       "</canvas></layout>");
    a = tk.wle_find(root, "a");
    b = tk.wle_find(root, "b");
    eng::run_frames(runtime, 1);  // laid out
  }
  // Positions are caret places counted from 1: 1 stands before the first character and length + 1
  // after the last. The ends are stored as given, even reversed or beyond the text, because
  // several rows check how the editing step corrects them.
  void edit(const std::string& text, int s1, int s2) {
    tk.wle_set(a, "text", text);
    tk.wle_set(a, "select1", s1);
    tk.wle_set(a, "select2", s2);
    tk.wle_focus(a);
  }
  // Events pile up until a test clears them, so this is a total since the last clear, not the
  // count of one run.
  int count(int el, const std::string& name) const {
    int k = 0;
    for (const auto& e : events) k += e.first == el && e.second == name;
    return k;
  }
  std::string text() const { return tk.wle_get(a, "text").str(); }
  // The raw slots, without sorting, so a reversed selection can be told from an ordered one.
  std::pair<int, int> ends() const { return {int(tk.num(a, slot::select1)), int(tk.num(a, slot::select2))}; }
};

// The whole string arrives in a single frame. The text is captured by value because the script
// runs after this function has returned.
eng::InputScript typing(const std::string& s, uint64_t frame = 0) {
  return eng::InputScript().at(frame, [s](eng::Input& in) { in.type_text(s); });
}
eng::InputScript holding(int code, uint64_t frames) { return eng::InputScript().key_tap(0, code, frames); }
// The script presses Shift but never lets it go, so the caller has to release it before the next
// input.
eng::InputScript with_shift(int code) {
  eng::InputScript s;
  s.at(0, [](eng::Input& in) { in.key_down(eng::key::shift); });
  s.key_tap(0, code, 1);
  return s;
}

// Each row gives the starting text and ends, the three settings, the input, and the text and ends
// wanted. In "hello" with ends 2 and 4 the selection is "el"; typing X gives "hXlo" with the caret
// at 3, just after the X. With "abcd", caret 1 and limit 5, typing "xyz" makes "xyzabcd", cut to
// "xyzab", and the caret stays at 4. The Cyrillic rows would fail if bytes were counted, as each
// of those letters takes two bytes in UTF-8.
TEST_F(WintkTextbox, EditingRows) {
  const struct Row {
    const char* what;
    std::string text;
    int s1, s2;
    int spaces, password, limit;
    eng::InputScript input;
    int frames;
    std::string want;
    int w1, w2;
  } rows[] = {
      {"blanks are dropped", "", 1, 1, 0, 0, 64, typing("ab c"), 2, "abc", 4, 4},
      {"allow-spaces keeps them", "", 1, 1, 1, 0, 64, typing("ab c"), 2, "ab c", 5, 5},
      {"# never enters a plain box", "", 1, 1, 1, 0, 64, typing("a#b"), 2, "ab", 3, 3},
      {"a password takes everything", "", 1, 1, 0, 1, 64, typing("a# b"), 2, "a# b", 5, 5},
      {"typing replaces the selection", "hello", 2, 4, 0, 0, 64, typing("X"), 2, "hXlo", 3, 3},
      {"a reversed selection is put in order", "hello", 4, 2, 0, 0, 64, typing("X"), 2, "hXlo", 3, 3},
      {"backspace on a reversed selection", "hello", 4, 2, 0, 0, 64, holding(eng::key::backspace, 1), 2, "hlo", 2,
       2},
      {"the limit cuts at the end", "abcd", 5, 5, 0, 0, 5, typing("xyz"), 2, "abcdx", 6, 6},
      {"the limit keeps a middle caret", "abcd", 1, 1, 0, 0, 5, typing("xyz"), 2, "xyzab", 4, 4},
      {"ends beyond the text come back", "ab", 9, 9, 0, 0, 64, typing("c"), 2, "abc", 4, 4},
      {"backspace at the start", "abc", 1, 1, 0, 0, 64, holding(eng::key::backspace, 1), 2, "abc", 1, 1},
      {"backspace in the middle", "abc", 3, 3, 0, 0, 64, holding(eng::key::backspace, 1), 2, "ac", 2, 2},
      {"delete at the end", "abc", 4, 4, 0, 0, 64, holding(key_delete, 1), 2, "abc", 4, 4},
      {"delete in the middle", "abc", 2, 2, 0, 0, 64, holding(key_delete, 1), 2, "ac", 2, 2},
      {"delete a selection", "abcde", 2, 4, 0, 0, 64, holding(key_delete, 1), 2, "ade", 2, 2},
      {"left stops at 1", "abc", 1, 1, 0, 0, 64, holding(eng::key::left, 1), 2, "abc", 1, 1},
      {"right stops at the end", "abc", 4, 4, 0, 0, 64, holding(eng::key::right, 1), 2, "abc", 4, 4},
      {"left drops a selection", "abcd", 2, 4, 0, 0, 64, holding(eng::key::left, 1), 2, "abcd", 1, 1},
      {"shift-left widens to the left", "abc", 3, 3, 0, 0, 64, with_shift(eng::key::left), 2, "abc", 2, 3},
      {"shift-right widens to the right", "abc", 2, 2, 0, 0, 64, with_shift(eng::key::right), 2, "abc", 2, 3},
      {"cyrillic backspace", "привет", 7, 7, 0, 0, 64, holding(eng::key::backspace, 1), 2, "приве", 6, 6},
      {"cyrillic typing", "привет", 4, 4, 0, 0, 64, typing("ж"), 2, "прижвет", 5, 5},
      {"cyrillic limit", "", 1, 1, 0, 0, 3, typing("щука"), 2, "щук", 4, 4},
  };
  // All rows share box a, so everything a row may have changed is set again before its input runs.
  for (const Row& r : rows) {
    events.clear();
    // Text typed in an earlier row must not be left over for this one.
    runtime.input().keyboard_string.clear();
    edit(r.text, r.s1, r.s2);
    tk.wle_set(a, "allow-spaces", r.spaces);
    tk.wle_set(a, "password", r.password);
    tk.wle_set(a, "length-limit", r.limit);
    eng::run_frames(runtime, r.frames, r.input);
    // Releases the Shift that with_shift leaves down; otherwise the backspace row that follows
    // "shift-right" would run with Shift held.
    eng::run_frames(runtime, 1, eng::InputScript().at(0, [](eng::Input& in) { in.key_up(eng::key::shift); }));
    EXPECT_EQ(text(), r.want) << r.what;
    EXPECT_EQ(ends(), (std::pair<int, int>{r.w1, r.w2})) << r.what;
    // One edit gives one event however many characters arrive: "xyz" counts once. Caret moves and
    // keys that change nothing give none.
    EXPECT_EQ(count(a, "keypress"), r.want != r.text ? 1 : 0) << r.what;
  }
}

// The key acts on held frames 1, 24, 27, 30 and so on. Held for 26 frames it has acted twice, on 1
// and 24; held for 30 it has acted four times.
TEST_F(WintkTextbox, HeldKeyActsOnFramesOneTwentyFourAndEveryThird) {
  // frames held -> characters deleted
  const std::pair<int, int> rows[] = {{1, 1}, {23, 1}, {24, 2}, {26, 2}, {27, 3}, {30, 4}};
  for (auto [held, deleted] : rows) {
    tk.wle_set(a, "rp-backspace-count", 0);
    edit("abcdefghij", 11, 11);
    // The extra frame is the one in which the key is up, and there the repeat count goes back to
    // 0.
    eng::run_frames(runtime, held + 1, holding(eng::key::backspace, held));
    // size() counts bytes, which equals characters here because the text is plain ASCII.
    EXPECT_EQ(text().size(), 10u - deleted) << held << " frames";
    EXPECT_EQ(tk.num(a, slot::rp_backspace), 0) << "released";
  }
}

TEST_F(WintkTextbox, SimulatedBackspaceDeletesOnceAndClears) {
  edit("abc", 4, 4);
  tk.globals().tb_simulate_back = 1;
  // Three frames run on one request, so a flag that was not cleared by the step would delete more
  // than one character.
  eng::run_frames(runtime, 3);
  EXPECT_EQ(text(), "ab");
  EXPECT_EQ(tk.globals().tb_simulate_back, 0);
}

TEST_F(WintkTextbox, EnterPassesAlongTheChainAndTheLastBoxSubmits) {
  // The rest of the test means nothing without this link, so it stops here if the chain is
  // different.
  ASSERT_EQ(tk.link(a, slot::next_enter), b);
  edit("x", 2, 2);
  // The box Enter moves to is stepped later in the same frame and takes
  // the same Enter: one press from any box submits from the last.
  eng::run_frames(runtime, 2, holding(eng::key::enter, 1));
  EXPECT_EQ(tk.globals().focus_item, b);
  EXPECT_EQ(count(a, "submit"), 0);
  EXPECT_EQ(count(b, "submit"), 1);
  // An invisible box is passed over: from a, the chain ends and a submits.
  tk.set_slot(b, slot::alpha, 0);
  // The first press left the focus on b, so it has to be put back on a.
  tk.wle_focus(a);
  eng::run_frames(runtime, 2, holding(eng::key::enter, 1));
  // The events were not cleared in between; a's total is still one because its first Enter only
  // passed the focus on.
  EXPECT_EQ(count(a, "submit"), 1);
}

TEST_F(WintkTextbox, TabActsOncePerPressAndRingsBack) {
  ASSERT_EQ(tk.link(b, slot::next_tab), a);
  tk.wle_focus(a);
  // Ten held frames and two after the release, enough for the press mark checked below to be
  // cleared.
  eng::run_frames(runtime, 12, holding(eng::key::tab, 10));  // held: one move only
  EXPECT_EQ(tk.globals().focus_item, b);
  EXPECT_EQ(tk.globals().tab_pressed, 0);
  // On the last box Tab submits (no further box to enter) and rings to the first.
  eng::run_frames(runtime, 2, holding(eng::key::tab, 1));
  // One in total, so arriving on b with Tab still held did not submit it.
  EXPECT_EQ(count(b, "submit"), 1);
  EXPECT_EQ(tk.globals().focus_item, a);
}

TEST_F(WintkTextbox, PointerPlacesTheCaretAndDragsASelection) {
  edit("abcdef", 1, 1);
  eng::run_frames(runtime, 1);
  const auto [x1, y1, x2, y2] = box(tk, a);
  // The text is centred in the box, so it starts half its width, 24 pixels, left of the middle.
  // Six characters in 48 pixels are 8 pixels each.
  const double left = (x1 + x2) / 2 - 24, y = (y1 + y2) / 2;  // "abcdef" is 48 pixels of the test font
  // A press 16 pixels in: the caret before "b"; a drag to 40 pixels: up to "e".
  eng::InputScript right;
  right.at(0, [=](eng::Input& in) { in.pointer_down(0, left + 16, y); });
  // Press, move and release each get their own frame, so the box sees them in separate steps.
  right.at(1, [=](eng::Input& in) { in.pointer_move(0, left + 40, y); });
  right.at(2, [=](eng::Input& in) { in.pointer_up(0, left + 40, y); });
  eng::run_frames(runtime, 3, right);
  // 16 / 8 = 2 and 40 / 8 = 5, so the selection holds "bcd".
  EXPECT_EQ(ends(), (std::pair<int, int>{2, 5}));
  // Dragged leftwards the ends stay reversed until the release.
  eng::InputScript leftwards;
  // No release in this script: the run stops with the button down so the unsorted ends can be
  // read. select1 stays where the press was and select2 follows the pointer.
  leftwards.at(0, [=](eng::Input& in) { in.pointer_down(0, left + 40, y); });
  leftwards.at(1, [=](eng::Input& in) { in.pointer_move(0, left + 16, y); });
  eng::run_frames(runtime, 2, leftwards);
  EXPECT_EQ(ends(), (std::pair<int, int>{5, 2}));
  eng::run_frames(runtime, 1, eng::InputScript().at(0, [=](eng::Input& in) { in.pointer_up(0, left + 16, y); }));
  EXPECT_EQ(ends(), (std::pair<int, int>{2, 5}));
  // Far right of the text: the end.
  eng::run_frames(runtime, 2, eng::InputScript().tap(0, x2 - 2, y));
  // Six characters, so the last caret place is 7.
  EXPECT_EQ(ends(), (std::pair<int, int>{7, 7}));
}

// Both boxes are stepped in these frames, but the typed text must reach b alone.
TEST_F(WintkTextbox, OnlyTheFocusedBoxEdits) {
  tk.wle_focus(b);
  eng::run_frames(runtime, 2, typing("hi"));
  EXPECT_EQ(text(), "");
  EXPECT_EQ(tk.wle_get(b, "text").str(), "hi");
}

}  // namespace
}  // namespace wintk
