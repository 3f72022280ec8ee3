// The session browser frame by frame: its keys and what blocks them, the
// refresh cool-down, drag-scrolling with its clamp, the tap and its
// re-checks before the join.
#include <string>
#include <vector>

#include "browser_fixture.h"

namespace game::testing {
namespace {

// The session the player already stands in. SetUp puts it first in the client's sessions, so
// resize(1) drops the others and keeps it, and the browser leaves it out: no expected list below
// holds a 7.
constexpr int64_t hub = 7;

class SessionBrowser : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    client->self_name = "Bob";
    client->self_id = 5;
    client->session = hub;
    client->sessions.push_back({hub, session_hub, 30});
  }
  // Into the browser with the sessions put so far.
  void enter() {
    // Only the first call starts the runtime. Later calls, as in the looped tests, go to rm_join
    // again, which builds the list anew from the sessions put since.
    if (started) rt.goto_room(rt.room_index(rm_join));
    else start_in(rm_join);
    started = true;
    frames(1);
  }
  bool started = false;
  double c() { return s().width / 2.0; }
  // Reads the live fields, so the point follows a scrolled list. On entry row 1 gives 85 + 29 + 10
  // = 124, inside that row's 26 px from 114 to 140.
  double row_y(int row) { return join().lobby_ypos + join().y_margin * row + 10; }
  // The pointer pressed at one point, moved through others, released at the last.
  void gesture(const std::vector<std::pair<double, double>>& points) {
    // Three points give a press in frame 0, moves in frames 1 and 2 and the release in frame 3 at
    // the last point; five frames run, so one passes after the release. The points are copied into
    // the callbacks because those run later, inside frames(). The list must not be empty, since
    // front() and back() are taken unchecked.
    eng::InputScript script;
    script.at(0, [p = points.front()](eng::Input& in) { in.pointer_down(0, p.first, p.second); });
    for (size_t i = 1; i < points.size(); ++i)
      script.at(i, [p = points[i]](eng::Input& in) { in.pointer_move(0, p.first, p.second); });
    script.at(points.size(), [p = points.back()](eng::Input& in) { in.pointer_up(0, p.first, p.second); });
    frames(points.size() + 2, script);
  }
  void tap_row(int row) { touch(c(), row_y(row)); }
  // Tiles stand 38 px apart: index 2 is pressed at c() - 140 + 76 + 14, which is c() - 50.
  void press_tile(int index) { touch(c() - 140 + 38 * index + 14, 29); }
  // The chat-language menu opened by its key, then option i chosen.
  void choose_language(int option) {
    // A choice closes the menu, so the key has to open it anew on every call. Option 2 is then
    // tapped at y 50 + 54 + 13 = 117.
    tap(eng::key::lcontrol);
    touch(c() + 99, 50 + 27 * option + 13);
  }
  // The timer is read at the moment of the call, and one frame more than its value is run. With no
  // cool-down running this is a single frame.
  void wait_cool_down() { frames(static_cast<uint64_t>(join().reset_timer) + 1); }
};

TEST_F(SessionBrowser, EnteringSetsItsFieldsAndBuildsThePublicList) {
  put_session(300, 3);
  // A leftover value, so that the 0 expected below proves that entering resets the field.
  s().last_session = 42;
  enter();
  JoinFields& j = join();
  EXPECT_EQ(s().last_session, 0);
  EXPECT_EQ(listed(), (std::vector<int64_t>{300}));
  EXPECT_EQ(j.private_list, 0);
  EXPECT_EQ(j.chat_selected, "any");
  EXPECT_EQ(j.imposters_selected, imposters_all);
  EXPECT_EQ(j.lobby_ypos, 85);
  EXPECT_EQ(j.y_margin, 29);  // the row's 26 px and 3
  EXPECT_EQ(j.panels.chat_ytop, 250);
  EXPECT_EQ(j.panels.chat_y1, 197);
  EXPECT_EQ(j.panels.chat_y2, 213);
  EXPECT_EQ(j.panels.players_ytop, 70);
  EXPECT_EQ(j.panels.players_y2, 125);
  EXPECT_EQ(j.panels.players_xpos, c() - 255);
  EXPECT_EQ(j.panels.players_list.width(), 1);
  EXPECT_TRUE(client->sent.empty());
}

