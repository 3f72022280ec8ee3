// The built-in windows' registry and the message window: kinds, replaced
// documents, the notice's five seconds, its queue and its close arrow, and
// the handler's close elements and open flags.
#include <algorithm>

#include "fixture.h"

namespace wintk {
namespace {

// Each helper finds the window's tree again through its slot in globals().windows, so it still
// reads the right elements after a document has been replaced and the old ids have gone dead.
struct WintkMessage : DrivenFixture {
  int title() { return tk.wle_find(tk.globals().windows[wt_message].root, "message.title"); }
  std::string showing() { return tk.wle_get(title(), "text").str(); }
  int open() const { return tk.cvn_show_isopen(wt_message); }
  // Frames until the window closes, and the texts in the order they showed.
  int run_until_closed(std::vector<std::string>& seen, int limit = 5000) {
    for (int f = 1; f <= limit; ++f) {
      eng::run_frames(runtime, 1);
      // A text is recorded when it differs from the last one recorded, so two equal notices in a
      // row would count as one.
      if (open() && (seen.empty() || seen.back() != showing())) seen.push_back(showing());
      if (!open()) return f;
    }
    // Running out of frames gives -1, which is far from the counts the tests expect, so a window
    // that stays open fails the test instead of looping forever.
    return -1;
  }
};

TEST_F(WintkMessage, ThreeNoticesShowOneAfterAnother) {
  tk.cvn_show_message("Ann logged in");
  tk.cvn_show_message("Bob logged in");
  tk.cvn_show_message("Cid logged in");
  EXPECT_EQ(open(), 1);
  EXPECT_EQ(showing(), "Ann logged in");
  // The first notice goes straight to the window without entering the queue, so three calls leave
  // two waiting.
  EXPECT_EQ(tk.globals().xmessage_queue.size(), 2u);
  std::vector<std::string> seen;
  // The sum below is 990 frames: each notice has 300 for its five seconds and 30 for the slide
  // out. The slides back in add nothing, as they run inside the next notice's 300.
  const int frames = run_until_closed(seen);
  EXPECT_EQ(seen, (std::vector<std::string>{"Ann logged in", "Bob logged in", "Cid logged in"}));
  // Three times 5 s, three slides out and two back in between.
  EXPECT_NEAR(frames, 3 * 300 + 3 * 30, 6);
}

TEST_F(WintkMessage, ANoticeDuringTheSlideOutShowsAtOnce) {
  tk.cvn_show_message("first");
  // Frame 310 lies past the 300 of the countdown and before about 330, where the slide out ends,
  // so the window is still flagged open but no longer holds a counting notice.
  eng::run_frames(runtime, 310);  // counted down, sliding out
  ASSERT_EQ(open(), 1);
  tk.cvn_show_message("second");
  EXPECT_EQ(showing(), "second");
  EXPECT_TRUE(tk.globals().xmessage_queue.empty());
  std::vector<std::string> seen;
  // Counting starts at the second notice, so 330 frames show that it got its full five seconds and
  // not a remainder of the first one's slide.
  EXPECT_NEAR(run_until_closed(seen), 300 + 30, 3);
}

TEST_F(WintkMessage, TheCloseArrowClosesAndTheNextNoticeShowsAtOnce) {
  tk.cvn_show_message("hello");
  // The slide takes about 30 frames. The box must be read after it, because a tap aimed at a
  // moving arrow's old place could miss.
  eng::run_frames(runtime, 40);  // slid in
  const int arrow = tk.wle_find(tk.globals().windows[wt_message].root, "message.close");
  const auto b = box(tk, arrow);
  eng::run_frames(runtime, 2, eng::InputScript().tap(0, (b[0] + b[2]) / 2, (b[1] + b[3]) / 2));
  std::vector<std::string> seen;
  // Some 258 frames of the countdown are still left here, so closing within about 30 shows that
  // the tap started the slide out at once.
  EXPECT_NEAR(run_until_closed(seen), 30, 3);
  EXPECT_GT(tk.globals().xms_waittime, 0);  // left over
  // A wait time above zero does not mean a notice is showing. If the show routine took it for
  // that, "again" would be queued behind a closed window and the two checks below would fail.
  tk.cvn_show_message("again");
  EXPECT_EQ(open(), 1);
  EXPECT_EQ(showing(), "again");
}

TEST_F(WintkMessage, TheWindowFollowsTheTextsWidth) {
  tk.cvn_show_message("a rather long notice about somebody");
  eng::run_frames(runtime, 40);
  const int window = tk.wle_find(tk.globals().windows[wt_message].root, "window");
  const double wide = tk.num(window, slot::x2) - tk.num(window, slot::x1);
  // With the 40 frames before, this makes 340, past the 330 a notice needs to count down and slide
  // out. Otherwise "short" would be queued and the second width would still be the first text's.
  eng::run_frames(runtime, 300);
  tk.cvn_show_message("short");
  eng::run_frames(runtime, 40);
  const double narrow = tk.num(window, slot::x2) - tk.num(window, slot::x1);
  // The test font is 8 pixels a character; paddings and the arrow stay.
  EXPECT_EQ(wide - narrow, 8.0 * (35 - 5));
  EXPECT_EQ(tk.num(window, slot::x1), 20);  // 20 in from the region's left
}

TEST_F(WintkMessage, TheQueueKeepsThe32Newest) {
  tk.cvn_show_message("showing");
  // "showing" sits in the window and takes no place in the queue. Of the 33 that follow, n33 finds
  // 32 waiting and pushes out n1, which leaves n2 at the front.
  for (int i = 1; i <= 33; ++i) tk.cvn_show_message("n" + std::to_string(i));
  const auto& q = tk.globals().xmessage_queue;
  ASSERT_EQ(q.size(), 32u);
  EXPECT_EQ(q.front(), "n2");
  EXPECT_EQ(q.back(), "n33");
  EXPECT_EQ(showing(), "showing");
}

struct WintkWindows : DrivenFixture {};

TEST_F(WintkWindows, KindsOutsideTheTableAreFatal) {
  EXPECT_EQ(fatal_of([&] { tk.cvn_show_replace(9, "<layout><canvas></canvas></layout>"); }),
            "Unknown window to replace: 9; Must be a wt_* constant.");
  EXPECT_EQ(fatal_of([&] { tk.cvn_show_isopen(-1); }), "Unknown window: -1; Must be a wt_* constant.");
  // A fraction is refused rather than cut down to kind 2, and the message prints the value as it
  // was passed.
  EXPECT_EQ(fatal_of([&] { tk.cvn_show_isopen(2.5); }), "Unknown window: 2.5; Must be a wt_* constant.");
}

TEST_F(WintkWindows, AReplacedDocumentIsTheOneShownAndTheOldTreeGoes) {
  // The window rests one unit off at x-offset -1 and its open state brings it to 0. The document
  // has no message.close and is still accepted, while the next test shows that a missing
  // message.title is not.
  const std::string doc =
      "<styles>o:{ } w:{ x-offset:-1; open:{ x-offset:0; } close:{ x-offset:-1; } }</styles>"
      "<layout><canvas name[overlay] open[o] close[o]><canvas name[window] style[w] open[w.open] close[w.close]>"
      "<label name[message.title]>mine</label></canvas></canvas></layout>";
  tk.cvn_show_replace(wt_message, doc);
  const int first = tk.globals().windows[wt_message].root;
  // The same text is loaded a second time on purpose: a new tree is built even when nothing
  // differs, and the ids of the first one die.
  tk.cvn_show_replace(wt_message, doc);
  EXPECT_FALSE(tk.wle_live(first));
  const int second = tk.globals().windows[wt_message].root;
  tk.cvn_show_message("hi");
  // Showing a notice must use the tree already in the slot. Loading the built-in document here
  // would give the slot another root.
  EXPECT_EQ(tk.globals().windows[wt_message].root, second);
  EXPECT_EQ(tk.wle_get(tk.wle_find(second, "message.title"), "text").str(), "hi");
  EXPECT_EQ(tk.globals().windows[wt_message].open, 1);
}

TEST_F(WintkWindows, ARefusedReplacementLeavesTheSlot) {
  tk.cvn_show_message("hi");
  const int root = tk.globals().windows[wt_message].root;
  // The count of live elements is compared at the end, so a refused document that had been partly
  // built and not removed would show up as extra elements.
  const size_t live = tk.live_count();
  const struct {
    int kind;
    std::string doc;
  } rows[] = {
      {wt_message, "<layout><canvas><label>no title</label></canvas></layout>"},
      {wt_message, "<layout><canvas>"},
      {wt_register, "<layout><canvas><label name[register.username]></label></canvas></layout>"},
  };
  for (const auto& r : rows) {
    const size_t warnings = runtime.platform().debug_lines().size();
    // An empty result from fatal_of means that nothing fatal was raised: a bad document is refused
    // with warnings, unlike an unknown kind, which ends the program.
    EXPECT_EQ(fatal_of([&] { tk.cvn_show_replace(r.kind, r.doc); }), "") << r.doc;
    EXPECT_GT(runtime.platform().debug_lines().size(), warnings + 1) << "reported: " << r.doc;
  }
  EXPECT_EQ(tk.globals().windows[wt_message].root, root);
  // The register window was not loaded before, so its slot must still hold -1, the mark for no
  // tree.
  EXPECT_EQ(tk.globals().windows[wt_register].root, -1);
  EXPECT_EQ(tk.live_count(), live);
  EXPECT_EQ(tk.cvn_show_isopen(wt_message), 1);
}

TEST_F(WintkWindows, SettersStoreTheirOptions) {
  tk.cvn_show_set_position(10, 20, -1, 300);
  EXPECT_EQ(tk.globals().xw_x1, 10);
  EXPECT_EQ(tk.globals().xw_y2, 300);
  tk.cvn_show_toggle_keyboard(0.7);
  EXPECT_EQ(tk.globals().kb_when_tb, 1);
  // Exactly one half counts as false, so 0.7 stores 1 and 0.5 stores 0.
  tk.cvn_show_toggle_keyboard(0.5);
  EXPECT_EQ(tk.globals().kb_when_tb, 0);
  tk.cvn_show_set_allowguest(0);
  // The 0 stored just before makes the check meaningful, since a text that was converted to true
  // would turn it into 1.
  tk.cvn_show_set_allowguest(eng::Value("yes"));  // not a number: unchanged
  EXPECT_EQ(tk.globals().ls_allow_guest, 0);
  tk.cvn_show_set_constant(eng::Value("txt_online"), eng::Value("here"));
  // The constant is kept under its name with an @ put in front, so a lookup by the bare name would
  // not find it.
  EXPECT_EQ(tk.global_constants().at("@txt_online"), eng::Value("here"));
}

TEST_F(WintkWindows, OpenFlagsClearOnlyWhenARootsCloseEnds) {
  tk.cvn_show_message("hi");
  const int root = tk.globals().windows[wt_message].root;
  eng::run_frames(runtime, 40);  // the opening tween's end changes nothing
  EXPECT_EQ(tk.cvn_show_isopen(wt_message), 1);
  // wle_close only starts the slide. After 20 of its 30 frames the flag must still be set, and
  // after 40 it must be clear.
  tk.wle_close(root);
  eng::run_frames(runtime, 20);
  EXPECT_EQ(tk.cvn_show_isopen(wt_message), 1);  // still sliding out
  eng::run_frames(runtime, 20);
  EXPECT_EQ(tk.cvn_show_isopen(wt_message), 0);
}

}  // namespace
}  // namespace wintk

