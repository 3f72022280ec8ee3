// Departures in the lobby and in a round, the host's handover and the
// phones' inactivity kick.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "frontend/frontend.h"
#include "round/round.h"
#include "tests/frontend/lobby_fixture.h"

namespace game::testing {
namespace {

namespace pc = players_col;

// Departures -------------------------------------------------------------------------------

struct RoundCase {
  const char* what;
  int mode;
  std::vector<std::pair<const char*, int>> rows;  // name, team (own row "Ann" first)
  std::vector<const char*> leaving;
  int result;
};

class Departures : public LobbyTest {
 protected:
  // A round in rm_map1 with these rows, every side dealt, and the leavers gone.
  void play(const RoundCase& c) {
    if (rt.room_name() != rm_map1) start(rm_map1);
    s->mode = c.mode;
    int64_t id = 2;
    for (auto [name, team] : c.rows) {
      round_row(name, team);
      if (std::string(name) != "Ann") member(id++, name, team);
    }
    s->set_team = s->players.height();
    s->team = c.rows[0].second;
    for (const char* name : c.leaving) leave(name);
  }
};

TEST_F(Departures, ALobbyDepartureGetsOneNoticeAndTheNoticesFinish) {
  start(rm_lobby);
  member(2, "Bob");
  member(3, "Guest_Cy");
  players_get(rt);
  leave("Bob");
  // The lobby screen's call and the controller's: one notice.
  players_leave(rt);
  players_leave(rt);
  ASSERT_EQ(s->players_left.height(), 1);
  EXPECT_EQ(s->players_left.get(notice_col::name, 0).str(), "Bob");
  EXPECT_EQ(s->players_left.num(notice_col::time_left, 0), 180);
  players_get(rt);
  EXPECT_EQ(roster(), (std::vector<std::string>{"Ann", "Guest_Cy"}));
  // Finished notices leave the list in the lobby.
  s->players_left.set(notice_col::time_left, 0, 0);
  players_leave(rt);
  EXPECT_EQ(s->players_left.height(), 0);
  // Offline nothing is noticed.
  s->online = 0;
  leave("Guest_Cy");
  players_leave(rt);
  EXPECT_EQ(s->players_left.height(), 0);
}

TEST_F(Departures, EndingsByDeparture) {
  const RoundCase cases[] = {
      {"classic: a crew member leaves one imposter and one crew", mode_random,
       {{"Ann", -1}, {"Bob", -1}, {"Imp", 1}}, {"Bob"}, result_disconnected},
      {"chosen sides alike", mode_chosen, {{"Ann", -1}, {"Bob", -1}, {"Imp", 1}}, {"Bob"}, result_disconnected},
      {"classic: the imposter leaves", mode_random, {{"Ann", -1}, {"Bob", -1}, {"Imp", 1}}, {"Imp"},
       result_disconnected},
      {"classic: enough crew stay", mode_random, {{"Ann", -1}, {"Bob", -1}, {"Cy", -1}, {"Imp", 1}}, {"Cy"},
       result_none},
      {"infected: every infected leaves", mode_infected, {{"Ann", -1}, {"Bob", -1}, {"Zed", 1}, {"Yan", 1}},
       {"Zed", "Yan"}, result_crew_won},
      {"infected: every survivor leaves", mode_infected, {{"Ann", 1}, {"Bob", -1}, {"Cy", -1}}, {"Bob", "Cy"},
       result_imposters_won},
      {"infected: both sides stay", mode_infected, {{"Ann", 1}, {"Bob", -1}, {"Cy", -1}}, {"Bob"}, result_none},
  };
  for (const RoundCase& c : cases) {
    s->players = eng::Grid(pc::lobby_width, 0);
    s->players_left = eng::Grid(notice_col::width, 0);
    s->result = result_none;
    client->others.clear();
    for (eng::Instance* f : rt.instances(wk::Fade)) rt.destroy(*f);
    rt.create(wk::DeadPlayer, 10, 10);
    play(c);
    players_leave(rt);
    EXPECT_EQ(s->result, c.result) << c.what;
    EXPECT_EQ(fade(), c.result != result_none) << c.what;
    if (c.mode != mode_infected && c.result != result_none) {
      EXPECT_EQ(rt.count(wk::DeadPlayer), 0) << c.what;
    }
    for (eng::Instance* b : rt.instances(wk::DeadPlayer)) rt.destroy(*b);
  }
}

// An imposter who goes while this client's meeting still runs (a quicker
// client carried out its ejection first and took it to the end screen)
// does not end the round as a disconnection there: the meeting's outcome
// comes first. Once the meeting is over, the ending holds as before.
TEST_F(Departures, AMeetingsOutcomeComesBeforeAnEndingByDeparture) {
  play({"", mode_chosen, {{"Ann", -1}, {"Bob", -1}, {"Cy", -1}, {"Imp", 1}}, {"Imp"}, result_none});
  world::ControllerFields& c = fields();
  for (int world::ControllerFields::*meeting :
       {&world::ControllerFields::enable_chat_window, &world::ControllerFields::enable_vote_result}) {
    c.*meeting = 1;
    players_leave(rt);
    EXPECT_EQ(s->result, result_none);
    EXPECT_FALSE(fade());
    c.*meeting = 0;
  }
  players_leave(rt);
  EXPECT_EQ(s->result, result_disconnected);
  EXPECT_TRUE(fade());
}

TEST_F(Departures, ADepartedMemberIsMarkedDeadAndCrewAlly) {
  play({"", mode_random, {{"Ann", 1}, {"Bob", -1}, {"Cy", -1}, {"Dee", -1}, {"Eve", 1}}, {"Bob", "Eve"}, 0});
  players_leave(rt);
  auto at = [&](const char* n, int col) { return s->players.num(col, s->players.find(pc::name, n)); };
  EXPECT_EQ(at("Bob", pc::dead), 1);
  EXPECT_EQ(at("Bob", pc::ally), 1);
  EXPECT_EQ(at("Eve", pc::dead), 1);
  EXPECT_EQ(at("Eve", pc::ally), 0);
  EXPECT_EQ(at("Cy", pc::dead), 0);
  EXPECT_EQ(at("Ann", pc::dead), 0);
  // Rows stay in a round.
  EXPECT_EQ(s->players.height(), 5);
  EXPECT_EQ(s->players_left.height(), 2);
}

TEST_F(Departures, InTheInfectedModeTheDepartedCountAsInfected) {
  play({"", mode_infected, {{"Ann", 1}, {"Bob", -1}, {"Cy", -1}, {"Dee", -1}}, {"Bob"}, 0});
  players_leave(rt);
  const int bob = s->players.find(pc::name, "Bob");
  EXPECT_EQ(s->players.num(pc::team, bob), 1);
  EXPECT_EQ(s->players.num(pc::dead, bob), 1);
}

// A dead and C leaving, with imposter I and crew A, B, C: every client
// reaches the same ending, whoever it belongs to.
TEST_F(Departures, EveryClientCountsTheSame) {
  start(rm_map1);
  for (const char* own : {"A", "B", "I"}) {
    s->players = eng::Grid(pc::lobby_width, 0);
    s->players_left = eng::Grid(notice_col::width, 0);
    s->result = result_none;
    client->others.clear();
    client->self_name = own;
    s->mode = mode_random;
    int64_t id = 2;
    for (auto [name, team] : {std::pair{"A", -1}, {"B", -1}, {"C", -1}, {"I", 1}}) {
      round_row(name, team, std::string(name) == "A" ? 1 : 0);
      if (std::string(name) != own) member(id++, name, team);
    }
    s->set_team = 4;
    leave("C");
    players_leave(rt);
    EXPECT_EQ(s->result, result_none) << own;
    // And B leaving too ends it on every client.
    leave("B");
    if (std::string(own) == "B") continue;
    players_leave(rt);
    EXPECT_EQ(s->result, result_disconnected) << own;
  }
}

TEST_F(Departures, ConsolesAPartnerAndVentsHeldByTheDepartedAreFreed) {
  play({"", mode_random, {{"Ann", -1}, {"Bob", -1}, {"Cy", -1}, {"Dee", -1}, {"Imp", 1}}, {}, 0});
  eng::Instance& held = rt.create(wk::Console, 100, 100);
  eng::Instance& reserved = rt.create(wk::Console2, 300, 100);
  eng::Instance& kept = rt.create(wk::Console3, 500, 100);
  eng::Instance& own = rt.create(wk::Console4, 700, 100);
  eng::Instance& done = rt.create(wk::Console, 900, 100);
  held.set_var("use_object", 2);  // Bob
  held.set_var("nearest_console", static_cast<double>(reserved.id));
  reserved.set_var("use_object", world::use_reserved);
  reserved.set_var("nearest_console", static_cast<double>(held.id));
  kept.set_var("use_object", 3);  // Cy stays
  own.set_var("use_object", static_cast<double>(own_id));
  done.set_var("use_object", world::use_done);
  eng::Instance& vent = rt.create(wk::Vent, 100, 300);
  eng::Instance& cy_vent = rt.create(wk::Vent, 300, 300);
  vent.set_var("use_object", 2);
  cy_vent.set_var("use_object", 3);
  leave("Bob");
  players_leave(rt);
  EXPECT_EQ(held.var("use_object").num(), world::use_free);
  EXPECT_EQ(reserved.var("use_object").num(), world::use_free);
  EXPECT_EQ(kept.var("use_object").num(), 3);
  EXPECT_EQ(own.var("use_object").num(), own_id);
  EXPECT_EQ(done.var("use_object").num(), world::use_done);
  EXPECT_EQ(vent.var("use_object").num(), world::use_free);
  EXPECT_EQ(cy_vent.var("use_object").num(), 3);
}

// HostHandover ---------------------------------------------------------------------------------

class HostHandover : public LobbyTest {};

TEST_F(HostHandover, TheGreatestPresentNameTakesTheLobby) {
  start(rm_lobby);
  key("hostname", "Zoe");
  key("private", 1);
  frontend(rt).private_session = 1;
  struct Case {
    const char* own;
    bool hosts;
  };
  // Ann, Bob, Cy and the host Zoe; Zoe leaves: Cy is the greatest name left.
  for (Case c : {Case{"Cy", true}, Case{"Bob", false}, Case{"Ann", false}}) {
    s->players = eng::Grid(pc::lobby_width, 0);
    client->others.clear();
    client->writes.clear();
    client->self_name = c.own;
    s->host = 0;
    int64_t id = 2;
    for (const char* n : {"Ann", "Bob", "Cy", "Zoe"})
      if (std::string(n) != c.own) member(id++, n);
    players_get(rt);
    host_handover(rt);
    EXPECT_EQ(s->host, 0) << c.own << ": the host is present";
    leave("Zoe");
    // The departed host's row is still listed this frame.
    host_handover(rt);
    EXPECT_EQ(s->host, c.hosts ? 1 : 0) << c.own;
    if (c.hosts) {
      EXPECT_EQ(key("hostname").str(), "Cy");
      EXPECT_EQ(key("private").num(), 0);
      EXPECT_EQ(frontend(rt).private_session, 0);
      key("hostname", "Zoe");
    } else {
      EXPECT_TRUE(client->writes.empty()) << c.own;
    }
  }
}

TEST_F(HostHandover, InARoundADepartedHostsRowPassesTheRoleOn) {
  start(rm_map1);
  key("hostname", "Zoe");
  for (auto [name, team] : {std::pair{"Ann", -1}, {"Bob", -1}, {"Zoe", 1}}) round_row(name, team);
  client->self_name = "Bob";
  member(2, "Ann");
  host_handover(rt);
  EXPECT_EQ(s->host, 1);
  EXPECT_EQ(key("hostname").str(), "Bob");
  // A host already hosting writes nothing more.
  client->writes.clear();
  host_handover(rt);
  EXPECT_TRUE(client->writes.empty());
}

// InactivityKick ---------------------------------------------------------------------------------

class InactivityKick : public LobbyTest {
 protected:
  // Two frames `gap_us` apart on the monotonic clock; whether that kicked.
  bool kicked_after(int64_t gap_us) {
    kick_inactivity(rt);
    rt.platform().advance_us(gap_us);
    const int before = client->logouts;
    kick_inactivity(rt);
    return client->logouts > before;
  }
};

TEST_F(InactivityKick, ThirtySecondsBetweenTwoFramesOnAPhone) {
  for (eng::OsType os : {eng::OsType::android, eng::OsType::ios}) {
    rt.platform().os = os;
    start(rm_lobby);
    member(2, "Bob");
    players_get(rt);
    EXPECT_FALSE(kicked_after(29'900'000));
    EXPECT_FALSE(kicked_after(1'000'000));
    EXPECT_TRUE(kicked_after(30'000'000));
    EXPECT_EQ(s->error, error_text(error_inactive));
    EXPECT_EQ(s->players.height(), 0);
    rt.step_frame();
    EXPECT_EQ(rt.room_name(), rm_login);
  }
}

TEST_F(InactivityKick, NeverOnTheDesktopOutsideTheGuardedRoomsOrByTheWallClock) {
  start(rm_map1);
  EXPECT_FALSE(kicked_after(3'600'000'000));
  rt.platform().os = eng::OsType::android;
  rt.start(rt.room_index(rm_team));
  EXPECT_FALSE(kicked_after(3'600'000'000));
  start(rm_map1);
  kick_inactivity(rt);
  // An hour's jump of the wall clock, a frame later.
  eng::WallTime t = rt.platform().wall_clock();
  t.hour = (t.hour + 1) % 24;
  t.minute = (t.minute + 30) % 60;
  rt.platform().set_wall_clock(t);
  EXPECT_FALSE(kicked_after(16'667));
  EXPECT_EQ(rt.room_name(), rm_map1);
}

}  // namespace
}  // namespace game::testing
