// The window driver: the tick, the regions of the built-in windows, the
// message window's own close, the update bar, the login window's account
// test, the tween factor, and a dialog's timeline frame by frame.
#include <fstream>
#include <sstream>

#include "fixture.h"

namespace wintk {
namespace {

// A full-room overlay holding a 100 x 50 canvas named "window".
const char panel[] =
    "<styles>o:{alpha:1;} c:{y-offset:1; tween-speed:0.3;}</styles>"
    "<layout><canvas name[root] property[overlapping=true] open[o] close[c]>"
    "<canvas name[window] property[width=100] property[height=50]></canvas></canvas></layout>";

// A scripted client: a test changes the fields between frames to steer the driver, and reads asked
// and applied to see what the driver called and how often.
struct FakeClient : ClientLink {
  std::map<std::string, int> accounts;  // missing: not known yet (-1)
  double progress = 0;
  int applied = 0;
  std::vector<std::string> asked;
  // Each question is recorded before the lookup, unanswered ones included, so the length of asked
  // counts the calls even while the answer stays -1.
  int cvn_login_player_has_account(const std::string& name) override {
    asked.push_back(name);
    auto it = accounts.find(name);
    return it == accounts.end() ? -1 : it->second;
  }
  double cvn_update_progress() override { return progress; }
  void cvn_update_apply() override { ++applied; }
};

struct WintkDriver : DrivenFixture {
  FakeClient client;
  WintkDriver() { tk.bind_client(&client); }
  double top(int root) { return tk.num(root, slot::y1); }
  double bottom(int root) { return tk.num(root, slot::y2); }
};

TEST_F(WintkDriver, DefaultRegionIsTheWholeRoom) {
  int root = open_window(wt_friends, panel);
  eng::run_frames(runtime, 1);
  EXPECT_EQ(box(tk, root), (std::array<double, 4>{0, 0, 480, 320}));
}

// One frame runs in the first room before the change, so the root has already been laid out at 480
// x 320 and the final box shows that the region is taken again from the current room. The added
// room is the last one, hence room_count() - 1.
TEST_F(WintkDriver, TheWholeRoomRegionFollowsARoomOfAnotherSize) {
  int root = open_window(wt_friends, panel);
  runtime.first(1)->persistent = true;  // the upkeep goes along
  eng::RoomData wide;
  wide.name = "rm_wide";
  wide.width = 640;
  wide.height = 400;
  runtime.add_room(wide);
  eng::run_frames(runtime, 1);
  runtime.goto_room(runtime.room_count() - 1);
  eng::run_frames(runtime, 2);
  EXPECT_EQ(box(tk, root), (std::array<double, 4>{0, 0, 640, 400}));
}

// The keyboard's own root still reaches the room's bottom at 320. The other roots end at 200, the
// top margin given to the keyboard's inner window. Setting content-changed asks for a new layout
// after the margin was set by hand.
TEST_F(WintkDriver, KeyboardWindowCutsTheRegionOfTheOthers) {
  int kb = open_window(wt_keyboard, panel);
  int msg = open_window(wt_message, panel);
  int login = open_window(wt_login, panel);
  tk.wle_set(tk.wle_find(kb, "window"), "margin-top", 200);
  tk.wle_set(kb, "content-changed", 1);
  eng::run_frames(runtime, 2);
  EXPECT_EQ(bottom(kb), 320);
  EXPECT_EQ(bottom(msg), 200);
  EXPECT_EQ(bottom(login), 200);
}

TEST_F(WintkDriver, FocusShiftLowersOnlyTheDialogs) {
  int msg = open_window(wt_message, panel);
  int kb = open_window(wt_keyboard, panel);
  int login = open_window(wt_login, panel);
  int reg = open_window(wt_register, panel);
  int stats = open_window(wt_statistics, panel);
  eng::run_frames(runtime, 1);
  // The position shrinks by a factor of 0.95 a frame. Starting at -20 / 0.95, about -21.05, makes
  // it -20 within the next frame, and the frame after that gives -19.
  tk.globals().zoom_focus_pos = -20 / 0.95;  // -20 after this frame's decay
  eng::run_frames(runtime, 1);
  // The dialogs move down by twice the decayed position: 2 x 20 = 40. Using the value from before
  // the decay would give about 42.1, so this also pins the order of the two steps.
  for (int root : {login, reg, stats}) EXPECT_NEAR(top(root), 40, 1e-9);
  EXPECT_EQ(top(msg), 0);
  EXPECT_EQ(top(kb), 0);
  EXPECT_NEAR(tk.globals().zoom_focus_pos, -20, 1e-9);
  eng::run_frames(runtime, 1);
  EXPECT_NEAR(tk.globals().zoom_focus_pos, -19, 1e-9);
}

// The wait time drops by one a frame: after 299 frames one is left, and the 300th starts the
// close. The close style's 0.3 s is 18 frames at 60 a second, so 40 more are enough to end it. The
// counter then rests at 0 and does not run below it.
TEST_F(WintkDriver, MessageClosesItselfAfterFiveSeconds) {
  int msg = open_window(wt_message, panel);
  tk.globals().xms_waittime = 300;  // room speed x 5
  eng::run_frames(runtime, 299);
  EXPECT_FALSE(tk.tweening(tk.wle_find(msg, "window")));
  eng::run_frames(runtime, 1);
  EXPECT_EQ(tk.wle_get(msg, "last-perform"), eng::Value(slot::on_close));
  eng::run_frames(runtime, 40);
  EXPECT_TRUE(saw(msg, "!tween"));
  EXPECT_EQ(tk.globals().xms_waittime, 0);
}

TEST_F(WintkDriver, UpdateBarOnceASecondAndAppliedWhenFull) {
  int up = open_window(wt_update,
                       "<layout><canvas><canvas name[update.progressbox] property[width=200] property[height=10]>"
                       "<canvas name[update.progress] property[width=0] property[height=10]></canvas>"
                       "</canvas></canvas></layout>");
  int bar = tk.wle_find(up, "update.progress");
  client.progress = 0.5;
  eng::run_frames(runtime, 59);
  EXPECT_FALSE(tk.tweening(bar));
  eng::run_frames(runtime, 1);  // the 60th upkeep
  ASSERT_TRUE(tk.tweening(bar));
  // Half of the 200 wide progress box is 100. The tween takes 0.8 s, or 48 frames, so it is over
  // before the next check 60 frames later.
  EXPECT_EQ(tk.num(tk.tween_to_of(bar), slot::width), 100);
  EXPECT_EQ(tk.num(tk.tween_to_of(bar), slot::tween_speed), 0.8);
  client.progress = 1;
  // The 120th upkeep finds the bar resting at 100 and sends it on to 200. Progress is already 1,
  // but applying depends on the bar's own width too, so it waits for the check at the 180th.
  eng::run_frames(runtime, 60);  // retargeted at full width, not yet there
  EXPECT_EQ(tk.num(tk.tween_to_of(bar), slot::width), 200);
  EXPECT_EQ(client.applied, 0);
  eng::run_frames(runtime, 60);  // at full width now: applied
  EXPECT_EQ(client.applied, 1);
}

TEST_F(WintkDriver, UpdateBarIsNotRetargetedWhileItTweens) {
  int up = open_window(wt_update,
                       "<layout><canvas><canvas name[update.progressbox] property[width=200] property[height=10]>"
                       "<canvas name[update.progress] property[width=0] property[height=10]></canvas>"
                       "</canvas></canvas></layout>");
  int bar = tk.wle_find(up, "update.progress");
  int slow = tk.wle_tween(bar);
  // Five seconds are 300 frames, so the checks at frames 60 and 120 both fall inside this tween.
  // They must leave its target in place and apply nothing, although progress is full.
  tk.wle_set(slow, "tween-speed", 5);
  client.progress = 1;
  eng::run_frames(runtime, 120);
  EXPECT_EQ(tk.tween_to_of(bar), slow);
  EXPECT_EQ(client.applied, 0);
}

TEST_F(WintkDriver, AccountTestWaitsForTheAnswer) {
  int login = open_window(wt_login,
                          "<styles>g:{alpha:0.5;} a:{alpha:1;}</styles>"
                          "<layout><canvas special[g] unspecial[a]><label name[login.guest]></label>"
                          "<textbox name[login.password]></textbox></canvas></layout>");
  // A pending user name is what triggers the question. It is kept while the answer is -1 and
  // cleared once a definite answer has been handled, which is why the second half of the test has
  // to set it again.
  tk.globals().xls_username_get = "Ann";
  tk.globals().xls_isloggingin = 1;
  eng::run_frames(runtime, 3);
  EXPECT_EQ(client.asked.size(), 3u);  // asked every frame while -1
  EXPECT_EQ(tk.globals().xls_username_get, "Ann");
  EXPECT_FALSE(tk.tweening(login));
  client.accounts["Ann"] = 0;  // no account, guests allowed: guest mode
  eng::run_frames(runtime, 1);
  EXPECT_EQ(tk.wle_get(login, "last-perform"), eng::Value(slot::on_special));
  EXPECT_EQ(tk.globals().xls_username_get, "");
  EXPECT_EQ(tk.globals().xls_isloggingin, 0);
  // Lets the guest-mode tween run out first: with no tween-speed in its style it takes the default
  // half second, 30 frames at 60 a second.
  eng::run_frames(runtime, 40);
  tk.globals().ls_allow_guest = 0;
  tk.globals().xls_username_get = "Ann";
  eng::run_frames(runtime, 1);
  EXPECT_EQ(tk.wle_get(login, "last-perform"), eng::Value(slot::on_unspecial));
}

// The factor is 60 divided by the frame rate, here 60 / 30 = 2, and the first frame sets it before
// the measured tween starts. Half a second is then 15 frames, and the loop counts one more before
// the tween is gone. The limit of 100 turns a tween that never ends into a failed count, not a
// hang.
TEST_F(WintkDriver, TweenFactorFollowsTheRoomSpeed) {
  runtime.set_frame_rate(30);
  int root = open_window(wt_friends, panel);
  eng::run_frames(runtime, 1);
  EXPECT_EQ(tk.globals().tween_factor, 2);
  tk.wle_show(root);  // "open": alpha 1, 0.5 s
  tk.wle_set(root, "last-perform", -1);
  tk.wle_show(root);
  int frames = 0;
  while (tk.tweening(root) && frames < 100) eng::run_frames(runtime, 1), ++frames;
  EXPECT_EQ(frames, 16);  // half a second at 30 frames a second
}

TEST_F(WintkDriver, OnlyOpenWindowsAreTicked) {
  int root = tk.wle_load(panel);
  // The 0 marks the window as not open, although its root is registered.
  tk.globals().windows[wt_friends] = {root, 0};
  eng::run_frames(runtime, 2);
  EXPECT_EQ(tk.num(root, slot::x2), 480);  // only the load's layout into the room
  // A layout would write 480 back here, so the 5 surviving a frame shows that the tick passed this
  // root by.
  tk.wle_set(root, "x2", 5);
  eng::run_frames(runtime, 1);
  EXPECT_EQ(tk.num(root, slot::x2), 5);
}

// A dialog opened, hovered and closed: its boxes, progress and events per
// frame for 120 frames, against the checked-in timeline.
TEST_F(WintkDriver, DialogTimeline) {
  int root = open_window(wt_login,
                         "<styles>o:{background-alpha:0.5;} c:{background-alpha:0;}"
                         "w:{y-offset:1; open:{y-offset:0; tween-speed:0.3;} close:{y-offset:1; tween-speed:0.3;}}"
                         "h:{alpha:0.5; tween-speed:0.2;} u:{alpha:1; tween-speed:0.2;}</styles>"
                         "<layout><canvas name[overlay] property[overlapping=true] open[o] close[c]>"
                         "<canvas name[window] style[w] open[w.open] close[w.close]"
                         " property[width=200] property[height=100]>"
                         "<label name[button] hover[h] unhover[u] property[width=80] property[height=20]>ok</label>"
                         "</canvas></canvas></layout>");
  int window = tk.wle_find(root, "window"), button = tk.wle_find(root, "button");
  tk.wle_show(root);
  // The pointer starts away from the button; (40, 10) is the middle of an 80 x 20 box at the
  // origin. The gaps let each stage settle: the overlay opens in 30 frames, before 40; the hover
  // and unhover take 12 each, ending before 60 and 80; the close at 80 needs 30 at most and ends
  // before 120.
  std::map<int, std::function<void(eng::Input&)>> pointer = {
      {0, [](eng::Input& in) { in.pointer_move(0, 470, 5); }},
      {40, [](eng::Input& in) { in.pointer_move(0, 40, 10); }},
      {60, [](eng::Input& in) { in.pointer_move(0, 470, 5); }},
  };
  const std::map<int, std::string> names = {{root, "overlay"}, {window, "window"}, {button, "button"}};
  std::ostringstream out;
  size_t seen = 0;
  for (int frame = 0; frame < 120; ++frame) {
    if (frame == 80) tk.wle_close(root);
    eng::InputScript one;
    // Each call runs a single frame with a fresh script, so the action goes at index 0 and not at
    // the timeline's frame number. Testing count first keeps operator[] from inserting an empty
    // function.
    if (pointer.count(frame)) one.at(0, pointer[frame]);
    eng::run_frames(runtime, 1, one);
    out << frame;
    for (int el : {root, window, button}) {
      out << " |";
      for (double v : box(tk, el)) out << " " << eng::number_to_text(v);
      out << " p=" << eng::number_to_text(tk.tween_progress(el));
    }
    out << " a=" << eng::number_to_text(tk.num(button, slot::alpha));
    // names.at throws for an element outside the three named ones, so an event from any other
    // element fails the test.
    for (; seen < events.size(); ++seen) out << " " << names.at(events[seen].first) << ":" << events[seen].second;
    out << "\n";
  }
  const std::string path = std::string(WINTK_TEST_DIR) + "/golden/timeline.txt";
  // With the variable set, even to an empty value, the file is rewritten and the comparison below
  // reads back what was just written. The temporary stream closes at the end of this statement,
  // before the file is reopened. Without the variable, a missing file reads as empty text and the
  // comparison fails.
  if (std::getenv("WINTK_WRITE_GOLDEN")) std::ofstream(path) << out.str();
  std::ifstream in(path);
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(out.str(), golden.str());
}

}  // namespace
}  // namespace wintk