namespace wintk {
namespace {

// The names the handler, the upkeep and the show routines look up, per window.
const struct {
  int kind;
  // These lists are kept by hand: a name newly looked up in the code has to be added here too, or
  // a document lacking it will pass.
  std::vector<std::string> names;
} looked_up[] = {
    {wt_highscore, {"highscores.title", "highscores.close", "highscores.container"}},
    {wt_achievements, {"titlebar.title", "achievements.close", "achievements.container"}},
    {wt_statistics, {"titlebar.title", "statistics.close", "statistics.container"}},
    {wt_update, {"title", "update.progressbox", "update.progress"}},
    {wt_friends, {"titlebar.title", "friends.close", "friends.container"}},
    {wt_register,
     {"title", "register.close", "register.username", "register.mail", "register.password",
      "register.password-again", "register.error", "register.register"}},
    {wt_login,
     {"title", "login.close", "login.guest", "login.username", "login.password", "login.error", "login.login",
      "login.register"}},
    {wt_message, {"message.title", "message.close", "window"}},
    {wt_keyboard,
     {"window", "keyboard.key", "keyboard.numkey", "keyboard.shiftkey", "keyboard.backspacekey",
      "keyboard.closekey", "keyboard.normalkey", "keyboard.extrakey"}},
};

TEST_F(WintkWindows, EveryBuiltInDocumentLoadsWithTheNamesItsCodeLooksUp) {
  for (const auto& w : looked_up) {
    int root = -1;
    // try_load returns the error text, empty on success, and hands the root back through the
    // pointer. The trees loaded here are not put into a window's slot.
    ASSERT_EQ(tk.try_load(builtin_document_text(w.kind), &root), "") << "kind " << w.kind;
    ASSERT_NE(root, -1);
    for (const auto& name : w.names) EXPECT_NE(tk.wle_find(root, name), -1) << w.kind << ": " << name;
    // A root that does not tween never reports the end of its close.
    EXPECT_NE(tk.state_style(root, slot::on_open), nullptr) << w.kind;
    EXPECT_NE(tk.state_style(root, slot::on_close), nullptr) << w.kind;
  }
}

TEST_F(WintkWindows, TheTabRingsRunInDocumentOrder) {
  const struct {
    int kind;
    std::vector<std::string> ring;
  } rows[] = {
      {wt_login, {"login.username", "login.password"}},
      {wt_register, {"register.username", "register.mail", "register.password", "register.password-again"}},
  };
  for (const auto& r : rows) {
    int root = tk.wle_load(builtin_document_text(r.kind));
    for (size_t i = 0; i < r.ring.size(); ++i) {
      const int box = tk.wle_find(root, r.ring[i]);
      // The modulo closes the ring: with two boxes, the last one at i = 1 leads to index 0, the
      // first.
      const int next = tk.wle_find(root, r.ring[(i + 1) % r.ring.size()]);
      EXPECT_EQ(tk.link(box, slot::next_tab), next) << r.ring[i];
      // Enter follows the same order but does not wrap. The last box has -1, so pressing Enter
      // there has no next box to go to.
      EXPECT_EQ(tk.link(box, slot::next_enter), i + 1 < r.ring.size() ? next : -1) << r.ring[i];
    }
  }
}

}  // namespace
}  // namespace wintk