TEST_F(SessionBrowser, TheErrorPanelBlocksOnlyBack) {
  put_session(300, 3);
  enter();
  s().error = "Session is no longer available.";
  // The error is only a text until a frame runs; that frame opens the panel, which sub_menu 1
  // stands for.
  frames(1);
  EXPECT_EQ(join().sub_menu, 1);
  tap(eng::key::backspace);
  EXPECT_EQ(room(), rm_join);
  tap(eng::key::space);  // Refresh
  EXPECT_GT(join().reset_timer, 0);
  wait_cool_down();
  tap(eng::key::rshift);  // the Private tab
  EXPECT_EQ(join().private_list, 1);
  wait_cool_down();
  tap(eng::key::lshift);
  EXPECT_EQ(join().private_list, 0);
  press_tile(2);
  EXPECT_EQ(join().imposters_selected, 2);
  choose_language(1);
  EXPECT_EQ(join().chat_selected, "english");
  tap_row(0);  // the list too
  EXPECT_EQ(client->joins, (std::vector<int64_t>{300}));
  // The tap's join left the spinner loading, and a loading browser holds the error panel back, so
  // the load is ended by hand before escape is tried.
  join().spinner.load = 0;
  // With the panel open this key only closes it and clears the error. The room is left by the next
  // Back key, further down.
  tap(eng::key::escape);
  EXPECT_EQ(join().sub_menu, 0);
  EXPECT_EQ(s().error, "");
  // A leftover row, there to prove that leaving for rm_team empties the player list.
  s().players.add_row({"stale", 43});
  tap(eng::key::backspace);
  EXPECT_EQ(room(), rm_team);
  EXPECT_EQ(s().players.height(), 0);
}

TEST_F(SessionBrowser, WhileLoadingOnlyTheImpostersTilesRespond) {
  put_session(300, 3);
  enter();
  join().spinner.load = 1;
  join().spinner.load_timer = 1000;
  // One key for each control: Back, the Private tab, Refresh and the language menu. The
  // expectations below follow the same order, each finding the room or the field its key would
  // change as it was.
  for (int key : {eng::key::backspace, eng::key::rshift, eng::key::space, eng::key::lcontrol}) tap(key);
  EXPECT_EQ(room(), rm_join);
  EXPECT_EQ(join().private_list, 0);
  EXPECT_EQ(join().chat_menu, 0);
  EXPECT_EQ(join().reset_timer, 0);
  tap_row(0);
  EXPECT_TRUE(client->joins.empty());
  s().error = "x";
  frames(1);
  EXPECT_EQ(join().sub_menu, 0);  // the panel waits for the join's end
  s().error = "";
  press_tile(1);
  EXPECT_EQ(join().imposters_selected, 1);
}

TEST_F(SessionBrowser, WhileAKeyboardExistsTheKeysWaitButTheListAndTilesRespond) {
  put_session(300, 3);
  enter();
  rt.create(kinds::Keyboard, 0, 0);
  for (int key : {eng::key::backspace, eng::key::rshift, eng::key::space, eng::key::lcontrol}) tap(key);
  EXPECT_EQ(room(), rm_join);
  EXPECT_EQ(join().private_list, 0);
  EXPECT_EQ(join().reset_timer, 0);
  press_tile(3);
  EXPECT_EQ(join().imposters_selected, 3);
  // Tiles ignore a press during a cool-down, so any cool-down is run out before tile 0 is pressed
  // and the list tapped.
  wait_cool_down();
  press_tile(0);
  tap_row(0);
  EXPECT_EQ(client->joins, (std::vector<int64_t>{300}));
}

TEST_F(SessionBrowser, TheTabsKeysAreTheSidedShiftsNotShiftItself) {
  enter();
  tap(eng::key::shift);
  EXPECT_EQ(join().private_list, 0);
  tap(eng::key::rshift);
  EXPECT_EQ(join().private_list, 1);
}

