// The practice path: OFFLINE on the main menu, then Start on the mode
// screen, leads through the fade into rm_map1 with the offline roster and
// five dummies at spawn points.
#include <set>

#include "frontend/frontend.h"
#include "tests/round/round_fixture.h"

namespace world::testing {
namespace {

// Puts the front end on top of the round's fixture, so that a test can go from the main menu into
// rm_map1 by input alone.
class Practice : public RoundTest {
 protected:
  void SetUp() override {
    game::define_main_menu_standin(rt);
    game::add_main_menu_room(rt);
    game::install_frontend(rt);
    // rm_map1 with the own Player placed before the controller.
    eng::RoomData& map = const_cast<eng::RoomData&>(rt.room_data(rt.room_index(rm_map1)));
    // The base constructor has already added the room, so its data is changed in place, before the
    // runtime starts.
    map.placements.insert(map.placements.begin(), {kinds::Player, 2, 100, 100, {}});
    // These values are the opposite of what a practice round sets, so expect_practice_round cannot
    // pass on leftovers: online must go from 1 to 0, the team from crew to imposter and set_team
    // from 3 to 6.
    s->online = 1;
    s->team = game::team_crew;
    s->set_team = 3;
    rt.start(rt.room_index(game::rm_main));
    rt.step_frame();
  }

  // A failed ASSERT leaves only this helper, not the test that called it, so the call belongs at
  // the end of a test.
  void expect_practice_round() {
    ASSERT_EQ(rt.room_name(), rm_map1);
    EXPECT_EQ(s->online, 0);
    EXPECT_EQ(s->team, game::team_imposter);
    EXPECT_EQ(s->mode, game::mode_random);
    EXPECT_EQ(s->set_team, 6);
    // One row for the own player and five for the dummies.
    ASSERT_EQ(s->players.height(), 6);
    EXPECT_EQ(s->players.width(), 8);
    std::set<std::pair<double, double>> points;
    for (const SpawnPoint& p : spawn_points) points.insert({p.x, p.y});
    std::set<std::pair<double, double>> taken;
    std::set<std::string> dummies;
    for (eng::Instance* d : rt.instances(kinds::DummyPlayer)) {
      EXPECT_TRUE(points.count({d->x, d->y})) << d->x << "," << d->y;
      taken.insert({d->x, d->y});
      dummies.insert(d->var("username").str());
    }
    EXPECT_EQ(dummies, (std::set<std::string>{"Dummy1", "Dummy2", "Dummy3", "Dummy4", "Dummy5"}));
    ASSERT_EQ(rt.count(kinds::Player), 1);
    eng::Instance& own = *player();
    EXPECT_TRUE(points.count({own.x, own.y}));
    taken.insert({own.x, own.y});
    // A set keeps equal points once, so two players on one spawn point would leave fewer than six.
    EXPECT_EQ(taken.size(), 6u);  // six distinct points
  }
};

// The wait for the map is limited to ten frames, so a fade that never ends fails the room check
// instead of hanging the test.
TEST_F(Practice, OfflineThenStartBeginsAPracticeRound) {
  release(eng::key::space);
  rt.step_frame();
  ASSERT_EQ(rt.room_name(), game::rm_team);
  EXPECT_EQ(s->online, 0);
  release(eng::key::enter);
  // The fade turns black and changes the room; the players stand once the
  // map's first black frame has run.
  for (int i = 0; i < 10 && rt.room_name() != rm_map1; ++i) rt.step_frame();
  rt.step_frame();
  expect_practice_round();
}

TEST_F(Practice, ATapOnOfflineLeadsToTheModeScreen) {
  // The offsets add up to 90 left of the screen's middle and 110 above its bottom edge; on a
  // screen 800 wide, x would be 310.
  const double x = s->width / 2.0 - 169 + 79, y = s->height - 135 + 25;
  // Press and release fall in separate frames, so that the menu sees the pointer down before it
  // sees it go up.
  rt.input().pointer_down(0, x, y);
  rt.step_frame();
  rt.input().pointer_up(0, x, y);
  rt.step_frame();
  rt.step_frame();
  EXPECT_EQ(rt.room_name(), game::rm_team);
}

// The result and set_team are given leftovers of an earlier round first, since only then do the
// checks show that going online clears them.
TEST_F(Practice, OnlineLeadsToTheLoginScreen) {
  s->result = game::result_crew_won;
  s->set_team = 3;
  release(eng::key::enter);
  rt.step_frame();
  EXPECT_EQ(rt.room_name(), game::rm_login);
  EXPECT_EQ(s->online, 1);
  EXPECT_EQ(s->result, game::result_none);
  EXPECT_EQ(s->set_team, 0);
}

// Both keys are tried, as each leads to a different screen. That online stays 1 shows that the
// offline choice did not take effect halfway.
TEST_F(Practice, NotWhileTheErrorPanelShows) {
  s->error = "Something";
  release(eng::key::space);
  release(eng::key::enter);
  rt.step_frame();
  EXPECT_EQ(rt.room_name(), game::rm_main);
  EXPECT_EQ(s->online, 1);
}

// Colours run from 43 in row 0 to 48 in row 5. Only the own player, in row 0, is on team 1. The
// four columns checked by name and the four zeros make up the roster's eight.
TEST_F(Practice, TheOfflineRoster) {
  offline_roster(*s);
  namespace col = game::players_col;
  const char* names[] = {"Player", "Dummy1", "Dummy2", "Dummy3", "Dummy4", "Dummy5"};
  for (int row = 0; row < 6; ++row) {
    EXPECT_EQ(s->players.get(col::name, row), eng::Value(names[row]));
    EXPECT_EQ(s->players.get(col::colour, row), eng::Value(43 + row));
    EXPECT_EQ(s->players.get(col::team, row), eng::Value(row == 0 ? 1 : -1));
    EXPECT_EQ(s->players.get(col::hat, row), eng::Value(-1));
    for (int c : {col::rank, col::dead, col::ally, col::coop_credit}) EXPECT_EQ(s->players.get(c, row), eng::Value(0));
  }
}

// A point counts as taken when another player is closer than 160 px: the ones placed 100 px beside
// the points block them, and so does the later one at 159.
TEST_F(Practice, OnlineTheOwnPlayerTakesAPointWithNobodyNear) {
  s->online = 1;
  rt.goto_room(rt.room_index(rm_map1));
  rt.step_frame();
  // Somebody stands within 160 px of every point but one.
  for (size_t i = 1; i < spawn_points.size(); ++i)
    rt.create(kinds::OtherPlayer, spawn_points[i].x + 100, spawn_points[i].y);
  // Ten calls must all give the one free point, so a lucky choice among the points is unlikely to
  // pass.
  for (int run = 0; run < 10; ++run) {
    spawnpoint(rt);
    EXPECT_EQ(player()->x, spawn_points[0].x);
    EXPECT_EQ(player()->y, spawn_points[0].y);
  }
  rt.create(kinds::OtherPlayer, spawn_points[0].x, spawn_points[0].y + 159);
  // The 7 is a marker: if spawnpoint moved the player to a point after all, x would change.
  player()->x = 7;
  spawnpoint(rt);
  EXPECT_EQ(player()->x, 7);  // nowhere free: it stays
}

}  // namespace
}  // namespace world::testing
