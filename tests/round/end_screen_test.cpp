// The end screen on fixture rooms: the outcome's text, the own row first,
// leave and play again by role and mode, the host's call back and who may
// send it, the waiting panel's Leave, and end_game.
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "tests/round/round_fixture.h"

namespace world::testing {
namespace {

namespace col = game::players_col;

constexpr int64_t game_session = 300, hub = 5;

class EndScreen : public RoundTest {
 protected:
  void SetUp() override {
    add_end_rooms();
    game::define_main_menu_standin(rt);
    game::add_main_menu_room(rt);
    game::install_frontend(rt);
  }
  // An online round of four ended with `result`: Ann (own) on `own_team`,
  // Bob the host, Cy and Dee; the session list holds the hub.
  void online_end(int result, int own_team, int host = 0, int mode = game::mode_random) {
    s->online = 1;
    s->host = host;
    s->mode = mode;
    s->team = own_team;
    s->result = result;
    s->start = game::start_begun;
    client->self_name = "Ann";
    client->self_id = 1;
    client->session = game_session;
    client->others = {{2, "Bob"}, {3, "Cy"}, {4, "Dee"}};
    client->sessions = {{game_session, game::session_game, 4}, {hub, game::session_hub, 9}};
    client->ini["300>hostname"] = host ? "Ann" : "Bob";
    s->players = eng::Grid(col::round_width, 0);
    for (const char* n : {"Bob", "Cy", "Ann", "Dee"}) s->players.add_row({n, 43, 0, -1, -1});
    enter_end();
  }
  void enter_end() {
    if (rt.room() < 0) {
      rt.start(rt.room_index(rm_end));
      return;
    }
    rt.goto_room(rt.room_index(rm_end));
    rt.step_frame();
  }
  void offline_end(int result) {
    s->online = 0;
    s->team = game::team_imposter;
    s->result = result;
    offline_roster(*s);
    enter_end();
  }
  EndScreenFields& e() { return *end_screen(rt); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) rt.step_frame();
  }
  std::string room_after(int key) {
    release(key);
    rt.step_frame();
    return rt.room_name();
  }
};

TEST_F(EndScreen, TheTextFollowsTheResultAndTheOwnSide) {
  struct Case {
    int result, team;
    const char* text;
  };
  const Case cases[] = {{1, 1, "Victory"},  {1, -1, "Defeat"}, {1, 0, "Defeat"},  {2, 1, "Defeat"},
                        {2, -1, "Victory"}, {2, 0, "Victory"}, {-1, 1, "Most players#disconnected"}};
  for (const Case& c : cases) {
    online_end(c.result, c.team, 1);
    EXPECT_EQ(e().text, c.text) << c.result << " " << c.team;
    EXPECT_EQ(s->players.get(col::name, 0).str(), "Ann");  // the own row first
  }
}

TEST_F(EndScreen, EnteringItRemovesThePlayersAndAJoinerWaitsInTheHub) {
  online_end(2, -1);
  EXPECT_EQ(rt.count(kinds::Player) + rt.count(kinds::DummyPlayer), 0);
  EXPECT_EQ(s->last_session, game_session);
  EXPECT_EQ(client->joins, std::vector<int64_t>{hub});
  EXPECT_EQ(e().host_id, 2);  // Bob, named by "hostname"
}

TEST_F(EndScreen, OfflineSpaceGoesToTheModeScreenAndEscapeLogsOut) {
  offline_end(1);
  EXPECT_EQ(e().text, "Victory");
  EXPECT_EQ(room_after(eng::key::space), "rm_team");
  EXPECT_EQ(s->players.height(), 0);
  offline_end(2);
  EXPECT_EQ(room_after(eng::key::escape), game::rm_main);
  EXPECT_EQ(client->logouts, 1);  // also offline
}

TEST_F(EndScreen, TheHostReopensTheLobbyAndCallsEveryRowBack) {
  online_end(1, 1, 1);
  client->others = {{2, "Bob"}};  // Cy and Dee have moved to the hub
  EXPECT_EQ(room_after(eng::key::space), rm_lobby);
  EXPECT_EQ(s->start, game::start_idle);
  EXPECT_EQ(client->writes, (std::vector<std::string>{"300>inprogress=0", "300>tamselcount=0", "300>roguecount=0"}));
  // The rows it no longer knows (its own first) go once to the outside;
  // Bob by id.
  ASSERT_EQ(client->sent.size(), 2u);
  EXPECT_EQ(client->sent[0].target, game::p2p_target_outside);
  EXPECT_EQ(client->sent[1].target, 2);
  for (const auto& m : client->sent) {
    EXPECT_EQ(m.id, game::p2p_host);
    EXPECT_EQ(m.values, std::vector<eng::Value>{eng::Value(static_cast<double>(game_session))});
  }
}

TEST_F(EndScreen, ChosenSidesGoBackToTheModeScreen) {
  for (int host : {1, 0}) {
    online_end(2, -1, host, game::mode_chosen);
    client->joins.clear();
    EXPECT_EQ(room_after(eng::key::space), "rm_team") << host;
    EXPECT_TRUE(client->sent.empty());
  }
}

TEST_F(EndScreen, AJoinerWhoPressesFirstWaitsForTheHostsCall) {
  online_end(2, -1);
  client->session = hub;  // arrived in the hub
  client->joins.clear();
  EXPECT_EQ(room_after(eng::key::space), rm_end);
  EXPECT_EQ(e().sub_menu, 1);
  // A call from anybody but the host, or for another session, does nothing.
  game::p2p_handlers(rt).get_host(rt, 3, game_session);
  game::get_host(rt, 2, 301);
  EXPECT_EQ(s->start, game::start_begun);
  EXPECT_TRUE(client->joins.empty());
  game::get_host(rt, 2, game_session);
  EXPECT_EQ(s->start, game::start_idle);
  EXPECT_EQ(client->joins, std::vector<int64_t>{game_session});
  EXPECT_EQ(s->last_session, hub);
  // Arriving there: the lobby.
  client->session = game_session;
  client->ini["300>players"] = 8;
  client->ini["300>inprogress"] = 0;
  game::session_init(rt, game_session);
  rt.step_frame();
  EXPECT_EQ(rt.room_name(), rm_lobby);
}

TEST_F(EndScreen, AJoinerWhomTheHostCalledFirstRejoinsAtOnce) {
  online_end(2, -1);
  client->session = hub;
  client->joins.clear();
  game::get_host(rt, 2, game_session);
  EXPECT_EQ(s->start, game::start_idle);
  EXPECT_TRUE(client->joins.empty());  // not waiting yet
  release(eng::key::space);
  EXPECT_EQ(client->joins, std::vector<int64_t>{game_session});
  EXPECT_EQ(s->last_session, hub);
  EXPECT_EQ(e().sub_menu, 0);
}

TEST_F(EndScreen, WhileWaitingTheKeysDoNothingAndLeaveLogsOutWhenLoggedIn) {
  online_end(2, -1);
  release(eng::key::space);
  ASSERT_EQ(e().sub_menu, 1);
  EXPECT_EQ(room_after(eng::key::escape), rm_end);
  const double vw = s->width;
  rt.input().pointer_down(0, vw / 2, 220);
  rt.step_frame();
  rt.input().pointer_up(0, vw / 2, 220);
  rt.step_frame();
  rt.step_frame();
  EXPECT_EQ(rt.room_name(), game::rm_main);
  EXPECT_EQ(client->logouts, 1);
}

TEST_F(EndScreen, GetHostOutsideTheEndScreenChangesNothing) {
  online_end(2, -1);
  s->last_session = game_session;
  rt.goto_room(rt.room_index(rm_map1));
  rt.step_frame();
  game::get_host(rt, 2, game_session);
  EXPECT_EQ(s->start, game::start_begun);
}

TEST_F(EndScreen, EndGameCallsEveryRowButTheOwn) {
  online_end(1, 1, 1);
  client->others = {{2, "Bob"}, {3, "Cy"}};
  client->sent.clear();
  end_game(rt);
  std::vector<int64_t> targets;
  for (const auto& m : client->sent) {
    EXPECT_EQ(m.id, game::p2p_host);
    EXPECT_EQ(m.values, std::vector<eng::Value>{eng::Value(0)});
    targets.push_back(m.target);
  }
  // Rows in the screen's order: the own row and Dee are known by no id.
  EXPECT_EQ(targets, (std::vector<int64_t>{-1, 2, 3, -1}));
}

TEST_F(EndScreen, EnteringTheLobbyResetsTheRoundsGlobals) {
  for (int mode : {game::mode_random, game::mode_chosen}) {
    online_end(2, -1, 0, mode);
    s->set_team = 4;
    s->error = "x";
    game::lobby_init(rt);
    EXPECT_EQ(s->start, game::start_idle);
    EXPECT_EQ(s->result, game::result_none);
    EXPECT_EQ(s->set_team, 0);
    EXPECT_EQ(s->error, "");
    EXPECT_EQ(s->team, mode == game::mode_chosen ? game::team_crew : game::team_none) << mode;
  }
}

}  // namespace
}  // namespace world::testing