TEST_F(SessionBrowser, TheCoolDownStartsOnPrivateAndRefreshNotOnPublic) {
  put_session(300, 3);
  enter();
  tap(eng::key::rshift);
  // The key's release frame started 60 and drew once; the tap's last frame drew again.
  EXPECT_EQ(join().reset_timer, 58);
  tap(eng::key::lshift);  // nothing during the cool-down
  EXPECT_EQ(join().private_list, 1);
  // The ignored tap spent three frames of its own: 58 - 3 = 55, and 55 - 53 leaves the 2 expected
  // next.
  frames(53);
  EXPECT_EQ(join().reset_timer, 2);
  frames(2);
  EXPECT_EQ(join().reset_timer, 0);  // 60 frames drawn without the refresh icon
  tap(eng::key::lshift);
  EXPECT_EQ(join().private_list, 0);
  EXPECT_EQ(join().reset_timer, 0);  // the Public tab starts none

  put_session(301, 5);  // arrives after the list was built
  tap(eng::key::space);
  // The fuller session comes first: 301 with 5 players stands above 300 with 3, although it
  // arrived later.
  EXPECT_EQ(listed(), (std::vector<int64_t>{301, 300}));
  // Neither this session nor the tile pressed below may show, since both come within the 60 frames
  // that the refresh has just started.
  put_session(302, 4);
  tap(eng::key::space);  // still cooling down
  press_tile(2);
  EXPECT_EQ(join().imposters_selected, imposters_all);
  EXPECT_EQ(listed(), (std::vector<int64_t>{301, 300}));
}

TEST_F(SessionBrowser, ALanguageChosenDuringTheCoolDownFiltersFromTheNextRebuild) {
  put_session(300, 3);
  enter();
  tap(eng::key::space);
  // A language is treated differently from a tile here: the choice is stored and the menu closes,
  // but the list keeps its rows until something rebuilds it.
  choose_language(2);  // "spanish", while cooling down
  EXPECT_EQ(join().chat_selected, "spanish");
  EXPECT_EQ(join().chat_menu, 0);
  EXPECT_EQ(listed(), (std::vector<int64_t>{300}));
  wait_cool_down();
  // This rebuild applies the stored choice. Session 300 does not pass for "spanish", so the list
  // comes out empty, and the timer starts again.
  tap(eng::key::space);
  EXPECT_EQ(listed(), (std::vector<int64_t>{}));
  wait_cool_down();
  choose_language(1);  // "english", ready: rebuilt at once
  EXPECT_EQ(listed(), (std::vector<int64_t>{300}));
  EXPECT_GT(join().reset_timer, 0);
}

TEST_F(SessionBrowser, TheChatLanguageMenuOpensWithoutChoosingAndClosesOnlyByAChoice) {
  enter();
  // The key's own tap lies over the menu's first option: it does not choose.
  touch(c() + 99, 63);
  // A choice closes the menu, so a menu still open shows that the opening tap was not also taken
  // as one. The language alone would prove less, as it starts at "any".
  EXPECT_EQ(join().chat_menu, 1);
  EXPECT_EQ(join().chat_selected, "any");
  touch(c() - 100, 300);  // outside the menu: it stays open
  EXPECT_EQ(join().chat_menu, 1);
  // Option 4 lies at y 50 + 108 + 13 = 171.
  touch(c() + 99, 50 + 27 * 4 + 13);
  EXPECT_EQ(join().chat_selected, "russian");
  EXPECT_EQ(join().chat_menu, 0);
}

