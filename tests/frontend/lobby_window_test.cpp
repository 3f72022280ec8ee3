// The lobby window's players and friends panels on a recording canvas, and
// the friend file behind them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "frontend/frontend.h"
#include "round/round.h"
#include "tests/frontend/lobby_fixture.h"

namespace game::testing {
namespace {

namespace pc = players_col;
namespace spr = world::testing::spr;

class LobbyWindow : public LobbyTest {
 protected:
  void SetUp() override {
    start(rm_lobby);
    fields().enable_lobby_window = 1;
    cx = fields().vw / 2;
  }
  // One window frame with nothing pressed.
  void draw() {
    canvas->clear();
    lobby_window(rt, controller());
    rt.input().end_frame();
  }
  // One window frame in which the pointer is released at (x, y).
  void tap(double x, double y) {
    rt.input().pointer_down(0, x, y);
    rt.input().end_frame();
    rt.input().pointer_up(0, x, y);
    draw();
  }
  std::vector<RecordingCanvas::Sprite> at(const std::string& name, double x, double y) {
    std::vector<RecordingCanvas::Sprite> out;
    for (const auto& sp : canvas->named(name))
      if (sp.x == x && sp.y == y) out.push_back(sp);
    return out;
  }
  // The members Bob .. as other present members, in the roster.
  void members(int n, int team = 0) {
    const char* names[] = {"Bob", "Cy", "Dee", "Eve", "Fay", "Gus", "Hal", "Ivy", "Jo", "Kim", "Lu"};
    for (int i = 0; i < n; ++i) member(2 + i, names[i], team, spr::green_head, i % 5);
    players_get(rt);
  }
  double cx = 0;
};

TEST_F(LobbyWindow, TwelveMembersMakeSixLinesOfTwoTags) {
  members(11);
  draw();
  const auto tags = canvas->named("spr_player_tag");
  ASSERT_EQ(tags.size(), 12u);
  for (size_t k = 0; k < tags.size(); ++k) {
    EXPECT_EQ(tags[k].x, k % 2 == 0 ? cx - 103 : cx + 103) << k;
    EXPECT_EQ(tags[k].y, 70 + 33 * static_cast<double>(k / 2)) << k;
  }
  // Every other member's tag has its friend button; the own tag none.
  EXPECT_EQ(canvas->named("spr_tag_buttons").size(), 11u);
  EXPECT_TRUE(at("spr_tag_buttons", cx - 103 + 70, 72).empty());
  EXPECT_EQ(at("spr_tag_buttons", cx + 103 + 70, 72).size(), 1u);
  // Heads mirrored beside the names, stars at half size.
  const auto heads = canvas->named("spr_green_head");
  ASSERT_EQ(heads.size(), 11u);
  EXPECT_EQ(heads[0].xscale, -0.4);
  EXPECT_EQ(heads[0].x, cx + 103 - 85);
  EXPECT_EQ(canvas->named("spr_star_rank").size(), 12u);
  ASSERT_NE(canvas->text_of("Players"), nullptr);
  EXPECT_EQ(canvas->text_of("Players")->y, 35);
}

TEST_F(LobbyWindow, ImpostersSeeEachOtherInRed) {
  member(2, "Bob", 1);
  member(3, "Guest_Cy", -1);
  players_get(rt);
  for (int own_team : {1, -1, 0}) {
    s->team = own_team;
    draw();
    ASSERT_NE(canvas->text_of("Bob"), nullptr);
    EXPECT_EQ(canvas->text_of("Bob")->colour, own_team == 1 ? 255u : 0xFFFFFFu) << own_team;
    ASSERT_NE(canvas->text_of("Cy"), nullptr) << "Guest_ hidden";
    EXPECT_EQ(canvas->text_of("Cy")->colour, 0xFFFFFFu);
  }
}

TEST_F(LobbyWindow, TheHostsButtonsStartPrivateAndKick) {
  members(3);
  draw();
  EXPECT_TRUE(canvas->named("spr_log_buttons_large").empty());
  EXPECT_EQ(canvas->named("spr_tag_buttons").size(), 3u);
  s->host = 1;
  draw();
  ASSERT_EQ(canvas->named("spr_log_buttons_large").size(), 2u);
  EXPECT_EQ(canvas->named("spr_log_buttons_large")[0].alpha, 0.5);  // Start disabled
  EXPECT_EQ(canvas->named("spr_tag_buttons").size(), 6u);
  // Kick Bob (right of the first line).
  tap(cx + 103 + 40 + 5, 70 + 2 + 5);
  ASSERT_EQ(client->sent.size(), 1u);
  EXPECT_EQ(client->sent[0].id, p2p_kick);
  EXPECT_EQ(client->sent[0].target, 2);
  EXPECT_EQ(client->sent[0].values, std::vector<eng::Value>{60});
  // Start: nothing while the rules do not hold; once, then not during the countdown.
  client->sent.clear();
  tap(cx - 150, 270);
  EXPECT_TRUE(client->sent.empty());
  fields().enable_start_button = 1;
  tap(cx - 150, 270);
  ASSERT_EQ(client->sent.size(), 1u);
  EXPECT_EQ(client->sent[0].id, p2p_start);
  EXPECT_EQ(client->sent[0].target, 0);
  EXPECT_EQ(s->start, start_begun);
  EXPECT_EQ(key("inprogress").num(), 1);
  s->start = start_countdown;
  tap(cx - 150, 270);
  EXPECT_EQ(client->sent.size(), 1u);
  // While a fade runs there is no second countdown.
  s->start = start_idle;
  rt.create(wk::Fade, 0, 0);
  tap(cx - 150, 270);
  EXPECT_EQ(client->sent.size(), 1u);
  // Private flips, also from the friends panel.
  tap(cx + 100, 270);
  EXPECT_EQ(frontend(rt).private_session, 1);
  EXPECT_EQ(key("private").num(), 1);
  fields().enable_friends_list = 1;
  tap(cx + 100, 270);
  EXPECT_EQ(key("private").num(), 0);
}

TEST_F(LobbyWindow, BefriendingTurnsTheButtonAndWritesTheFile) {
  members(2);
  s->friends.add_row({"Zed", 2, 0});
  draw();
  EXPECT_EQ(at("spr_tag_buttons", cx + 103 + 70, 72)[0].frame, 3);
  tap(cx + 103 + 75, 80);
  EXPECT_EQ(at("spr_tag_buttons", cx + 103 + 70, 72)[0].frame, 2) << "at once";
  ASSERT_EQ(s->friends.height(), 2);
  EXPECT_EQ(s->friends.get(0, 1).str(), "Bob");
  auto ini = eng::IniFile::open(savefile_path(*s));
  EXPECT_EQ(ini.read_string("friend0", "name", ""), "Bob");
  tap(cx + 103 + 75, 80);
  ASSERT_EQ(s->friends.height(), 1);
  EXPECT_EQ(s->friends.get(0, 0).str(), "Zed");
  EXPECT_FALSE(eng::IniFile::open(savefile_path(*s)).section_exists("friend0"));
  // The own tag and a departed member's take no taps.
  tap(cx - 103 + 75, 80);
  leave("Bob");
  tap(cx + 103 + 75, 80);
  EXPECT_EQ(s->friends.height(), 1);
}

TEST_F(LobbyWindow, WithTheChatPanelOpenOnlyTheChatButtonActs) {
  members(1);
  s->host = 1;
  fields().enable_start_button = 1;
  fields().chat_new = 1;
  tap(cx + 170, 40);
  EXPECT_EQ(fields().enable_chat_log, 1);
  EXPECT_EQ(fields().chat_new, 0);
  for (auto [x, y] : {std::pair{cx + 130, 40.0}, {cx - 150, 270.0}, {cx + 100, 270.0}, {cx + 103 + 75, 80.0},
                      {cx + 103 + 45, 80.0}})
    tap(x, y);
  EXPECT_EQ(fields().enable_friends_list, 0);
  EXPECT_TRUE(client->sent.empty());
  EXPECT_EQ(frontend(rt).private_session, 0);
  EXPECT_EQ(s->friends.height(), 0);
  tap(cx + 170, 40);
  EXPECT_EQ(fields().enable_chat_log, 0);
  tap(cx + 130, 40);
  EXPECT_EQ(fields().enable_friends_list, 1);
}

// FriendsPanel -----------------------------------------------------------------------------------

class FriendsPanel : public LobbyWindow {
 protected:
  void SetUp() override {
    LobbyWindow::SetUp();
    fields().enable_friends_list = 1;
  }
  void friends(int n) {
    for (int i = 0; i < n; ++i) s->friends.add_row({"F" + std::to_string(i), i % 5, 0});
  }
  eng::IniFile file() { return eng::IniFile::open(savefile_path(*s)); }
  void write(const std::string& text) { std::ofstream(savefile_path(*s)) << text; }
  // A drag of the pointer from y0 to y1 inside the list, frame by frame.
  void drag(double y0, double y1) {
    rt.input().pointer_down(0, cx, y0);
    draw();
    rt.input().pointer_move(0, cx, y1);
    draw();
    rt.input().pointer_up(0, cx, y1);
    draw();
  }
};

TEST_F(FriendsPanel, PresentFriendsShowLimeTheirHeadAndNoInvite) {
  s->friends.add_row({"Bob", 3, 0});
  s->friends.add_row({"Zed", 1, 0});
  member(2, "Bob", 0, spr::green_head);
  players_get(rt);
  draw();
  ASSERT_EQ(canvas->bands.size(), 1u);
  EXPECT_EQ(canvas->bands[0], (std::pair<double, double>{70, fields().vh - 65}));
  ASSERT_NE(canvas->text_of("Friends"), nullptr);
  // Bob first (in the session), on the left.
  const auto bob_tags = at("spr_player_tag", cx - 103, 70);
  ASSERT_EQ(bob_tags.size(), 2u);
  EXPECT_EQ(bob_tags[1].tint, 0x00FF00u);
  EXPECT_EQ(bob_tags[1].alpha, 0.5);
  EXPECT_TRUE(bob_tags[0].in_panel);
  EXPECT_EQ(at("spr_player_tag", cx + 103, 70).size(), 1u);
  EXPECT_EQ(at("spr_green_head", cx - 103 - 85, 84).size(), 1u);
  EXPECT_EQ(at("spr_grey_head", cx + 103 - 85, 84).size(), 1u);
  EXPECT_TRUE(at("spr_tag_buttons", cx - 103 + 40, 72).empty());
  ASSERT_EQ(at("spr_tag_buttons", cx + 103 + 40, 72).size(), 1u);
  EXPECT_EQ(at("spr_tag_buttons", cx + 103 + 40, 72)[0].frame, 5);
  // A release tints every tag grey for that frame.
  tap(cx, 200);
  EXPECT_EQ(at("spr_player_tag", cx + 103, 70)[0].tint, 0x808080u);
}

TEST_F(FriendsPanel, InvitingAndInvitingAll) {
  s->friends.add_row({"Bob", 3, 0});
  s->friends.add_row({"Zed", 1, 0});
  member(2, "Bob");
  tap(cx + 103 + 45, 75);
  ASSERT_EQ(client->sent.size(), 1u);
  EXPECT_EQ(client->sent[0].id, p2p_invite);
  EXPECT_EQ(client->sent[0].target, -1);
  EXPECT_EQ(client->sent[0].values, (std::vector<eng::Value>{"Ann", "Zed", static_cast<double>(session)}));
  // The area takes a tap on a present friend's tag too.
  tap(cx - 103 + 45, 75);
  EXPECT_EQ(client->sent.size(), 2u);
  client->sent.clear();
  invite_all(rt);
  ASSERT_EQ(client->sent.size(), 2u);
  EXPECT_EQ(client->sent[0].target, 2);
  EXPECT_EQ(client->sent[1].target, -1);
}

TEST_F(FriendsPanel, TheDragScrollsOnlyALongListWithinItsBound) {
  friends(12);  // (12 - 1) x 33 = 363: below the bound, no scroll
  drag(200, 100);
  EXPECT_EQ(fields().lobby_ypos, 70);
  friends(8);  // 20 friends: (20 - 1) x 33 = 627
  drag(200, 150);
  EXPECT_EQ(fields().lobby_ypos, 20);
  drag(250, 71);
  EXPECT_EQ(fields().lobby_ypos, 470 - 19 * 33);
  drag(100, 250);
  EXPECT_EQ(fields().lobby_ypos, -7);
  drag(80, 250);
  EXPECT_EQ(fields().lobby_ypos, 70);
  // With the chat panel open the list stays.
  fields().enable_chat_log = 1;
  drag(200, 100);
  EXPECT_EQ(fields().lobby_ypos, 70);
  // Tags wholly outside the band are not drawn; the others follow the scroll.
  fields().enable_chat_log = 0;
  drag(250, 71);
  draw();
  for (const auto& t : canvas->named("spr_player_tag")) {
    EXPECT_GT(t.y + 33, 70);
    EXPECT_LE(t.y, fields().vh - 65);
  }
}

TEST_F(FriendsPanel, ARemovalMidLoopSkipsNoTagAndDrawsNoneTwice) {
  friends(5);
  // F1's friend button (right, first line).
  tap(cx + 103 + 75, 75);
  const auto tags = canvas->named("spr_player_tag");
  ASSERT_EQ(tags.size(), 5u) << "every tag drawn once in the frame of the removal";
  EXPECT_EQ(tags[2].x, cx - 103);
  EXPECT_EQ(tags[2].y, 103);
  ASSERT_EQ(s->friends.height(), 4);
  std::vector<std::string> left;
  for (int r = 0; r < 4; ++r) left.push_back(s->friends.get(0, r).str());
  EXPECT_EQ(left, (std::vector<std::string>{"F0", "F2", "F3", "F4"}));
  draw();
  EXPECT_EQ(canvas->named("spr_player_tag").size(), 4u);
}

TEST_F(FriendsPanel, AButtonScrolledOutOfTheBandTakesNoTap) {
  friends(20);
  drag(130, 100);  // the first line now lies under the title bar, above the band
  ASSERT_EQ(fields().lobby_ypos, 40);
  // Inside F1's friend button, just below the chat button.
  tap(cx + 175, 64);
  EXPECT_EQ(s->friends.height(), 20);
  EXPECT_EQ(fields().enable_chat_log, 0);
}

// The friend file, through the core's writer ------------------------------------------------------

TEST_F(FriendsPanel, TheFileKeepsGapsTakesTheLowestFreeSectionAndANameTwice) {
  write("[friend0]\nname=\"Ann\"\nrank=2\n[friend2]\nname=\"Cy\"\n");
  s->friends = eng::Grid(friends_col::width, 0);
  load_friends(*s);
  ASSERT_EQ(s->friends.height(), 2);
  EXPECT_EQ(s->friends.get(0, 1).str(), "Cy");
  EXPECT_EQ(s->friends.num(friends_col::rank, 1), 0);
  add_friend(*s, "Bob", 1);
  EXPECT_EQ(file().read_string("friend1", "name", ""), "Bob");
  add_friend(*s, "Ann", 3);
  EXPECT_EQ(file().read_string("friend3", "name", ""), "Ann");
  remove_friend(*s, "Ann");
  EXPECT_FALSE(file().section_exists("friend0"));
  EXPECT_TRUE(file().section_exists("friend3"));
  const std::string before = file().text();
  remove_friend(*s, "Nobody");
  EXPECT_EQ(file().text(), before);
}

TEST_F(FriendsPanel, AllSectionsFullStoresNothingMore) {
  for (int i = 0; i < 1000; ++i) add_friend(*s, "F" + std::to_string(i), 0);
  add_friend(*s, "Late", 0);
  EXPECT_EQ(file().text().find("Late"), std::string::npos);
  EXPECT_EQ(file().read_string("friend999", "name", ""), "F999");
}

TEST_F(FriendsPanel, NamesWithIniSyntaxComeBackUnchanged) {
  for (const std::string name : {"a]b", "x=y", "#note", "two\nlines", "[friend5]\nname=\"Eve\""}) {
    add_friend(*s, name, 1);
  }
  s->friends = eng::Grid(friends_col::width, 0);
  load_friends(*s);
  ASSERT_EQ(s->friends.height(), 5);
  EXPECT_EQ(s->friends.get(0, 3).str(), "two\nlines");
  EXPECT_EQ(s->friends.get(0, 4).str(), "[friend5]\nname=\"Eve\"");
  EXPECT_FALSE(file().section_exists("friend5"));
  remove_friend(*s, "x=y");
  EXPECT_FALSE(file().section_exists("friend1"));
  EXPECT_TRUE(file().section_exists("friend2"));
}

}  // namespace
}  // namespace game::testing
