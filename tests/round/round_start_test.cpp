// The round start on fixture rooms: the deal and its quota, the lineup's
// places, the Fade's way into and out of a round, the deal's messages, and
// the Fade that waits for teams that never come.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "tests/round/round_fixture.h"

namespace world::testing {
namespace {

namespace col = game::players_col;

TEST(RoundStart, TheDealGivesEveryRowTheSameChance) {
  eng::Random random;
  random.seed(2026);
  std::vector<int> imposter(10, 0);
  const int deals = 10000;
  for (int d = 0; d < deals; ++d) {
    const std::vector<int> teams = deal_teams(random, 10, 2);
    int dealt = 0;
    for (int r = 0; r < 10; ++r)
      if (teams[static_cast<size_t>(r)] == game::team_imposter) ++imposter[static_cast<size_t>(r)], ++dealt;
    ASSERT_EQ(dealt, 2);
  }
  for (int r = 0; r < 10; ++r) EXPECT_NEAR(imposter[static_cast<size_t>(r)] / double(deals), 0.2, 0.015) << r;
}

TEST(RoundStart, TheDealGivesExactlyTheQuota) {
  eng::Random random;
  for (int rows : {1, 4, 12})
    for (int num = -1; num <= rows + 1; ++num) {
      const std::vector<int> teams = deal_teams(random, rows, num);
      ASSERT_EQ(teams.size(), static_cast<size_t>(rows));
      int dealt = 0;
      for (int t : teams) {
        EXPECT_TRUE(t == game::team_imposter || t == game::team_crew);
        dealt += t == game::team_imposter;
      }
      EXPECT_EQ(dealt, std::clamp(num, 0, rows)) << rows << " " << num;
    }
}

TEST(RoundStart, TheQuotaFromTheSessionKey) {
  struct Case {
    eng::Value key;
    int rows, quota;
  };
  const Case cases[] = {{eng::Value(2), 6, 2},  {eng::Value(2.7), 6, 2}, {eng::Value(-3), 6, 0},
                        {eng::Value(99), 6, 6}, {eng::Value(""), 6, 1},  {eng::Value("2"), 6, 1},
                        {eng::Value(std::nan("")), 6, 1}, {eng::Value(3), 2, 2}};
  for (const Case& c : cases) EXPECT_EQ(imposter_quota(c.key, c.rows), c.quota) << c.key.str();
}

TEST(RoundStart, TheLineupStandsInPairsBehindTheFirst) {
  struct Case {
    int m;
    LineupPlace at;
  };
  const Case cases[] = {{1, {284, 230, false}}, {2, {324, 215, true}}, {3, {244, 215, false}},
                        {4, {364, 200, true}},  {5, {204, 200, false}}};
  for (const Case& c : cases) {
    const LineupPlace p = lineup_place(c.m, 284, 230);
    EXPECT_EQ(p.x, c.at.x) << c.m;
    EXPECT_EQ(p.y, c.at.y) << c.m;
    EXPECT_EQ(p.mirrored, c.at.mirrored) << c.m;
  }
}

class RoundStartFade : public RoundTest {
 protected:
  void SetUp() override { add_end_rooms(); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) rt.step_frame();
  }
  int frames_until(const std::function<bool()>& done, int limit = 2000) {
    for (int n = 0; n < limit; ++n) {
      if (done()) return n;
      rt.step_frame();
    }
    return -1;
  }
  eng::Instance* fade() { return find_fade(rt); }
  // The lobby's part at the countdown's end: the online roster with the
  // round's columns, the own row last.
  void lobby_roster(int host) {
    s->online = 1;
    s->host = host;
    s->mode = game::mode_random;
    client->self_name = "Ann";
    client->self_id = 1;
    client->session = 300;
    client->others = {{2, "Bob"}, {3, "Cy"}, {4, "Dee"}};
    client->ini["300>imposters"] = 1;
    s->players = eng::Grid(col::round_width, 0);
    for (const char* n : {"Bob", "Cy", "Dee", "Ann"}) s->players.add_row({n, 44, 0, 0, -1});
  }
};

TEST_F(RoundStartFade, AFadeClearingInADecidedRoundStillReachesTheEndScreen) {
  s->online = 0;
  offline_roster(*s);
  start(rm_map1);
  rt.create(kinds::Fade, 0, 0);
  ASSERT_GE(frames_until([&] { return fade_fields(*fade()).fade == -1; }), 0);
  frames(2);
  // Decided while it clears: back to black, then the end screen.
  s->result = game::result_crew_won;
  start_fade(rt);
  EXPECT_EQ(rt.count(kinds::Fade), 1);
  EXPECT_EQ(fade_fields(*fade()).fade, 1);
  EXPECT_GE(frames_until([&] { return rt.room_name() == rm_end; }, 20), 0);
}

TEST_F(RoundStartFade, AFadeThatClearedOnTheMapFadesInAgainWhenTheRoundIsDecided) {
  s->online = 0;
  offline_roster(*s);
  start(rm_map1);
  rt.create(kinds::Fade, 0, 0);
  ASSERT_GE(frames_until([&] { return fade_fields(*fade()).fifths == 1 && fade_fields(*fade()).fade == -1; }), 0);
  s->result = game::result_imposters_won;  // set without a Fade of its own
  rt.step_frame();
  ASSERT_EQ(rt.count(kinds::Fade), 1);
  EXPECT_EQ(fade_fields(*fade()).fade, 1);
  EXPECT_GE(frames_until([&] { return rt.room_name() == rm_end; }, 20), 0);
  // No more dummies on the way out.
  EXPECT_EQ(rt.count(kinds::DummyPlayer), 0);
}

// The session left for the main menu while a fade runs (a lost connection
// in the round's last frame started it): the fade ends in its first frame
// there, before it darkens the menu, and makes no room change of its own.
TEST_F(RoundStartFade, AFadeThatReachesTheMainMenuEndsThere) {
  eng::RoomData menu;
  menu.name = game::rm_main;
  rt.add_room(std::move(menu));
  s->online = 0;
  offline_roster(*s);
  start(rm_map1);
  s->result = game::result_disconnected;
  start_fade(rt);
  frames(1);
  rt.goto_room(rt.room_index(game::rm_main));
  ASSERT_GE(frames_until([&] { return rt.room_name() == game::rm_main; }, 3), 0);
  frames(1);
  EXPECT_EQ(rt.count(kinds::Fade), 0);
  frames(60);
  EXPECT_EQ(rt.room_name(), game::rm_main);
  EXPECT_EQ(rt.count(kinds::Surface), 0);
}

TEST_F(RoundStartFade, SpawnpointPlacesNobodyInADecidedRound) {
  s->online = 0;
  offline_roster(*s);
  start(rm_map1);
  s->result = game::result_imposters_won;
  spawnpoint(rt);
  EXPECT_EQ(rt.count(kinds::DummyPlayer), 0);
  EXPECT_EQ(player()->x, 500);
}

TEST_F(RoundStartFade, TheHostDealsOneMessagePerRowAndWaitsForItsEchoes) {
  lobby_roster(1);
  start(rm_lobby);
  rt.create(kinds::Fade, 0, 0);
  EXPECT_EQ(s->players.get(col::name, 0).str(), "Ann");  // the own row first
  EXPECT_EQ(fade_fields(*fade()).num, 1);
  frames(4);
  EXPECT_TRUE(client->sent.empty());
  rt.step_frame();  // full black
  ASSERT_EQ(client->sent.size(), 4u);
  int imposters = 0;
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(client->sent[r].id, game::p2p_team);
    EXPECT_EQ(client->sent[r].target, game::p2p_target_session);
    EXPECT_EQ(client->sent[r].values[0], s->players.get(col::name, r));
    imposters += client->sent[r].values[1] == eng::Value(1);
  }
  EXPECT_EQ(imposters, 1);
  EXPECT_EQ(s->team, game::team_none);  // not before the echo
  rt.step_frame();
  EXPECT_EQ(rt.room_name(), rm_map1);
  EXPECT_EQ(fade_fields(*fade()).timer, 120);  // the hold waits for the teams
  for (int r = 0; r < 4; ++r) game::get_team(rt, client->sent[r].values[0].str(), static_cast<int>(client->sent[r].values[1].num()));
  EXPECT_EQ(s->set_team, 4);
  rt.step_frame();
  EXPECT_EQ(fade_fields(*fade()).timer, 119);
}