TEST_F(SessionBrowser, DraggingClampsTheList) {
  // Dragged up, a long list stops when its last row's top reaches 165: ten rows end at 165 - 261 =
  // -96, five at 165 - 116 = 49. Up to four rows do not scroll at all, even though the fourth
  // row's top is 85 + 87 = 172, already past 165.
  struct Case {
    int rows;
    double top_after_up, top_after_down;
  } cases[] = {{10, 165 - 9 * 29, 85}, {5, 165 - 4 * 29, 85}, {4, 85, 85}, {0, 85, 85}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.rows);
    // Drops the previous case's rows; entering again below then builds the list for this case
    // alone.
    client->sessions.resize(1);  // the hub
    for (int i = 0; i < k.rows; ++i) put_session(300 + i, 3);
    enter();
    // One gesture moves the pointer 100 px, so four cover 400 px while ten rows need only 85 + 96
    // = 181. The clamp decides where the list ends, not the length of the drag.
    for (int drag = 0; drag < 4; ++drag) gesture({{c(), 185}, {c(), 135}, {c(), 85}});
    EXPECT_EQ(join().lobby_ypos, k.top_after_up);
    if (k.rows > 4) EXPECT_EQ(join().lobby_ypos + (k.rows - 1) * join().y_margin, 165);  // the last row's top
    for (int drag = 0; drag < 4; ++drag) gesture({{c(), 85}, {c(), 135}, {c(), 185}});
    EXPECT_EQ(join().lobby_ypos, k.top_after_down);
    EXPECT_TRUE(client->joins.empty());
  }
}

TEST_F(SessionBrowser, ADragJoinsNothingButAHorizontalMoveStillTaps) {
  put_session(300, 3);
  enter();
  // Four vertical pixels are already enough for a drag, although press and release both lie on row
  // 0.
  gesture({{c(), 95}, {c(), 97}, {c(), 99}});
  EXPECT_TRUE(client->joins.empty());
  EXPECT_EQ(join().mouse_pressed, 0);
  // Here the pointer travels 200 px sideways at a constant y. Only vertical travel makes a drag,
  // so the release still counts as a tap on row 0.
  gesture({{c() - 100, 99}, {c(), 99}, {c() + 100, 99}});
  EXPECT_EQ(client->joins, (std::vector<int64_t>{300}));
}

TEST_F(SessionBrowser, ATapTakesTheRowUnderThePointer) {
  put_session(300, 6);
  put_session(301, 4);
  put_session(302, 2);
  enter();
  tap_row(1);
  EXPECT_EQ(client->joins, (std::vector<int64_t>{301}));
  // The join records the session being left, not the one asked for.
  EXPECT_EQ(s().last_session, hub);
  EXPECT_EQ(join().spinner.load, 1);
  EXPECT_EQ(listed(), (std::vector<int64_t>{300, 301, 302}));  // the rows stay while the join is pending
  touch(c() + 141, row_y(0));  // beside the rows; and loading anyway
  EXPECT_EQ(client->joins.size(), 1u);
}

TEST_F(SessionBrowser, EachReCheckRefusesWithItsError) {
  const std::string gone = "Session is no longer available.", full = "Session is full or#has already started.",
                    side = "Session has maximum players#on your team.";
  // The keys, the count and the team are applied after the list is built, so the row on screen is
  // out of date when it is tapped. A refusal rebuilds the list, and listed_after tells whether the
  // changed session still qualifies: with another host it does, made private it does not.
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::optional<eng::Value>>> keys;
    int count, team;
    std::string error;  // "" when the join goes out
    std::vector<int64_t> listed_after;
  } cases[] = {
      {"made private", {{"private", 1}}, 3, team_none, gone, {}},
      {"another host", {{"hostname", "Cy"}}, 3, team_none, gone, {300}},
      {"players forged", {{"players", "ten"}}, 3, team_none, gone, {}},
      {"imposters gone", {{"imposters", std::nullopt}}, 3, team_none, gone, {}},
      {"over full", {}, 11, team_none, full, {}},
      {"exactly full passes", {}, 10, team_none, "", {300}},
      {"crew full for crew", {{"tamselcount", 8}}, 3, team_crew, side, {}},
      {"imposters full for an imposter", {{"roguecount", 2}}, 3, team_imposter, side, {}},
      {"full sides for no side", {{"tamselcount", 8}, {"roguecount", 2}}, 3, team_none, "", {300}},
      {"started", {{"inprogress", 1}}, 3, team_none, full, {}},
      {"the first refusal names it", {{"hostname", "Cy"}, {"inprogress", 1}}, 11, team_none, gone, {}},
  };
  // The cases share one fixture, so sessions, ini, joins and error are reset for each; a join or
  // error left by one case would otherwise decide the next.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    client->sessions.resize(1);
    client->ini.clear();
    client->joins.clear();
    s().error = "";
    put_session(300, 3);
    enter();
    s().team = k.team;
    // This must follow enter(): changed any earlier, the keys would already be in the list and the
    // tap would have nothing stale to catch. In the last case host, progress and count are all
    // wrong, and the host's error wins.
    for (const auto& [key, v] : k.keys) set_key(300, key, v);
    set_count(300, k.count);
    tap_row(0);
    EXPECT_EQ(s().error, k.error);
    if (k.error.empty()) {
      EXPECT_EQ(client->joins, (std::vector<int64_t>{300}));
      continue;
    }
    EXPECT_TRUE(client->joins.empty());
    EXPECT_EQ(listed(), k.listed_after);  // rebuilt from the fresh keys
    EXPECT_EQ(join().spinner.load, 0);
    EXPECT_EQ(join().sub_menu, 1);
  }
}

