// Whole game clients and our service in one process, over loopback: the
// login screen, hosting from the mode screen, joining through the browser,
// refusals back to the hub, the host's settings, start and kick, and
// invitations.
#include <string>
#include <vector>

#include "tests/frontend/online_fixture.h"

namespace game::testing {
namespace {

TEST_F(FrontEndOnline, ATakenNameLogsInWithTheNextNumber) {
  start({"Ann", "Bob", "ann"});
  to_mode_screen(ann(), eng::key::shift);
  EXPECT_EQ(ann().client().cvn_self_name(), "Ann1");
  EXPECT_EQ(ann().state().host, 1);
  EXPECT_EQ(eng::IniFile::open(savefile_path(ann().state())).read_string("settings", "username", ""), "Ann");
}

TEST_F(FrontEndOnline, AHostsAndBJoinsWithTheHostsSettings) {
  start({"Ann", "Bob", "Cy"});
  get_setting(ann().rt, "Kill cooldown", 1);  // changed in an earlier lobby
  host(ann());
  Peer& cy = *peers[2];
  ASSERT_TRUE(until([&] { return cy.key("language") == "'english'"; }));
  const std::vector<std::pair<const char*, std::string>> keys = {
      {"players", "7"},      {"imposters", "2"},      {"private", "0"},     {"inprogress", "0"},
      {"hostname", "'Ann'"}, {"tamselcount", "0"},    {"roguecount", "0"},  {"gamemode", "-1"},
      {"recommended", "-1"}, {"lightdistance", "270"}, {"votingtime", "60"}, {"killcooldown", "20"},
      {"movespeed", "4"},    {"roundtime", "2"},      {"killdistance", "60"}, {"language", "'english'"}};
  for (const auto& [k, v] : keys) EXPECT_EQ(cy.key(k), v) << k;

  to_mode_screen(bob(), eng::key::space);
  bob().state().players.add_row({"stale", 43});
  press(bob(), eng::key::enter);
  ASSERT_EQ(bob().rt.room_name(), rm_join);
  tap_first_row(bob());
  ASSERT_TRUE(until([&] { return bob().rt.room_name() == rm_lobby; })) << "joining";
  EXPECT_EQ(bob().state().kill_cooldown, 20);
  EXPECT_EQ(bob().state().settings.get(settings_col::setting, setting_row::kill_cooldown), "20s");
  EXPECT_EQ(bob().state().settings.get(settings_col::setting, setting_row::recommended), -1);
  EXPECT_EQ(bob().state().players.height(), 0);

  // The host steps "Light distance" up three times and down once.
  for (int step : {1, 1, 1, -1}) ann().client().cvn_p2p_send(p2p_setting, 0, {"Light distance", step});
  ASSERT_TRUE(until([&] { return cy.key("lightdistance") == "370" && bob().state().light_distance == 370; }));
  for (Peer* p : lobby()) {
    EXPECT_EQ(p->state().light_distance, 370) << p->name;
    EXPECT_EQ(p->state().settings.get(settings_col::setting, setting_row::light_distance), "4");
    EXPECT_EQ(p->state().settings.get(settings_col::setting, setting_row::recommended), -1);
  }
  EXPECT_EQ(cy.key("recommended"), "-1");

  // Bob's host messages change nothing, also after he names himself host.
  bob().client().cvn_ini_game_write(session_section(session), "hostname", "Bob");
  ASSERT_TRUE(until([&] { return bob().key("hostname") == "'Ann'"; })) << "put back";
  bob().client().cvn_p2p_send(p2p_setting, 0, {"Light distance", -1});
  bob().client().cvn_p2p_send(p2p_start, 0, {});
  bob().client().cvn_p2p_send(p2p_kick, ann().id(), {60});
  frame(60);
  for (Peer* p : {&ann(), &bob()}) {
    EXPECT_EQ(p->state().light_distance, 370) << p->name;
    EXPECT_EQ(p->state().start, start_idle);
    EXPECT_EQ(p->rt.room_name(), rm_lobby);
  }
  EXPECT_EQ(cy.key("hostname"), "'Ann'");

  // The host's start: the countdown on every lobby client.
  ann().client().cvn_p2p_send(p2p_start, 0, {});
  ASSERT_TRUE(until([&] { return bob().state().start == start_countdown && ann().state().start == start_countdown; }));
  // Counting down from 300 since the frame of each client's echo (which
  // counts already), which may have come a frame apart.
  for (Peer* p : {&ann(), &bob()}) {
    EXPECT_LT(controller_start_timer(p->rt).value_or(0), 300) << p->name;
    EXPECT_GE(controller_start_timer(p->rt).value_or(0), 297) << p->name;
  }
  // A late start on the map, or under the fade, changes nothing.
  for (Peer* p : {&ann(), &bob()}) p->state().start = start_idle;
  bob().rt.create(fade_kind, 0, 0);
  ann().go(rm_map1);
  frame(2);
  ann().client().cvn_p2p_send(p2p_start, 0, {});
  // A setting sent after it shows the start has arrived everywhere.
  ann().client().cvn_p2p_send(p2p_setting, 0, {"Voting time", 1});
  ASSERT_TRUE(until([&] { return ann().state().voting_time == 90 && bob().state().voting_time == 90; }));
  for (Peer* p : {&ann(), &bob()}) EXPECT_EQ(p->state().start, start_idle) << p->name;
  // Bob's fade would lead him into a round: both back to the lobby.
  for (eng::Instance* f : bob().rt.instances(fade_kind)) bob().rt.destroy(*f);
  for (Peer* p : {&ann(), &bob()}) p->go(rm_lobby);
  frame(2);

  // The kick with reason 5: back in the hub, kicked, under the same name.
  bob().state().host = 1;
  ann().client().cvn_p2p_send(p2p_kick, bob().id(), {5});
  ASSERT_TRUE(until([&] {
    return bob().rt.room_name() == rm_join &&
           bob().client().cvn_session_type(bob().client().cvn_session_current_id()) == session_hub;
  })) << "kicked";
  frame(5);
  EXPECT_EQ(bob().state().error, "You were kicked.");
  EXPECT_EQ(bob().client().cvn_self_name(), "Bob");
  EXPECT_EQ(bob().state().host, 0);
  EXPECT_EQ(bob().state().last_session, 0);
}

TEST_F(FrontEndOnline, RefusedJoinsLandBackInTheHubWithTheirOwnText) {
  start({"Ann", "Bob", "Cy", "Dee", "Eve"});
  host(ann());
  for (size_t i = 2; i < peers.size(); ++i) peers[i]->client().cvn_session_join(session);
  to_mode_screen(bob(), eng::key::space);
  const std::string section = session_section(session);
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, eng::Value>> keys;
    int bob_side;  // the key Bob presses on the mode screen
    std::string error;
  } cases[] = {
      {"private without an invitation", {{"private", 1}, {"players", 12}}, 'A', "Session is no longer available."},
      {"full", {{"private", 0}, {"players", 4}}, 'A', "Session is full or#has already started."},
      {"crew side full", {{"players", 5}, {"imposters", 1}, {"tamselcount", 4}}, 'D',
       "Session has maximum players#on your team."},
      {"started", {{"tamselcount", 0}, {"inprogress", 1}}, 'A', "Session is full or#has already started."},
  };
  // The keys below stand for counts and flags; the host waits outside the
  // lobby, which would write its real side counts over them every frame.
  ann().go(rm_team);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [k, v] : c.keys) ann().client().cvn_ini_game_write(section, k, v);
    ASSERT_TRUE(until([&] { return bob().key(c.keys.back().first) == eng::Value(c.keys.back().second).str(); }));
    if (bob().rt.room_name() != rm_team) {
      bob().go(rm_team);
      frame(2);
    }
    press(bob(), c.bob_side);
    press(bob(), eng::key::enter);
    ASSERT_EQ(bob().rt.room_name(), rm_join);
    if (std::string(c.name) == "full") bob().state().invites.add_row({"Ann", static_cast<double>(session)});
    join_past_the_browser(bob());
    ASSERT_TRUE(until([&] { return !bob().state().error.empty(); }));
    // A join the session change refuses goes back to the hub on the
    // service's thread: waited for, not counted in frames.
    until([&] { return bob().client().cvn_session_type(bob().client().cvn_session_current_id()) == session_hub; });
    frame(30);
    EXPECT_EQ(bob().state().error, c.error);
    EXPECT_EQ(bob().rt.room_name(), rm_join);
    int64_t now = bob().client().cvn_session_current_id();
    EXPECT_EQ(bob().client().cvn_session_type(now), session_hub);
    EXPECT_EQ(bob().state().invites.height(), 0);  // taken out before the count refused
    press(bob(), eng::key::escape);
    EXPECT_EQ(bob().state().error, "");
  }
}

TEST_F(FrontEndOnline, AnInvitationReachesOnlyTheNamedPlayer) {
  start({"Ann", "Bob", "Cy", "Dee"});
  host(ann());
  Peer& cy = *peers[2];
  Peer& dee = *peers[3];
  for (Peer* p : {&cy, &dee}) p->state().friends.add_row({"Ann", 0, 0});
  cy.state().mode = mode_random;
  ann().client().cvn_p2p_send(p2p_invite, -1, {"Ann", "Cy", static_cast<double>(session)});
  ann().client().cvn_p2p_send(p2p_invite, -1, {"Bob", "Dee", static_cast<double>(session)});
  ASSERT_TRUE(until([&] { return cy.state().invites.height() == 1; }));
  frame(30);
  EXPECT_EQ(cy.state().invites.get(invites_col::inviter, 0), "Ann");
  EXPECT_EQ(cy.state().invites.get(invites_col::session_id, 0), static_cast<double>(session));
  EXPECT_EQ(dee.state().invites.height(), 0);
  for (const auto& line : dee.rt.platform().debug_lines()) EXPECT_EQ(line.find("p2p_invite"), std::string::npos);
}

}  // namespace
}  // namespace game::testing
