// Chat on one client: the log's ten lines, sending in the lobby, a round
// and the browser, receiving with its notification, the panels' scrolling
// and input fields, the player list, and the three routines nothing calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "talk_fixture.h"

namespace game::testing {
namespace {

class ChatPanels : public TalkTest {
 protected:
  void SetUp() override {
    TalkTest::SetUp();
    world::RoundMedia& media = rt.emplace<world::RoundMedia>();
    media.play_sound = [this](std::string_view name, int, bool, double gain) {
      sounds.push_back(std::string(name) + "@" + eng::Value(gain).str());
    };
  }
  std::string line(int row) { return s().chat_log.get(chat_log_col::text, row).str(); }
  // The pointer pressed at y, moved to each y in turn while held, released.
  void drag(double x, std::vector<double> ys) {
    // One event per frame: down at the first y, a move for each further y, and up at the last y
    // one frame later. {100, 150, 200} thus takes four frames. ys must not be empty, since front
    // and back are read.
    eng::InputScript script;
    script.at(0, [x, y = ys.front()](eng::Input& in) { in.pointer_down(0, x, y); });
    for (size_t i = 1; i < ys.size(); ++i) script.at(i, [x, y = ys[i]](eng::Input& in) { in.pointer_move(0, x, y); });
    script.at(ys.size(), [x, y = ys.back()](eng::Input& in) { in.pointer_up(0, x, y); });
    frames(ys.size() + 1, script);
  }
  // Adds to what the log already holds, and the numbering starts at 0 again on each call. lines(5)
  // followed by lines(1) leaves six lines.
  void lines(int n) {
    for (int i = 0; i < n; ++i) chat_log_append(s(), "line " + std::to_string(i), "Bob", head_of(2));
  }
  std::vector<std::string> sounds;
};

TEST_F(ChatPanels, TheEleventhLineDropsTheOldestAndOrderIsArrival) {
  for (int i = 0; i < 25; ++i) chat_log_append(s(), "line " + std::to_string(i), "Bob", head_of(2));
  ASSERT_EQ(s().chat_log.height(), 10);
  for (int r = 0; r < 10; ++r) EXPECT_EQ(line(r), "line " + std::to_string(15 + r));
  for (int r = 1; r < 10; ++r)
    EXPECT_GT(s().chat_log.num(chat_log_col::line_order, r), s().chat_log.num(chat_log_col::line_order, r - 1));
}

TEST_F(ChatPanels, ALobbyLineGoesToEachOtherMemberOnceAndIntoTheOwnLog) {
  member(22, "Bob");
  member(33, "Cid");
  s().players.add_row({"Ann", head_of(5), 0, team_none, -1});
  // The session claims six players while two other members are known. Sending goes by the members,
  // so two messages are expected and not five.
  client->sessions = {{500, session_game, 6}};  // a count that lags behind the members known
  send_chat_line(rt, "abc#def#");
  ASSERT_EQ(client->sent.size(), 2u);
  for (const FakeClient::Sent& m : client->sent) {
    EXPECT_EQ(m.id, p2p_chat);
    EXPECT_NE(m.target, 0);
    // The first # is dropped from the text and the closing one stays. The name and the head colour
    // come along for the receiver's log.
    EXPECT_EQ(m.values, (std::vector<eng::Value>{"abcdef#", "Ann", head_of(5)}));
  }
  EXPECT_EQ(client->sent[0].target, 22);
  EXPECT_EQ(client->sent[1].target, 33);
  ASSERT_EQ(s().chat_log.height(), 1);
  EXPECT_EQ(line(0), "abcdef#");
  EXPECT_EQ(s().chat_log.num(chat_log_col::colour, 0), head_of(5));
}

TEST_F(ChatPanels, InARoundTheDeadTalkOnlyAmongThemselves) {
  go(rm_map1);
  rt.create(world::kinds::Controller, 0, 0);
  member(22, "Bob");
  member(33, "Cid");
  // A round uses a wider grid than the lobby, with the dead flag in the rows' last value. Bob
  // starts dead, Ann and Cid alive.
  s().players = eng::Grid(players_col::round_width, 0);
  s().players.add_row({"Ann", head_of(0), 0, team_crew, -1, 0});
  s().players.add_row({"Bob", head_of(1), 0, team_crew, -1, 1});
  s().players.add_row({"Cid", head_of(2), 0, team_crew, -1, 0});
  send_chat_line(rt, "alive");
  // A living player's line still goes to dead Bob. Once Ann's own flag is set below, living Cid
  // drops out and Bob alone is addressed.
  EXPECT_EQ(client->sent.size(), 2u);
  client->sent.clear();
  s().players.set(players_col::dead, 0, 1);
  send_chat_line(rt, "dead");
  ASSERT_EQ(client->sent.size(), 1u);
  EXPECT_EQ(client->sent[0].target, 22);
}

TEST_F(ChatPanels, ALineArrivingWhileThePanelIsClosedNotifies) {
  s().sound = 0.5;
  get_chat(rt, "hi", "Bob", head_of(1));
  EXPECT_EQ(fields().chat_new, 1);
  EXPECT_EQ(sounds, (std::vector<std::string>{"snd_chat_notify@0.5"}));
  fields().chat_new = 0;
  // With the log open the line is stored, but it raises no flag and plays no sound.
  fields().enable_chat_log = 1;
  get_chat(rt, "again", "Bob", head_of(1));
  EXPECT_EQ(fields().chat_new, 0);
  EXPECT_EQ(sounds.size(), 1u);
  // The match with the own name ignores case. The height of 2 shows that this line was not stored
  // at all.
  get_chat(rt, "mine?", "ANN", head_of(1));  // the own name: ignored
  EXPECT_EQ(s().chat_log.height(), 2);
}

TEST_F(ChatPanels, TheBrowserNotifiesForEveryLine) {
  go(rm_join);
  for (int i = 0; i < 3; ++i) get_chat(rt, "hub", "Bob", -1);
  EXPECT_EQ(sounds.size(), 3u);
}

TEST_F(ChatPanels, FiveLinesNeverScrollAndSixReachTheirLimit) {
  fields().enable_chat_log = 1;
  const double x = centre();
  lines(5);
  drag(x, {100, 150, 200});
  // Five lines stay put although the drag covers 100.
  EXPECT_EQ(fields().chat_ypos, fields().chat_ytop);
  lines(1);
  drag(x, {60, 120, 180, 219});
  // Six lines may move 5 * 35 - 40 = 135. The drag covers 159, so the clamp decides where they
  // stop, and the drag back of 160 ends at the top in the same way.
  EXPECT_EQ(fields().chat_ypos, fields().chat_ytop + 5 * 35 - 40);
  drag(x, {210, 150, 100, 50});
  EXPECT_EQ(fields().chat_ypos, fields().chat_ytop);
}

TEST_F(ChatPanels, TheInputFieldOpensTheKeyboardUnlessPaused) {
  fields().enable_chat_log = 1;
  fields().enable_pause_menu = 1;
  tap_at(centre(), 235);
  EXPECT_FALSE(rt.exists_kind(kinds::Keyboard));
  fields().enable_pause_menu = 0;
  tap_at(centre(), 235);
  EXPECT_TRUE(rt.exists_kind(kinds::Keyboard));
}

TEST_F(ChatPanels, TheJoinRoomChatHasItsOwnFieldAndClamp) {
  go(rm_join);
  JoinFields* f = join_screen(rt);
  ASSERT_NE(f, nullptr);
  const double x = centre();
  lines(3);  // (3 - 1) x 28 is below 80: no scrolling
  drag(x, {210, 250, 270});
  EXPECT_EQ(f->panels.chat_ypos, f->panels.chat_ytop);
  lines(3);
  // Six lines may move 5 * 28 - 40 = 100 here. One drag covers 78, so it takes a second to reach
  // the limit.
  drag(x, {201, 240, 279});
  drag(x, {201, 240, 279});
  EXPECT_EQ(f->panels.chat_ypos, f->panels.chat_ytop + 5 * 28 - 40);
  // An open sub-menu keeps the tap from the input field, as the pause menu does in the lobby.
  f->sub_menu = 1;
  tap_at(x, 290);
  EXPECT_FALSE(rt.exists_kind(kinds::Keyboard));
  f->sub_menu = 0;
  tap_at(x, 290);
  EXPECT_TRUE(rt.exists_kind(kinds::Keyboard));
}

TEST_F(ChatPanels, ThePlayerListShowsEachOtherMemberOnceAndScrollsWhenLong) {
  go(rm_join);
  JoinFields* f = join_screen(rt);
  for (int i = 0; i < 3; ++i) member(100 + i, "P" + std::to_string(i));
  frames(1);
  ASSERT_EQ(f->panels.players_list.height(), 3);
  EXPECT_EQ(f->panels.players_list.get(0, 0).str(), "P0");
  const double x = centre() - 200;
  drag(x, {100, 60 + 100});
  EXPECT_EQ(f->panels.players_ypos, f->panels.players_ytop);
  for (int i = 3; i < 20; ++i) member(100 + i, "P" + std::to_string(i));
  // The list is filled from the members during a frame, so one has to run before the drag can find
  // 20 rows.
  frames(1);
  drag(x, {250, 150, 71});
  // The limit is 19 * 13 - 80 = 167 upwards, and the drag covers 179.
  EXPECT_EQ(f->panels.players_ypos, f->panels.players_ytop - 19 * 13.0 + 80);
  // A press that moves is no tap.
  EXPECT_EQ(f->mouse_pressed, 0);
}

TEST_F(ChatPanels, AnAdmittedJoinLeavesTheJoinRoomLinesBehind) {
  go(rm_join);
  chat_log_append(s(), "hub line", "Bob", -1);
  client->sessions = {{300, session_game, 2}};
  for (const auto& [k, v] : std::map<std::string, eng::Value>{{"players", 8}, {"imposters", 1}, {"inprogress", 0}})
    client->ini["300>" + k] = v;
  // The session and its keys must be in place before this call, because admission to the lobby
  // depends on them.
  session_change(300);
  frames(1);
  EXPECT_EQ(room(), rm_lobby);
  EXPECT_EQ(s().chat_log.height(), 0);
}

TEST_F(ChatPanels, TheRoutinesNothingCallsKeepTheirEffects) {
  EXPECT_EQ(chat_send(), 1);
  ChatSlots slots;
  // The line goes into the first empty slot and the slot behind it is emptied, growing the list
  // when needed. Two lines in an empty list therefore leave three slots.
  chat_receive(slots, 7, "one", 43);
  chat_receive(slots, 8, "two", 44);
  ASSERT_EQ(slots.chat_log.size(), 3u);
  EXPECT_EQ(slots.chat_log[0], (std::vector<eng::Value>{"one", 7, 43}));
  EXPECT_EQ(slots.chat_log[1], (std::vector<eng::Value>{"two", 8, 44}));
  EXPECT_TRUE(slots.chat_log[2].empty());
  slots.chat_log[2] = {"x", 1, 1};
  slots.chat_log.push_back({"y", 2, 2});
  slots.chat_log[1].clear();
  // Slot 1 is the first empty one, so "three" goes there. The "x" behind it is wiped, although it
  // was in use.
  chat_receive(slots, 9, "three", 45);
  EXPECT_EQ(slots.chat_log[1], (std::vector<eng::Value>{"three", 9, 45}));
  EXPECT_TRUE(slots.chat_log[2].empty());
  chat_draw(rt, 7);  // without a renderer: nothing
}

}  // namespace
}  // namespace game::testing