namespace wintk {
namespace {

// The root of the tree an element belongs to.
int root_of(const Toolkit& tk, int el) {
  while (tk.parent_of(el) != -1) el = tk.parent_of(el);
  return el;
}

TEST_F(WintkWindows, AWindowReplacedWhileOpenStaysOpenAndStillUntilShownAgain) {
  tk.cvn_show_login();
  eng::run_frames(runtime, 60);
  const int old_root = tk.globals().windows[wt_login].root;
  const int old_box = tk.wle_find(old_root, "login.username");
  ASSERT_EQ(tk.globals().focus_item, old_box);
  const size_t live = tk.live_count();
  // Replacing the document with its own text keeps the number of elements equal, which lets the
  // live count below prove that the whole old tree went.
  tk.cvn_show_replace(wt_login, builtin_document_text(wt_login));
  const int root = tk.globals().windows[wt_login].root;
  EXPECT_NE(root, old_root);
  EXPECT_FALSE(tk.wle_live(old_root));
  EXPECT_FALSE(tk.wle_live(old_box));
  EXPECT_EQ(tk.globals().focus_item, -1);  // no focus on an element that is gone
  EXPECT_EQ(tk.live_count(), live);        // the old tree's elements went
  EXPECT_EQ(tk.cvn_show_isopen(wt_login), 1);
  // Ticked in its loaded state: below the screen, where it stays.
  const int window = tk.wle_find(root, "window");
  eng::run_frames(runtime, 2);
  const double parked = tk.num(window, slot::y1);
  EXPECT_GE(parked, 320);
  eng::run_frames(runtime, 60);
  EXPECT_EQ(tk.num(window, slot::y1), parked);
  EXPECT_EQ(tk.cvn_show_isopen(wt_login), 1);
  // The window is already flagged open, yet showing it must still play the opening, since the new
  // tree has been parked below the screen until now.
  tk.cvn_show_login();
  eng::run_frames(runtime, 60);
  EXPECT_LT(tk.num(window, slot::y1), 320);
  EXPECT_GT(tk.num(window, slot::y1), 0);
  EXPECT_EQ(tk.globals().focus_item, tk.wle_find(root, "login.username"));
}

TEST_F(WintkWindows, TheLoginTitleTakesTheConstantAsItStoodAtTheFirstShow) {
  tk.cvn_show_set_constant(eng::Value("txt_login"), eng::Value("Sign in"));
  tk.cvn_show_login();
  const int title = tk.wle_find(tk.globals().windows[wt_login].root, "title");
  EXPECT_EQ(tk.wle_get(title, "text"), eng::Value("Sign in"));
  tk.cvn_show_set_constant(eng::Value("txt_login"), eng::Value("Enter"));
  tk.wle_close(tk.globals().windows[wt_login].root);
  // The close has to end before the second show, so that this is a real reopening and not a call
  // on a window still sliding.
  eng::run_frames(runtime, 60);
  ASSERT_EQ(tk.cvn_show_isopen(wt_login), 0);
  tk.cvn_show_login();
  // The title is still the same element, because reopening keeps the loaded tree. The text was
  // filled in at the first show, so the later "Enter" does not reach it.
  EXPECT_EQ(tk.wle_get(title, "text"), eng::Value("Sign in"));
}

TEST_F(WintkWindows, APressWhereTwoWindowsOverlapReachesTheElementsOfBoth) {
  tk.cvn_show_login();
  tk.cvn_show_message("Ann logged in");
  eng::run_frames(runtime, 60);
  const int message = tk.globals().windows[wt_message].root, login = tk.globals().windows[wt_login].root;
  const auto arrow = box(tk, tk.wle_find(message, "message.close"));
  // Events from the slides and earlier frames are dropped, so that the loop below sees what the
  // tap caused.
  events.clear();
  eng::run_frames(runtime, 2, eng::InputScript().tap(0, (arrow[0] + arrow[2]) / 2, (arrow[1] + arrow[3]) / 2));
  bool in_message = false, in_login = false;
  for (const auto& [el, name] : events)
    if (name == "mouse-press" && tk.wle_live(el)) {
      in_message |= root_of(tk, el) == message;
      in_login |= root_of(tk, el) == login;
    }
  EXPECT_TRUE(in_message);
  EXPECT_TRUE(in_login);
  // The arrow closes its own window; the press on the login window's
  // overlay leaves it open.
  eng::run_frames(runtime, 40);
  EXPECT_EQ(tk.cvn_show_isopen(wt_message), 0);
  EXPECT_EQ(tk.cvn_show_isopen(wt_login), 1);
}

struct UpdateAnswer : ClientLink {
  int answer = -1;
  int cvn_login_player_has_account(const std::string&) override { return -1; }
  double cvn_update_progress() override { return 0; }
  void cvn_update_apply() override {}
  int cvn_update_check() override { return answer; }
};

TEST_F(WintkWindows, TheUpdateWindowOnlyEndsTheProgramOnceAnUpdateIsAnnounced) {
  UpdateAnswer client;
  tk.bind_client(&client);
  for (int answer : {-1, 0}) {
    // The link is bound once and the answer changed afterwards, so each call has to ask the client
    // afresh. Both -1 and 0 must leave the window closed.
    client.answer = answer;
    EXPECT_EQ(fatal_of([&] { tk.cvn_show_update(); }), "") << answer;
    EXPECT_EQ(tk.cvn_show_isopen(wt_update), 0);
  }
  client.answer = 1;
  EXPECT_EQ(fatal_of([&] { tk.cvn_show_update(); }),
            "cvn_update_start is not supported in this edition of Corvane Server :(");
}

}  // namespace
}  // namespace wintk
