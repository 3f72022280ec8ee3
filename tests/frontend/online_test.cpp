// Whole game clients and our service in one process, over loopback: the
// login screen, hosting from the mode screen, joining through the browser,
// refusals back to the hub, the host's settings, start and kick, and
// invitations.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/client.h"
#include "core/core.h"
#include "engine/base/ini.h"
#include "frontend/frontend.h"
#include "service/service.h"
#include "tests/core/scratch_dir.h"

namespace game::testing {
namespace {

namespace fs = std::filesystem;

constexpr int controller_kind = 130, fade_kind = 139;

// The lobby and the map where the build has none: each room with its
// Controller (a bare stand-in where the round is not hung).
void ensure_round_rooms(eng::Runtime& rt) {
  if (!rt.kind(controller_kind)) rt.define_kind(controller_kind, "Controller");
  if (!rt.kind(fade_kind)) rt.define_kind(fade_kind, "Fade");
  for (const char* name : {rm_lobby, rm_map1}) {
    if (rt.room_index(name) >= 0) continue;
    eng::RoomData room;
    room.name = name;
    room.placements.push_back({controller_kind, 2, 0, 0, {}});
    rt.add_room(std::move(room));
  }
}

struct Peer {
  Peer(const std::string& name_, uint16_t port) : name(name_) {
    dir = scratch_dir("airlock_frontend_online") / name;
    fs::create_directories(dir);
    app::ClientSetup setup;
    setup.data_dir = dir;
    setup.network.host = "127.0.0.1";
    setup.network.ports = {port};
    app::hang_game_client(rt, setup);
    ensure_round_rooms(rt);
    // Nothing here looks at pictures: frames go without drawing.
    rt.set_draw_backend(nullptr);
    state().drawing.renderer = nullptr;
    save_setting(state(), "username", name);
    rt.start(0);
  }
  ~Peer() { fs::remove_all(dir); }

  State& state() { return game::state(rt); }
  ClientRoutines& client() { return client_routines(rt); }
  int64_t id() { return client().cvn_self_playerid(); }
  void go(const char* room) { rt.goto_room(rt.room_index(room)); }
  // Logged in on the login screen without its controls.
  void log_in() {
    state().online = 1;
    go(rm_login);
    state().network->cvn_login_set_username(name);
    state().network->cvn_login_execute();
  }
  std::string key(const char* k) {
    eng::Value v = client().cvn_ini_game_read(session_section(session), k);
    return v.is_text() ? "'" + v.text() + "'" : v.str();
  }

  std::string name;
  fs::path dir;
  eng::Runtime rt;
  int64_t session = 0;  // whose keys `key` reads
};

class FrontEndOnline : public ::testing::Test {
 protected:
  // Peers named `names`; the first two go through the screens, the others
  // log in directly and wait on the mode screen.
  void start(const std::vector<std::string>& names) {
    for (const auto& n : names) peers.push_back(std::make_unique<Peer>(n, service.port()));
    frame();  // the start-up: every client set up, on the main menu
    for (size_t i = 2; i < peers.size(); ++i) peers[i]->log_in();
    ASSERT_TRUE(until([&] {
      for (size_t i = 2; i < peers.size(); ++i)
        if (!peers[i]->client().cvn_info_isloggedin()) return false;
      return true;
    }));
  }
  bool until(const std::function<bool()>& done, int frames = 3000) {
    for (int i = 0; i < frames; ++i) {
      if (done()) return true;
      frame();
      usleep(300);
    }
    return done();
  }
  void frame(int n = 1) {
    std::vector<eng::Runtime*> rts;
    for (auto& p : peers) rts.push_back(&p->rt);
    eng::step_together(rts, static_cast<uint64_t>(n));
  }
  // A key pressed and released on one client; it acts in the release frame.
  void press(Peer& p, int code) {
    p.rt.input().key_down(code);
    frame();
    p.rt.input().key_up(code);
    frame(2);
  }
  void touch(Peer& p, double x, double y) {
    p.rt.input().pointer_down(0, x, y);
    frame();
    p.rt.input().pointer_up(0, x, y);
    frame(2);
  }
  // From the main menu through the login screen to the mode screen.
  void to_mode_screen(Peer& p, int login_key) {
    p.state().online = 1;
    p.go(rm_login);
    frame(2);
    press(p, login_key);
    ASSERT_TRUE(until([&] { return p.rt.room_name() == rm_team; })) << p.name << " logs in";
  }
  // The mode screen's option tiles (28 px, 10 apart).
  void choose(Peer& p, int imposters, int players) {
    const double c = p.state().width / 2.0;
    touch(p, c - 150 + (imposters - 1) * 38 + 14, 254);
    touch(p, c - 150 + (players - 4) * 38 + 14, 214);
  }
  // Ann hosts a session from the mode screen; it lands in the lobby.
  void host(Peer& p) {
    to_mode_screen(p, eng::key::shift);
    choose(p, 2, 7);
    press(p, eng::key::enter);
    ASSERT_TRUE(until([&] { return p.rt.room_name() == rm_lobby; })) << "hosting";
    session = p.client().cvn_session_current_id();
    for (auto& q : peers) q->session = session;
  }
  // Bob taps the browser's first row and waits for the answer.
  // The service sends session lists at most every 250 ms, so the row's
  // member count is waited for too: a stale count would let a join through
  // that the screen must refuse.
  void tap_first_row(Peer& p) {
    auto members = [&] {
      int n = 0;
      for (auto& q : peers) n += q->client().cvn_session_current_id() == session;
      return n;
    };
    ASSERT_TRUE(until([&] {
      return p.client().cvn_session_type(session) == session_game &&
             p.client().cvn_session_player_count(session) == members();
    }));
    touch(p, p.state().width / 2.0, 100);
  }
  std::vector<Peer*> lobby() {
    std::vector<Peer*> out;
    for (auto& p : peers)
      if (p->rt.room_name() == rm_lobby) out.push_back(p.get());
    return out;
  }

  Peer& ann() { return *peers[0]; }
  Peer& bob() { return *peers[1]; }

  svc::ServiceThread service;
  std::vector<std::unique_ptr<Peer>> peers;
  int64_t session = 0;
};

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
    tap_first_row(bob());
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