TEST_F(RoundStartFade, ChosenSidesSendNoTeamsAndHoldAtOnce) {
  lobby_roster(1);
  s->mode = game::mode_chosen;
  start(rm_lobby);
  rt.create(kinds::Fade, 0, 0);
  frames(5);
  EXPECT_TRUE(client->sent.empty());
  EXPECT_EQ(s->set_team, 4);
  EXPECT_EQ(fade_fields(*fade()).timer, 119);
}

TEST_F(RoundStartFade, TeamsThatNeverComeEndTheRoundAsDisconnected) {
  lobby_roster(0);
  start(rm_lobby);
  rt.create(kinds::Fade, 0, 0);
  frames(6);
  ASSERT_EQ(rt.room_name(), rm_map1);
  frames(teams_wait_limit - 2);
  EXPECT_EQ(s->result, game::result_none);
  rt.step_frame();
  EXPECT_EQ(s->result, game::result_disconnected);
  EXPECT_EQ(s->games_won + s->games_lost, 0);  // no statistics
  rt.step_frame();
  EXPECT_EQ(rt.room_name(), rm_end);
  // The first of its five clearing frames ran with the room change.
  EXPECT_EQ(frames_until([&] { return !rt.exists_kind(kinds::Fade); }), 4);
  ASSERT_NE(end_screen(rt), nullptr);
  EXPECT_EQ(end_screen(rt)->text, "Most players#disconnected");
}

TEST_F(RoundStartFade, GetTeamCountsUpToTheRowsAndSetsTheOwnTeam) {
  lobby_roster(0);
  start(rm_map1);
  game::get_team(rt, "Bob", 1);
  EXPECT_EQ(s->players.num(col::team, 0), 1);
  EXPECT_EQ(s->team, game::team_none);
  game::get_team(rt, "Nobody", 1);  // no row, still counted
  game::get_team(rt, "Ann", -1);
  EXPECT_EQ(s->team, game::team_crew);
  game::get_team(rt, "Cy", -1);
  game::get_team(rt, "Dee", -1);
  EXPECT_EQ(s->set_team, 4);
  // Infected mode: the own Player takes the zombie's walk.
  s->mode = game::mode_infected;
  game::frontend(rt).sprite_number = [](std::string_view name) { return name == "spr_zombie_walk" ? spr::zombie_walk : -1; };
  game::get_team(rt, "Ann", 1);
  EXPECT_EQ(player()->sprite, spr::zombie_walk);
  EXPECT_EQ(s->set_team, 4);
}

}  // namespace
}  // namespace world::testing
