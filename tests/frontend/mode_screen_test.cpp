// The mode screen: tiles online and offline, the host's option rules, the
// version gate, and the three ways on from Start with the host's wait.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen_fixture.h"

namespace game::testing {
namespace {

// Red sits in the lowest byte, so 255 is pure red, and 12632256 is 0xC0C0C0, the same in all three
// channels.
constexpr uint32_t white = 0xFFFFFF, silver = 12632256, red = 255;

// Tests call `enter` first, then act through key taps and touches, and check the shared state, the
// screen's own fields, and the calls recorded by `client` and `net`.
class ModeScreen : public ScreenTest {
 protected:
  // Both flags are written before the room opens, so they are in place when the screen is created.
  // The first call in a test starts the runtime and later ones only change rooms, so one test can
  // enter repeatedly.
  void enter(int online, int host) {
    s().online = online;
    s().host = host;
    if (rt.frame_count() == 0) {
      start_in(rm_team);
      frames(1);
    } else {
      go(rm_team);
    }
  }
  // Needs a live TeamScreen instance, as the lookup is dereferenced unchecked.
  TeamFields& fields() { return rt.first(screen_kinds::TeamScreen)->data_as<TeamFields>(); }
  // The option tiles without art are 28 px squares, 10 px apart.
  void press_players(int n) { touch(s().width / 2.0 - 150 + (n - 4) * 38 + 14, 214); }
  // This row starts at 1 where the players row starts at 4: 3 imposters is touched 60 px left of
  // the middle, 9 players 54 px right of it.
  void press_imposters(int n) { touch(s().width / 2.0 - 150 + (n - 1) * 38 + 14, 254); }
};

TEST_F(ModeScreen, OfflineTheSideTilesAreRedAndDoNothing) {
  enter(0, 0);
  for (int key : {'S', 'D'}) {
    tap(key);
    EXPECT_EQ(s().mode, mode_random);
    EXPECT_EQ(s().team, team_none);
    EXPECT_EQ(mode_tile_tint(s(), key), red);
  }
  EXPECT_EQ(mode_tile_tint(s(), 'A'), silver);
  tap('F');
  EXPECT_EQ(s().mode, mode_infected);
  EXPECT_EQ(mode_tile_tint(s(), 'F'), silver);
  EXPECT_EQ(mode_tile_tint(s(), 'A'), white);
}

TEST_F(ModeScreen, OnlineTheTilesSetModeAndSide) {
  enter(1, 0);
  struct Case {
    int key, mode, team;
  } cases[] = {{'S', mode_chosen, team_imposter}, {'D', mode_chosen, team_crew}, {'F', mode_infected, team_none},
               {'A', mode_random, team_none}};
  // The screen is not entered again between cases, so F must clear the side D left, and A comes
  // last because random is also the starting mode.
  for (const Case& c : cases) {
    tap(c.key);
    EXPECT_EQ(s().mode, c.mode) << char(c.key);
    EXPECT_EQ(s().team, c.team);
    EXPECT_EQ(mode_tile_tint(s(), c.key), silver);
  }
}

TEST_F(ModeScreen, TheOptionRules) {
  for (int n : player_options) {
    EXPECT_TRUE(players_option_available(n, 1));
    // Two imposters need 7 players and three need 9, so 8 is open for two but grey for three.
    EXPECT_EQ(players_option_available(n, 2), n >= 7) << n;
    EXPECT_EQ(players_option_available(n, 3), n >= 9) << n;
  }
  enter(1, 1);
  press_imposters(3);
  EXPECT_EQ(fields().imposters_selected, 3);
  EXPECT_EQ(fields().players_selected, 12);
  for (int n : {4, 8}) {
    press_players(n);
    EXPECT_EQ(fields().players_selected, 12) << "grey tile " << n << " took the press";
  }
  // Back to one imposter first: with three chosen, the tile for 5 would refuse the press.
  press_imposters(1);
  press_players(5);
  EXPECT_EQ(fields().players_selected, 5);
  press_imposters(2);  // 2 raises 5 to 7
  EXPECT_EQ(fields().players_selected, 7);
  press_imposters(1);  // fewer never lowers
  EXPECT_EQ(fields().players_selected, 7);
  EXPECT_EQ(fields().imposters_selected, 1);
}

TEST_F(ModeScreen, AJoinerHasNoOptionRows) {
  enter(1, 0);
  press_players(5);
  EXPECT_EQ(fields().players_selected, 12);
}

TEST_F(ModeScreen, NothingActsAfterStart) {
  enter(1, 1);
  tap(eng::key::enter);
  ASSERT_EQ(client->creates, (std::vector<int>{session_game}));
  // These would change the mode, go back and start again; the checks below rule out each effect.
  for (int key : {int{'F'}, eng::key::shift, eng::key::enter}) tap(key);
  EXPECT_EQ(s().mode, mode_random);
  EXPECT_EQ(room(), rm_team);
  EXPECT_EQ(client->creates.size(), 1u);
  EXPECT_EQ(net.count("cvn_logout"), 0);
}

TEST_F(ModeScreen, StartLeadsThreeWays) {
  enter(1, 0);
  tap(eng::key::enter);
  EXPECT_EQ(room(), rm_join);
  EXPECT_TRUE(client->creates.empty());

  int practice = 0;
  // The hook stands in for the practice round, so the test counts calls instead of changing rooms.
  s().frontend.practice_start = [&](eng::Runtime&) { ++practice; };
  enter(0, 0);
  tap(eng::key::enter);
  EXPECT_EQ(practice, 1);

  enter(1, 1);
  press_imposters(2);
  press_players(9);
  tap(eng::key::enter);
  EXPECT_EQ(frontend(rt).imposters, 2);
  EXPECT_EQ(frontend(rt).max_players, 9);
  // The list covers the whole test, so a single entry also shows that practice created no session.
  EXPECT_EQ(client->creates, (std::vector<int>{session_game}));
}

TEST_F(ModeScreen, BackLogsOutOnlineOnly) {
  enter(1, 0);
  tap(eng::key::shift);
  EXPECT_EQ(room(), rm_login);
  EXPECT_EQ(net.count("cvn_logout"), 1);
  enter(0, 0);
  tap(eng::key::shift);
  EXPECT_EQ(room(), rm_main);
  // The count is cumulative: still 1 means the offline Back added no logout.
  EXPECT_EQ(net.count("cvn_logout"), 1);
}

TEST_F(ModeScreen, EnteringResetsTheMatch) {
  // Set before the room starts, so the defaults checked below must come from entering it.
  s().team = team_crew;
  s().mode = mode_chosen;
  s().last_session = 300;
  s().start = start_countdown;
  s().set_team = 4;
  s().result = result_crew_won;
  enter(1, 1);
  EXPECT_EQ(s().team, team_none);
  EXPECT_EQ(s().mode, mode_random);
  EXPECT_EQ(s().last_session, 0);
  EXPECT_EQ(s().start, start_idle);
  EXPECT_EQ(s().set_team, 0);
  EXPECT_EQ(s().result, result_none);
  EXPECT_EQ(fields().players_selected, 12);
  EXPECT_EQ(fields().imposters_selected, 1);
}

TEST_F(ModeScreen, TheVersionGate) {
  struct Case {
    const char* name;
    bool present;
    eng::Value stored;
    const char* room;
    std::string error;
    eng::Value after;
  } cases[] = {
      {"older stored", true, 130, rm_team, "", 131},
      {"newer stored", true, 132, rm_main, "Download the latest verion!", 132},
      {"absent", false, 0, rm_team, "", 131},
      {"a text counts as absent", true, "abc", rm_team, "", 131},
      {"the same", true, 131, rm_team, "", 131},
  };
  // The cases pin the client's version at 131: anything older, absent or not a number is
  // overwritten with it, while a newer 132 is kept and turns the player back to the main menu.
  for (const Case& c : cases) {
    // The ini and the error outlast a room change, so each case clears them.
    client->ini.clear();
    s().error = "";
    if (c.present) client->ini["settings>version"] = c.stored;
    enter(1, 0);
    frames(1);  // a room asked for in the create event follows at the end of a frame
    EXPECT_EQ(room(), c.room) << c.name;
    EXPECT_EQ(s().error, c.error) << c.name;
    EXPECT_EQ(client->ini["settings>version"], c.after) << c.name;
  }
}

TEST_F(ModeScreen, AHostWhoseSessionNeverComesIsBackOnTheLoginScreen) {
  client->sessions = {{300, session_game, 1}};
  enter(1, 1);
  frames(2, eng::InputScript().key_tap(0, eng::key::enter));
  // With the two frames of the tap this makes 300, and the host is still waiting; the return to
  // the login screen must show within the next two.
  frames(298);
  EXPECT_EQ(room(), rm_team);
  EXPECT_EQ(s().error, "");
  frames(2);
  EXPECT_EQ(room(), rm_login);
  EXPECT_EQ(s().error, "No connection found.");
  EXPECT_EQ(net.count("cvn_logout"), 1);
  // The session that comes now changes nothing.
  session_change(300);
  frames(1);
  EXPECT_EQ(room(), rm_login);
  // No player count written for session 300 shows that the late arrival was not set up as a hosted
  // game.
  EXPECT_FALSE(client->ini.count("300>players"));
}

}  // namespace
}  // namespace game::testing
