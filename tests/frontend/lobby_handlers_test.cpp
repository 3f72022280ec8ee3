// The lobby's handlers: settings steps and Recommended, the countdown's
// start, the kick, invitations and the notification, each with the inputs
// they must refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen_fixture.h"

namespace game::testing {
namespace {

constexpr int64_t game_session = 300, hub_session = 5;
constexpr int64_t ann_id = 7, bob_id = 8;

class LobbyHandlers : public ScreenTest {
 protected:
  // The fake client is filled in before the lobby starts, so the room's first frame already sees
  // Ann, Bob and session 300.
  void SetUp() override {
    ScreenTest::SetUp();
    client->self_name = "Ann";
    client->self_id = ann_id;
    client->others = {{bob_id, "Bob"}};
    client->session = game_session;
    // Each entry begins with a session's id and type. Session 2 is neither hub nor game and stands
    // before the hub, so a search for the first hub has to skip it.
    client->sessions = {{2, 17, 4}, {hub_session, session_hub, 3}, {game_session, session_game, 2}};
    start_in(rm_lobby);
    frames(1);
  }
  // The value the settings list displays, which can differ from the stored one: a voting time of
  // 30 is shown as "30s".
  eng::Value shown(int row) { return s().settings.get(settings_col::setting, row); }
};

TEST_F(LobbyHandlers, ASettingStepsWithinItsBounds) {
  s().host = 1;
  // 420 is the upper bound, so the step up is refused. A refused step must leave Recommended in
  // force and write no key.
  s().light_distance = 420;
  get_setting(rt, "Light distance", 1);
  EXPECT_EQ(s().light_distance, 420);
  EXPECT_EQ(shown(setting_row::recommended), 1);
  EXPECT_TRUE(client->writes.empty());

  get_setting(rt, "Light distance", -1);
  // One step is 50: 420 - 50 = 370.
  EXPECT_EQ(s().light_distance, 370);
  EXPECT_EQ(shown(setting_row::light_distance), "4");
  EXPECT_EQ(shown(setting_row::recommended), -1);
  // A change turns Recommended off, and that key is written ahead of the setting's own. The prefix
  // is the session's id.
  EXPECT_EQ(client->writes, (std::vector<std::string>{"300>recommended=-1", "300>lightdistance=370"}));

  // Any step but +1 lowers.
  get_setting(rt, "Voting time", 0);
  // The recommended 60 less one step of 30 gives 30. That is the lower bound, so the next step, 7,
  // which also lowers, changes nothing.
  EXPECT_EQ(s().voting_time, 30);
  EXPECT_EQ(shown(setting_row::voting_time), "30s");
  get_setting(rt, "Voting time", 7);
  EXPECT_EQ(s().voting_time, 30);
  get_setting(rt, "Round time", 1);
  // One step up from the recommended 2 minutes.
  EXPECT_EQ(shown(setting_row::round_time), "3m");
}

// The host flag is left unset here: the setting still changes on this client, from 60 to 90, but
// no session key is written.
TEST_F(LobbyHandlers, OnlyTheHostsClientWritesKeys) {
  get_setting(rt, "Kill distance", 1);
  EXPECT_EQ(s().kill_distance, 90);
  EXPECT_TRUE(client->writes.empty());
}

TEST_F(LobbyHandlers, RecommendedRestoresEverySettingOnce) {
  s().host = 1;
  get_setting(rt, "Recommended", 1);  // already in force: nothing
  EXPECT_TRUE(client->writes.empty());
  // Three settings are moved off their recommended values, so the restore below has real work to
  // do.
  get_setting(rt, "Light distance", 1);
  get_setting(rt, "Move speed", 1);
  get_setting(rt, "Kill cooldown", 1);
  // Drops the keys written by the three steps, leaving only those of the restore to compare.
  client->writes.clear();
  get_setting(rt, "Recommended", -1);  // the step is not read
  EXPECT_EQ(shown(setting_row::recommended), 1);
  EXPECT_EQ(s().light_distance, 270);
  EXPECT_EQ(s().move_speed, 4);
  EXPECT_EQ(shown(setting_row::kill_cooldown), "10s");
  // The restore writes the whole set in a fixed order, voting time, round time and kill distance
  // included, though these were never changed.
  EXPECT_EQ(client->writes,
            (std::vector<std::string>{"300>recommended=1", "300>lightdistance=270", "300>votingtime=60",
                                      "300>killcooldown=10", "300>movespeed=4", "300>roundtime=2",
                                      "300>killdistance=60"}));
  // A name that is no setting is ignored: the count stays at the seven writes above.
  get_setting(rt, "Gravity", 1);
  EXPECT_EQ(client->writes.size(), 7u);
}

TEST_F(LobbyHandlers, TheHostsSettingComesThroughTheDispatcherOnly) {
  // The session's hostname key decides whose settings count, so Bob is the host here although
  // Ann's client runs the test.
  client->ini["300>hostname"] = "Bob";
  p2p_send_msg(rt, p2p_setting, ann_id, {"Light distance", 1});  // not the host: dropped
  EXPECT_EQ(s().light_distance, 270);
  p2p_send_msg(rt, p2p_setting, bob_id, {"Light distance", 1});
  // Bob's message is taken and moves the distance one step: 270 + 50 = 320.
  EXPECT_EQ(s().light_distance, 320);
}

TEST_F(LobbyHandlers, StartRunsTheCountdownInTheLobbyOnly) {
  // This instance carries the Start button and the timer that get_start sets.
  eng::Instance& c = rt.create(130, 0, 0);
  get_start(rt);
  EXPECT_EQ(s().start, start_countdown);
  EXPECT_EQ(c.var("enable_start_button"), 1);
  // The whole countdown, 300 frames at full rate.
  EXPECT_EQ(c.var("start_timer"), 300);

  // A late echo under the fade, or on the map, changes nothing.
  s().start = start_begun;
  c.set_var("start_timer", 0);
  rt.create(139, 0, 0);
  get_start(rt);
  EXPECT_EQ(s().start, start_begun);
  EXPECT_EQ(c.var("start_timer"), 0);
  go(rm_map1);
  rt.create(130, 0, 0);
  get_start(rt);
  EXPECT_EQ(s().start, start_begun);
  // The new instance on the map still has its timer at 0: the echo set nothing outside the lobby.
  EXPECT_EQ(controller_start_timer(rt), 0);
}

TEST_F(LobbyHandlers, AKickGoesBackWithItsOwnTextAlways) {
  // acts tells whether the kick has any effect in that room, and joined is the session the client
  // must then ask for.
  struct Case {
    const char* room;
    double last_session;
    int64_t reason;
    bool acts;
    int64_t joined;
  } cases[] = {
      {rm_lobby, hub_session, 60, true, hub_session},
      {rm_map1, hub_session, 5, true, hub_session},  // 5 would log in again under another name
      {rm_lobby, 0, 60, true, hub_session},   // nothing to go back to: the first hub listed
      {rm_join, hub_session, 60, false, 0},
      {rm_main, hub_session, 60, false, 0},
  };
  // An earlier case leaves another room, error and roster behind, so each pass sets up all the
  // state it checks.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.room) + " " + std::to_string(c.reason));
    go(c.room);
    client->joins.clear();
    s().error = "";
    s().host = 1;
    s().username = "Ann";
    s().last_session = c.last_session;
    // A row to lose: without it the check for an empty roster would prove nothing.
    s().players.add_row({"Ann", 43});
    // Cleared after the room change, so that only calls made by the kick itself are counted.
    net.calls.clear();
    kick_player(rt, c.reason);
    // The room change asked for by the kick takes effect in this frame.
    frames(1);
    if (!c.acts) {
      EXPECT_EQ(room(), c.room);
      EXPECT_TRUE(client->joins.empty());
      continue;
    }
    EXPECT_EQ(room(), rm_join);
    EXPECT_EQ(client->joins, std::vector<int64_t>{c.joined});
    EXPECT_EQ(s().error, "You were kicked.");
    EXPECT_EQ(s().host, 0);
    EXPECT_EQ(s().players.height(), 0);
    EXPECT_EQ(s().username, "Ann");
    EXPECT_TRUE(net.calls.empty());  // no login again
  }
}

TEST_F(LobbyHandlers, AnInvitationIsKeptOnlyWhenItHoldsUp) {
  // Cy is the only friend, which makes Dee the stranger of the cases below.
  s().friends.add_row({"Cy", 1, 0});
  s().mode = mode_random;
  client->ini["301>gamemode"] = mode_random;
  struct Case {
    const char* name;
    int64_t sender;
    const char* inviter;
    const char* invited;
    int64_t session;
    bool kept;
  } cases[] = {
      {"from a friend", 42, "Cy", "Ann", 301, true},
      {"case ignored on the invited name", 42, "Cy", "aNN", 301, true},
      {"for another player", 42, "Cy", "Bob", 301, false},
      {"from no friend", 42, "Dee", "Ann", 301, false},
      {"session 0", 42, "Cy", "Ann", 0, false},
      {"session past 65535", 42, "Cy", "Ann", 65536, false},
      {"a known member in another's name", bob_id, "Cy", "Ann", 301, false},
  };
  for (const Case& c : cases) {
    // Starts each case from an empty list, otherwise a row kept by an earlier case would be
    // counted again.
    s().invites = eng::Grid(invites_col::width, 0);
    get_invite(rt, c.sender, c.inviter, c.invited, c.session);
    EXPECT_EQ(s().invites.height(), c.kept ? 1 : 0) << c.name;
  }
  get_invite(rt, 42, "Cy", "Ann", 301);  // the same session again
  EXPECT_EQ(s().invites.height(), 1);
}

// Forty invitations from sessions 1000 to 1039 arrive for 32 places. The eight oldest, 1000 to
// 1007, are dropped, so row 0 holds 1008 and row 31 holds 1039.
TEST_F(LobbyHandlers, InvitationsKeepTheNewest32) {
  s().friends.add_row({"Cy", 1, 0});
  for (int64_t session = 1000; session < 1040; ++session) get_invite(rt, 42, "Cy", "Ann", session);
  ASSERT_EQ(s().invites.height(), 32);
  EXPECT_EQ(s().invites.get(invites_col::session_id, 0), 1008);
  EXPECT_EQ(s().invites.get(invites_col::session_id, 31), 1039);
}

TEST_F(LobbyHandlers, OnlyAnInvitationOfTheOwnModeTintsTheBrowser) {
  s().friends.add_row({"Cy", 1, 0});
  go(rm_join);
  // The own mode is infected. Session 301 plays random roles and 302 infected, so just the second
  // may tint the browser.
  s().mode = mode_infected;
  client->ini["301>gamemode"] = mode_random;
  client->ini["302>gamemode"] = mode_infected;
  get_invite(rt, 42, "Cy", "Ann", 301);
  EXPECT_EQ(join_screen(rt)->new_invite, 0);
  // The invitation of the other mode is recorded all the same; only the tint is held back.
  EXPECT_EQ(s().invites.height(), 1);
  get_invite(rt, 42, "Cy", "Ann", 302);
  EXPECT_EQ(join_screen(rt)->new_invite, 1);
}

TEST_F(LobbyHandlers, ANotificationAtMostOnceAMinute) {
  get_notification(rt, bob_id);
  ASSERT_EQ(rt.platform().notifications.size(), 1u);
  EXPECT_EQ(rt.platform().notifications[0].title, "New Lobby Created!");
  EXPECT_EQ(rt.platform().notifications[0].text, "A lobby has opened with your chosen settings");
  // A minute is 3600 frames at 60 a second, so this stops one frame short of it.
  frames(3599);
  get_notification(rt, bob_id);
  EXPECT_EQ(rt.platform().notifications.size(), 1u);
  EXPECT_TRUE(debug_said("lobby notification dropped: one was posted less than a minute ago"));
  // Frame 3600 after the first post. The refused call a frame earlier didn't restart the minute,
  // or this one would be refused too.
  frames(1);
  get_notification(rt, bob_id);
  EXPECT_EQ(rt.platform().notifications.size(), 2u);
}

}  // namespace
}  // namespace game::testing