TEST_F(SessionBrowser, ARefusalOnThePrivateListTakesOutTheInvitation) {
  put_session(300, 3);
  put_session(301, 3);
  set_key(300, "private", 1);  // the private list takes it
  s().invites.add_row({"Ann", 300});
  s().invites.add_row({"Ann", 301});
  enter();
  tap(eng::key::rshift);
  EXPECT_EQ(listed(), (std::vector<int64_t>{300, 301}));
  set_key(300, "inprogress", 1);
  // The refusal removes the invitation for 300 as well as reporting the error. Without that the
  // private list would go on offering a session that cannot be joined.
  tap_row(0);
  EXPECT_EQ(s().error, "Session is full or#has already started.");
  EXPECT_TRUE(client->joins.empty());
  ASSERT_EQ(s().invites.height(), 1);
  EXPECT_EQ(s().invites.get(invites_col::session_id, 0), 301);
  EXPECT_EQ(listed(), (std::vector<int64_t>{301}));
  // The same row now holds another session, since 301 moved up when 300 went.
  tap_row(0);
  EXPECT_EQ(client->joins, (std::vector<int64_t>{301}));  // private, yet invited
}

TEST_F(SessionBrowser, AnInvitationTintsThePrivateTabOrRebuildsThePrivateList) {
  s().friends.add_row({"Ann", 0, 0});
  put_session(300, 3);
  enter();
  // The public tab is showing, so the list stays as it is and only new_invite is raised; opening
  // the Private tab clears it.
  get_invite(rt, 9, "Ann", "Bob", 300);
  EXPECT_EQ(join().new_invite, 1);
  tap(eng::key::rshift);
  EXPECT_EQ(join().new_invite, 0);
  EXPECT_EQ(listed(), (std::vector<int64_t>{300}));
  put_session(301, 5);
  // The private list is showing now and takes the session in at once, with no frame run, even
  // though opening the tab has just started a cool-down.
  get_invite(rt, 9, "Ann", "Bob", 301);
  EXPECT_EQ(join().new_invite, 0);
  EXPECT_EQ(listed(), (std::vector<int64_t>{301, 300}));
  // An invitation to another mode's session waits in invites, unannounced.
  tap(eng::key::lshift);
  put_session(302, 1);
  set_key(302, "gamemode", 2);
  wait_cool_down();
  get_invite(rt, 9, "Ann", "Bob", 302);
  EXPECT_EQ(s().invites.height(), 3);
  EXPECT_EQ(join().new_invite, 0);
}

TEST_F(SessionBrowser, TheSessionChangeOfAFailedJoinStopsTheSpinner) {
  put_session(300, 3);
  enter();
  tap_row(0);
  ASSERT_EQ(join().spinner.load, 1);
  // The fake only records a join, so the test delivers the answer itself. Arriving in the hub,
  // where the player already was, means the join failed. The spinner stops at once, and the panel
  // opens with the next frame.
  session_change(hub);  // the join ended in the hub
  EXPECT_EQ(join().spinner.load, 0);
  frames(1);
  EXPECT_EQ(join().sub_menu, 1);
  EXPECT_EQ(s().error, "Session is no longer available.");
}

}  // namespace
}  // namespace game::testing
