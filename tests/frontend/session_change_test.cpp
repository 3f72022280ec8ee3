// session_init by room and session: the host's keys, a joiner's checks and
// adopted settings, a join that ends outside a game session, and keys a
// host never wrote that way.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "screen_fixture.h"

namespace game::testing {
namespace {

// Drives session_init against a fake client whose session list and keys are plain containers, then
// reads the room, the error text, the settings and the client's recorded joins and writes. A case
// normally goes through arrive, which resets the shared state and enters a room, then
// session_change, which makes the fake report the new session and calls session_init. Where a test
// expects a room, it runs one more frame first, because a requested room change takes effect
// there. Session 300 stands for the game being joined and 5 for the hub that a refused joiner is
// sent back to.
constexpr int64_t game_session = 300, hub_session = 5;

// Keys as a host writes them: 8 players, 2 imposters, changed settings.
std::map<std::string, eng::Value> good_keys() {
  return {{"players", 8},       {"imposters", 2},     {"private", 0},        {"inprogress", 0},
          {"hostname", "Bob"},  {"tamselcount", 0},   {"roguecount", 0},     {"gamemode", -1},
          {"recommended", -1},  {"lightdistance", 370}, {"votingtime", 90},  {"killcooldown", 20},
          {"movespeed", 6},     {"roundtime", 3},     {"killdistance", 90},  {"language", "english"}};
}

// The runtime and client live for one whole test, so a loop over cases carries state from one to
// the next. arrive resets what these tests compare, but not everything: the start field, for one,
// is left to the test that needs it.
class SessionChange : public ScreenTest {
 protected:
  // Enters the room, with the session list, the keys and the globals set.
  void arrive(const char* where, int host, int type, int count, const std::map<std::string, eng::Value>& keys,
              int team = team_none) {
    // A fresh start for each case of a table: no keys, no joins, the own settings.
    client->ini.clear();
    client->joins.clear();
    client->writes.clear();
    s().error = "";
    s().invites = eng::Grid(invites_col::width, 0);
    s().players = eng::Grid(players_col::lobby_width, 0);
    load_settings(s());
    // The runtime is started once per test. From the second case on frame_count is above 0, and
    // the room is reached by an ordinary room change instead.
    if (rt.frame_count() == 0) {
      start_in(where);
      frames(1);
    } else {
      go(where);
    }
    // These globals are set after the room has been entered and a frame has run, so nothing done
    // on entry can replace the values the case asks for.
    s().host = host;
    s().team = team;
    s().last_session = hub_session;
    client->sessions = {{hub_session, session_hub, 3}, {game_session, type, count}};
    // The fake stores a key as session number, ">" and key name. The "300>" is game_session
    // spelled out, so the two must change together.
    for (const auto& [k, v] : keys) client->ini["300>" + k] = v;
    // A marker row: a height of 1 afterwards means the players grid was kept, and 0 means it was
    // recreated.
    s().players.add_row({"Old", 43});
  }
  std::vector<eng::Value> shown() {
    std::vector<eng::Value> out;
    for (int r = 0; r < settings_col::rows; ++r) out.push_back(s().settings.get(settings_col::setting, r));
    return out;
  }
};

// The settings column, with the recommended flag first. The two lists differ in every row, so
// comparing a whole column shows whether the host's settings were taken over. Light distance
// appears as a level: 270 shows as "2" and 370 as "4", 50 to a level.
const std::vector<eng::Value> own_shown = {1, "2", "60s", "10s", "2", "2m", "2"};
const std::vector<eng::Value> hosts_shown = {-1, "4", "90s", "20s", "3", "3m", "3"};

TEST_F(SessionChange, TheHostWritesSixteenKeysInOrderAndEntersTheLobby) {
  for (const char* where : {rm_team, rm_join}) {
    arrive(where, 1, session_game, 1, {});
    client->self_name = "Ann";
    frontend(rt).max_players = 7;
    s().host = 0;  // a joiner's step is not written
    frontend(rt).imposters = 2;
    s().mode = mode_infected;
    // One step up takes the light distance from 270 to 320 and turns the recommended flag from 1
    // to -1, and both show in the keys expected below. arrive reloads the settings, so the second
    // room starts from 270 again.
    get_setting(rt, "Light distance", 1);  // a setting changed in an earlier lobby
    s().host = 1;
    // Cleared so that the list compared below begins with the session change itself.
    client->writes.clear();
    session_change(game_session);
    frames(1);
    EXPECT_EQ(room(), rm_lobby) << where;
    EXPECT_EQ(client->writes,
              (std::vector<std::string>{"300>players=7", "300>imposters=2", "300>private=0", "300>inprogress=0",
                                        "300>hostname='Ann'", "300>tamselcount=0", "300>roguecount=0",
                                        "300>gamemode=2", "300>recommended=-1", "300>lightdistance=320",
                                        "300>votingtime=60", "300>killcooldown=10", "300>movespeed=4",
                                        "300>roundtime=2", "300>killdistance=60", "300>language='english'"}));
    EXPECT_EQ(s().players.height(), 1);  // the host's grids stay
  }
}

// One join attempt and its outcome. Adoption is a separate field because it doesn't follow from
// the room: a joiner can be refused and still have taken over the host's settings.
struct JoinCase {
  const char* name;
  int team, count;
  std::map<std::string, eng::Value> changed;  // over the good keys; an empty text removes one
  bool invited;
  // Outcome.
  const char* room;
  std::string error;
  bool adopted;
};

// Sound keys are adopted before the full, private, side and started checks, so those refusals
// still leave the host's settings in place. Missing or malformed keys refuse the join with nothing
// adopted.
TEST_F(SessionChange, AJoinerChecksTheSessionAndAdoptsItsSettings) {
  const std::string full = "Session is full or#has already started.";
  const std::string side = "Session has maximum players#on your team.";
  const std::string gone = "Session is no longer available.";
  // With 8 players and 2 imposters the crew side has 6 places, so a tamselcount of 6 or a
  // roguecount of 2 fills a side. A count of 8 still passes and 9 doesn't, since here the joiner
  // is already in the session. The browser's lists, which look from outside, treat a count equal
  // to players as full.
  const std::vector<JoinCase> cases = {
      {"passes", team_none, 3, {}, false, rm_lobby, "", true},
      {"exactly full passes", team_none, 8, {}, false, rm_lobby, "", true},
      {"one too many", team_none, 9, {}, false, rm_join, full, true},
      {"private without an invitation", team_none, 3, {{"private", 1}}, false, rm_join, gone, true},
      {"private with one", team_none, 3, {{"private", 1}}, true, rm_lobby, "", true},
      {"crew side full", team_crew, 3, {{"tamselcount", 6}}, false, rm_join, side, true},
      {"imposter side full", team_imposter, 3, {{"roguecount", 2}}, false, rm_join, side, true},
      {"random roles never side-full", team_none, 3, {{"tamselcount", 6}, {"roguecount", 2}}, false, rm_lobby, "", true},
      {"started", team_none, 3, {{"inprogress", 1}}, false, rm_join, full, true},
      {"absent counts read 0", team_crew, 3, {{"tamselcount", ""}, {"roguecount", ""}}, false, rm_lobby, "", true},
      {"players absent", team_none, 3, {{"players", ""}}, false, rm_join, gone, false},
      {"players a text", team_none, 3, {{"players", "8"}}, false, rm_join, gone, false},
      {"players 1e9", team_none, 3, {{"players", 1e9}}, false, rm_join, gone, false},
      {"players 4.5", team_none, 3, {{"players", 4.5}}, false, rm_join, gone, false},
      {"imposters -3", team_none, 3, {{"imposters", -3}}, false, rm_join, gone, false},
      {"inprogress absent", team_none, 3, {{"inprogress", ""}}, false, rm_join, gone, false},
  };
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto keys = good_keys();
    for (const auto& [k, v] : c.changed) {
      if (v.is_text() && v.text().empty()) keys.erase(k);
      else keys[k] = v;
    }
    arrive(rm_join, 0, session_game, c.count, keys, c.team);
    if (c.invited) s().invites.add_row({"Bob", static_cast<double>(game_session)});
    // An invitation to an unrelated session, which must survive every case, refused or not.
    s().invites.add_row({"Cy", 999});
    session_change(game_session);
    frames(1);
    EXPECT_EQ(room(), c.room);
    EXPECT_EQ(s().error, c.error);
    EXPECT_EQ(shown(), c.adopted ? hosts_shown : own_shown);
    EXPECT_EQ(s().light_distance, c.adopted ? 370 : 270);
    bool refused = std::string(c.room) == rm_join;
    // A refusal rejoins last_session, the hub, and a successful join asks for no further session.
    EXPECT_EQ(client->joins, refused ? std::vector<int64_t>{hub_session} : std::vector<int64_t>{});
    EXPECT_EQ(s().players.height(), refused ? 1 : 0);  // recreated only on the way in
    // The invitation for this session goes before the remaining checks.
    EXPECT_EQ(s().invites.height(), 1);
    EXPECT_EQ(s().invites.get(invites_col::session_id, 0), 999);
  }
}

// Out of range values go to the nearest end, so 1e9 becomes 420 and -3 becomes 220. Values between
// steps go to a step, so 4.5 becomes 4 and a voting time of 100 becomes 90. A text keeps the own
// 270.
TEST_F(SessionChange, AnAdoptedSettingIsAFiniteNumberInRangeOnItsStep) {
  struct Case {
    const char* key;
    eng::Value stored;
    double* global;
    double expected;
  };
  arrive(rm_join, 0, session_game, 3, good_keys());
  const Case cases[] = {
      {"lightdistance", "abc", &s().light_distance, 270}, {"lightdistance", 1e9, &s().light_distance, 420},
      {"lightdistance", -3, &s().light_distance, 220},    {"movespeed", 4.5, &s().move_speed, 4},
      {"votingtime", 100, &s().voting_time, 90},          {"roundtime", 5, &s().round_time, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.stored.str());
    // Back to the own settings, or a value adopted in the previous case could pass for this one's
    // result. No frame runs in this loop, so each call still finds the join screen.
    load_settings(s());
    client->ini["300>" + std::string(c.key)] = c.stored;
    session_change(game_session);
    EXPECT_EQ(*c.global, c.expected);
    client->ini = {};
    for (const auto& [k, v] : good_keys()) client->ini["300>" + k] = v;
  }
  // A flag other than 1 or -1 leaves the own flag.
  load_settings(s());
  client->ini["300>recommended"] = 5;
  session_change(game_session);
  EXPECT_EQ(s().settings.get(settings_col::setting, setting_row::recommended), 1);
}

// The three parts build on each other: the first two clear last_session, and the third relies on
// it still being 0. No frame runs between them, so j stays the same screen and only session_init
// can change the spinner.
TEST_F(SessionChange, AJoinEndingOutsideAGameSessionSaysSoOnce) {
  arrive(rm_join, 0, session_hub, 3, {});
  JoinFields* j = join_screen(rt);
  ASSERT_NE(j, nullptr);
  j->spinner.load = 1;
  session_change(hub_session);
  EXPECT_EQ(s().error, "Session is no longer available.");
  EXPECT_EQ(s().last_session, 0);
  EXPECT_EQ(j->spinner.load, 0);

  // A refusal's own text stays; the spinner still stops.
  s().last_session = hub_session;
  s().error = "You were kicked.";
  j->spinner.load = 1;
  session_change(hub_session);
  EXPECT_EQ(s().error, "You were kicked.");
  EXPECT_EQ(s().last_session, 0);
  EXPECT_EQ(j->spinner.load, 0);

  // With nothing to fall back to, such a change does nothing.
  s().error = "";
  j->spinner.load = 1;
  session_change(hub_session);
  EXPECT_EQ(s().error, "");
  EXPECT_EQ(j->spinner.load, 1);
}

TEST_F(SessionChange, OtherRoomsIgnoreIt) {
  for (const char* where : {rm_lobby, rm_map1, rm_main, rm_login}) {
    arrive(where, 0, session_game, 3, good_keys());
    // The keys are sound and would be adopted on the join screen, so an unchanged 270 shows that
    // they weren't taken over here.
    session_change(game_session);
    frames(1);
    EXPECT_EQ(room(), where);
    EXPECT_TRUE(client->joins.empty());
    EXPECT_EQ(s().light_distance, 270);
  }
}

// A joiner waiting on the end screen arrives back in its game session.
TEST_F(SessionChange, TheEndScreenReturnsToTheLobbyOrRefuses) {
  struct Case {
    const char* what;
    int host, start, type, count;
    eng::Value players, inprogress;
    const char* room;  // where it goes; rm_end: it stays
    bool refused;
  };
  // Only a joiner whose host is back at start_idle, in a session of the game type, is moved at
  // all. The other cases stay on the end screen with no error and no join.
  const Case cases[] = {
      {"open", 0, start_idle, session_game, 5, 8, 0, rm_lobby, false},
      {"exactly full", 0, start_idle, session_game, 8, 8, 0, rm_lobby, false},
      {"over full", 0, start_idle, session_game, 9, 8, 0, rm_join, true},
      {"started", 0, start_idle, session_game, 5, 8, 1, rm_join, true},
      {"keys no host writes", 0, start_idle, session_game, 5, "eight", 0, rm_join, true},
      {"the host itself", 1, start_idle, session_game, 5, 8, 0, rm_end, false},
      {"the host has not reopened", 0, start_begun, session_game, 5, 8, 0, rm_end, false},
      {"a session of another type", 0, start_idle, session_hub, 5, 8, 0, rm_end, false},
  };
  for (const Case& c : cases) {
    auto keys = good_keys();
    keys["players"] = c.players;
    keys["inprogress"] = c.inprogress;
    arrive(rm_end, c.host, c.type, c.count, keys);
    // Set for every case because arrive leaves it alone, and a start_begun from one case would
    // hold back the next.
    s().start = c.start;
    session_change(game_session);
    frames(1);
    EXPECT_EQ(room(), c.room) << c.what;
    EXPECT_EQ(client->joins, c.refused ? std::vector<int64_t>{hub_session} : std::vector<int64_t>{}) << c.what;
    // Full, started and malformed keys all give this one text here.
    EXPECT_EQ(s().error, c.refused ? error_text(error_session_full) : "") << c.what;
    EXPECT_EQ(s().light_distance, 270) << c.what;  // nothing adopted here
  }
}

}  // namespace
}  // namespace game::testing
