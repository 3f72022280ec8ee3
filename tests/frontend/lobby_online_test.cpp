// The lobby with whole game clients and our service in one process, over
// loopback: the start rules and the countdown on every client, departures
// during it, rosters of twelve, the host's handover, a round ended by a
// departure, friends and invitations, and the kick button.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/client.h"
#include "core/core.h"
#include "frontend/frontend.h"
#include "round/round.h"
#include "service/service.h"
#include "tests/core/scratch_dir.h"
#include "tests/support/lockstep.h"

namespace game::testing {
namespace {

namespace fs = std::filesystem;
namespace wk = world::kinds;

// One whole game client with its own runtime and data directory. It must stay at one address,
// because the wrapped start handler captures this; that is why the tests hold peers by unique_ptr.
struct Peer {
  Peer(const std::string& name_, uint16_t port, bool drawn) : name(name_) {
    // A directory for each name keeps clients that share one process from sharing a save file.
    dir = scratch_dir("airlock_lobby_online") / name;
    fs::create_directories(dir);
    app::ClientSetup setup;
    setup.data_dir = dir;
    setup.network.host = "127.0.0.1";
    setup.network.ports = {port};
    app::hang_game_client(rt, setup);
    // Undrawn peers save the drawing work in tests with many clients. Both the backend and the
    // renderer are taken away, after hang_game_client has set the client up.
    if (!drawn) {
      rt.set_draw_backend(nullptr);
      state().drawing.renderer = nullptr;
    }
    // Every receipt of p2p_start, counted on its way to the handler.
    P2pHandlers& h = p2p_handlers(rt);
    // The real handler is copied before it is replaced. The wrapper holds that copy, so it counts
    // and then does the usual work instead of calling itself.
    auto real = h.get_start;
    h.get_start = [this, real](eng::Runtime& r, int64_t sender) {
      ++starts;
      real(r, sender);
    };
    // The name is saved before the runtime starts.
    save_setting(state(), "username", name);
    rt.start(0);
  }
  // Runs before the members are destroyed, so the directory goes while the runtime still exists.
  ~Peer() { fs::remove_all(dir); }

  State& state() { return game::state(rt); }
  ClientRoutines& client() { return client_routines(rt); }
  // Looked up anew on each call and null when there is no controller, so callers that may run
  // outside the lobby have to check it.
  world::ControllerFields* controller() {
    eng::Instance* c = world::find_controller(rt);
    return c ? &world::controller_fields(*c) : nullptr;
  }
  int64_t id() { return client().cvn_self_playerid(); }
  std::string room() { return rt.room_name(); }
  void go(const char* r) { rt.goto_room(rt.room_index(r)); }
  eng::Value key(int64_t session, const char* k) { return client().cvn_ini_game_read(session_section(session), k); }
  std::vector<std::string> roster() {
    std::vector<std::string> out;
    for (int r = 0; r < state().players.height(); ++r) out.push_back(state().players.get(0, r).str());
    return out;
  }

  std::string name;
  fs::path dir;
  eng::Runtime rt;
  // Stays at 1 when one tap led to one message.
  int starts = 0;
  // Zero means not seen yet. Neither is reset, so they hold the first countdown and the first fade
  // of the peer's life.
  uint64_t echo_frame = 0, fade_frame = 0;  // after the frame each came in
};

class LobbyOnline : public ::testing::Test {
 protected:
  // Every peer logged in and on the mode screen.
  void start(const std::vector<std::string>& names, bool drawn = true) {
    // The service must already be listening, since each peer is built with its port.
    for (const auto& n : names) peers.push_back(std::make_unique<Peer>(n, service.port(), drawn));
    frame();
    for (auto& p : peers) {
      p->state().online = 1;
      p->go(rm_login);
    }
    // The room change asked for above takes effect in this frame, so that the login is made from
    // the login room.
    frame();
    for (auto& p : peers) {
      p->state().network->cvn_login_set_username(p->name);
      p->state().network->cvn_login_execute();
    }
    // A failed ASSERT in a helper returns from the helper alone: the test goes on and reports its
    // own failures after this one.
    ASSERT_TRUE(until([&] {
      for (auto& p : peers)
        if (p->room() != rm_team) return false;
      return true;
    })) << "logins";
  }
  // The first peer hosts a random-roles session for 12 with one imposter.
  void host(Peer& p) {
    // Role, mode and limits are set before the session is created.
    p.state().host = 1;
    p.state().mode = mode_random;
    frontend(p.rt).imposters = 1;
    frontend(p.rt).max_players = 12;
    p.client().cvn_session_create(session_game);
    ASSERT_TRUE(until([&] { return p.room() == rm_lobby; })) << "hosting";
    // Kept for the joiners and for reading keys; it is known only once hosting has succeeded.
    session = p.client().cvn_session_current_id();
  }
  void join(Peer& p) {
    p.state().mode = mode_random;
    // The joiner must first see the session in its own list, which takes some frames after the
    // host creates it.
    ASSERT_TRUE(until([&] { return p.client().cvn_session_type(session) == session_game; }));
    p.client().cvn_session_join(session);
    ASSERT_TRUE(until([&] { return p.room() == rm_lobby; })) << p.name << " joins";
  }
  // Every lobby client lists every lobby member.
  bool rosters_full(size_t n) {
    // Peers outside the lobby are passed over, so the check also works while some clients haven't
    // joined.
    for (auto& p : peers)
      if (p->room() == rm_lobby && p->state().players.height() != static_cast<int>(n)) return false;
    return true;
  }
  // The first peer hosts and the others join one at a time in the order of the names; peers from n
  // on stay logged in outside.
  void lobby_of(size_t n) {
    host(*peers[0]);
    for (size_t i = 1; i < n; ++i) join(*peers[i]);
    ASSERT_TRUE(until([&] { return rosters_full(n); })) << "rosters";
  }
  // Raw pointers into the peers, built anew for each call so that they match the current list.
  std::vector<eng::Runtime*> runtimes() {
    std::vector<eng::Runtime*> rts;
    for (auto& p : peers) rts.push_back(&p->rt);
    return rts;
  }
  void watch_all() {
    for (auto& p : peers) watch(*p);
  }
  // Steps all clients together until the condition holds or the frame limit runs out, and returns
  // false in the second case. The peers are watched along the way, so the echo and fade frames are
  // recorded without help from the test.
  bool until(const std::function<bool()>& done, int frames = 3000) {
    return testing_support::lockstep_until(runtimes(), done, frames, [this] { watch_all(); });
  }
  void frame(int n = 1) {
    for (int i = 0; i < n; ++i) testing_support::lockstep_frame(runtimes(), [this] { watch_all(); });
  }
  // The frame the countdown began in (its first count down done) and the
  // frame the fade came in.
  void watch(Peer& p) {
    // There may be no controller in the peer's present room, hence the null check. The timer is
    // below its full value only once a frame has counted down.
    world::ControllerFields* c = p.controller();
    if (c && p.echo_frame == 0 && p.state().start == start_countdown && c->start_timer < start_countdown_frames)
      p.echo_frame = p.rt.frame_count();
    if (p.fade_frame == 0 && p.rt.exists_kind(wk::Fade)) p.fade_frame = p.rt.frame_count();
  }
  // Press and release fall in separate frames so that the client sees both; one touch therefore
  // costs two frames of all clients.
  void touch(Peer& p, double x, double y) {
    p.rt.input().pointer_down(0, x, y);
    frame();
    p.rt.input().pointer_up(0, x, y);
    frame();
  }
  // The list key opens the lobby window. The assert catches a window that did not open, whose
  // buttons would then ignore the touches that follow.
  void open_window(Peer& p) {
    p.rt.input().key_down(world::round_key::list);
    frame();
    p.rt.input().key_up(world::round_key::list);
    frame();
    ASSERT_EQ(p.controller()->enable_lobby_window, 1);
  }
  // The middle of the screen, from which the positions of the window's buttons are measured.
  double cx(Peer& p) { return p.state().width / 2.0; }

  // Declared before the peers and so destroyed after them: the service outlives its clients.
  svc::ServiceThread service;
  std::vector<std::unique_ptr<Peer>> peers;
  int64_t session = 0;
};

TEST_F(LobbyOnline, FourInRandomRolesStartTheCountdownOnEveryClient) {
  start({"Ann", "Bob", "Cy", "Dee"});
  Peer& ann = *peers[0];
  // Dee is logged in but not in the lobby yet, so that the button can be checked with three
  // members first.
  lobby_of(3);
  // The lobby screen steps before the controller: creation order.
  const std::vector<eng::Instance*> all = ann.rt.instances(eng::all_kinds);
  // Gives the place of the first instance of a kind in the stepping order, or -1.
  auto place = [&](int kind) {
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i]->kind == kind) return static_cast<int>(i);
    return -1;
  };
  // Needed before the comparison: a missing screen would give -1, which is also less than the
  // controller's place.
  ASSERT_GE(place(wk::LobbyScreen), 0);
  EXPECT_LT(place(wk::LobbyScreen), place(wk::Controller));
  // Time enough for a wrongly enabled button to show. With one imposter random roles need four
  // members.
  frame(30);
  EXPECT_EQ(ann.controller()->enable_start_button, 0) << "three members";
  join(*peers[3]);
  ASSERT_TRUE(until([&] { return ann.controller()->enable_start_button == 1; })) << "the fourth enables Start";
  // Dee's client runs at half rate, so its countdown must take off 1.5 a frame: 300 / 1.5 = 200
  // frames, against 300 for the others.
  peers[3]->rt.platform().measured_fps = 30;
  open_window(ann);
  // A tap on Start.
  touch(ann, cx(ann) - 150, 270);
  ASSERT_TRUE(until([&] {
    for (auto& p : peers)
      if (p->fade_frame == 0) return false;
    return true;
  })) << "every client fades";
  for (auto& p : peers) {
    EXPECT_EQ(p->starts, 1) << p->name << ": one tap, one p2p_start";
    // Counted on each client's own frames, from its first count down to its fade.
    EXPECT_EQ(p->fade_frame - p->echo_frame, p->name == "Dee" ? 200u : 300u) << p->name;
    EXPECT_EQ(p->state().players.width(), players_col::round_width);
  }
  // Read through Bob's client, which shows that the host's key reached the other members.
  EXPECT_EQ(peers[1]->key(session, "inprogress").num(), 1);
}

TEST_F(LobbyOnline, AMemberLeavingDuringTheCountdownStopsItEverywhere) {
  start({"Ann", "Bob", "Cy", "Dee"});
  lobby_of(4);
  Peer& ann = *peers[0];
  ASSERT_TRUE(until([&] { return ann.controller()->enable_start_button == 1; }));
  open_window(ann);
  touch(ann, cx(ann) - 150, 270);
  // Each client must be counting before anyone leaves, otherwise one could miss the departure by
  // not having started.
  ASSERT_TRUE(until([&] {
    for (auto& p : peers)
      if (p->echo_frame == 0) return false;
    return true;
  }));
  // About a third of the countdown is over, far enough from both the start and the end frame.
  ASSERT_TRUE(until([&] { return ann.controller()->start_timer <= 200; }));
  peers[3]->client().cvn_logout();
  ASSERT_TRUE(until([&] {
    // Dee is gone, so only the first three are checked from here on.
    for (int i = 0; i < 3; ++i)
      if (peers[i]->state().start != start_idle) return false;
    return true;
  })) << "every client aborts";
  // The host sets the key back to 0, and Bob's client sees it.
  ASSERT_TRUE(until([&] { return peers[1]->key(session, "inprogress").num() == 0; })) << "joinable again";
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(peers[i]->rt.exists_kind(wk::Fade));
    EXPECT_EQ(peers[i]->state().players_left.height(), 1) << peers[i]->name;
    EXPECT_EQ(peers[i]->roster().size(), 3u);
  }
  // One notice, shown for 180 frames.
  const double left = peers[1]->state().players_left.num(notice_col::time_left, 0);
  frame(static_cast<int>(left) - 1);
  EXPECT_EQ(peers[1]->state().players_left.height(), 1);
  frame(2);
  EXPECT_EQ(peers[1]->state().players_left.height(), 0);
}

TEST_F(LobbyOnline, TwelveRostersAndAHatSeenEverywhereWithinTwoFrames) {
  start({"Ann", "Bob", "Cy", "Dee", "Eve", "Fay", "Gus", "Hal", "Ivy", "Jo", "Kim", "Lu"}, false);
  lobby_of(12);
  std::vector<std::string> names;
  for (auto& p : peers) names.push_back(p->name);
  for (auto& p : peers) {
    std::vector<std::string> r = p->roster();
    // The row order may differ from client to client, so both lists are sorted and only the names
    // are compared.
    std::sort(r.begin(), r.end());
    std::vector<std::string> want = names;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(r, want) << p->name;
  }
  // The frame of the change publishes it; two frames later every roster shows it.
  peers[4]->state().hat = first_hat_sprite + 3;
  // One frame to publish and two to arrive, three in all.
  for (int i = 0; i < 3; ++i) {
    frame();
    usleep(50000);  // time for the service to relay, as between real frames
  }
  for (auto& p : peers) {
    // Eve can stand in a different row on each client, so she is found by name.
    const int row = p->state().players.find(players_col::name, "Eve");
    EXPECT_EQ(p->state().players.num(players_col::hat, row), first_hat_sprite + 3) << p->name;
  }
}

TEST_F(LobbyOnline, TheGreatestNameHostsWhenTheHostLeaves) {
  // Dee joins between Bob and Cy, so neither the first nor the last to join would be the right new
  // host.
  start({"Ann", "Bob", "Dee", "Cy"}, false);
  lobby_of(4);
  Peer& dee = *peers[2];
  // Taken before the logout, for the check at the end that a message under this id is refused.
  const int64_t old_host = peers[0]->id();
  peers[0]->client().cvn_logout();
  // -1 means Dee's client no longer lists Ann; only then can the handover be expected.
  ASSERT_TRUE(until([&] { return dee.client().cvn_other_find_by_name("Ann") == -1; }));
  frame(3);
  EXPECT_EQ(dee.state().host, 1);
  EXPECT_EQ(peers[1]->state().host, 0);
  EXPECT_EQ(peers[3]->state().host, 0);
  ASSERT_TRUE(until([&] { return peers[1]->key(session, "hostname").str() == "Dee"; }));
  // All three must resolve the new host to the same id, since a host's messages are accepted by
  // that id.
  for (int i = 1; i < 4; ++i) EXPECT_EQ(session_host_id(peers[i]->client()), dee.id()) << peers[i]->name;
  // Sent to the whole session, and taken by Bob and Cy only if they hold Dee to be the host.
  dee.client().cvn_p2p_send(p2p_setting, p2p_target_session, {"Move speed", 1});
  ASSERT_TRUE(until([&] { return peers[1]->state().move_speed == 6 && peers[3]->state().move_speed == 6; }));
  // A host's message from the old host's id is no longer taken.
  p2p_send_msg(peers[1]->rt, p2p_setting, old_host, {"Move speed", 1});
  EXPECT_EQ(peers[1]->state().move_speed, 6);
}

TEST_F(LobbyOnline, ACrewMemberDroppingEndsAClassicRoundOnEveryClient) {
  start({"Ann", "Bob", "Cy"}, false);
  lobby_of(3);
  for (auto& p : peers) {
    State& s = p->state();
    // The sides are dealt by hand, alike on each client, in place of the countdown and the deal.
    // The roster is widened first, because a roster of lobby width would be overwritten by the
    // lobby's own updates.
    s.players.resize(players_col::round_width, s.players.height());
    for (int r = 0; r < s.players.height(); ++r)
      s.players.set(players_col::team, r, s.players.get(0, r).str() == "Ann" ? team_imposter : team_crew);
    s.set_team = s.players.height();
    s.team = p->name == "Ann" ? team_imposter : team_crew;
    p->go(rm_map1);
  }
  ASSERT_TRUE(until([&] { return peers[0]->room() == rm_map1 && peers[1]->room() == rm_map1; }));
  // Cy's leaving puts one crew member against one imposter, which ends the round.
  peers[2]->client().cvn_logout();
  // These peers never ran a countdown, so the first fade they record is the one that ends the
  // round.
  ASSERT_TRUE(until([&] { return peers[0]->fade_frame && peers[1]->fade_frame; }));
  for (int i = 0; i < 2; ++i) EXPECT_EQ(peers[i]->state().result, result_disconnected) << peers[i]->name;
}

TEST_F(LobbyOnline, AFriendOutsideGetsTheInvitationAndJoiningDeletesIt) {
  start({"Ann", "Bob", "Cy"});
  Peer &ann = *peers[0], &bob = *peers[1], &cy = *peers[2];
  lobby_of(2);
  // Each befriends the other from the players panel (the other's tag is on the right).
  for (Peer* p : {&ann, &bob}) {
    open_window(*p);
    touch(*p, cx(*p) + 103 + 80, 80);
    EXPECT_EQ(p->state().friends.height(), 1) << p->name;
  }
  // Bob goes back to the hub.
  int64_t hub = -1;
  for (int i = 0; i < bob.client().cvn_session_count(); ++i)
    if (bob.client().cvn_session_type(bob.client().cvn_session_id(i)) == session_hub) hub = bob.client().cvn_session_id(i);
  ASSERT_GT(hub, 0);
  // Bob passes through the browser room, and the frame lets that change happen before he joins the
  // hub.
  bob.go(rm_join);
  frame();
  bob.client().cvn_session_join(hub);
  ASSERT_TRUE(until([&] { return ann.state().players.height() == 1; })) << "Bob gone from Ann's lobby";
  // Ann invites him from the friends panel.
  touch(ann, cx(ann) + 130, 45);
  ASSERT_EQ(ann.controller()->enable_friends_list, 1);
  touch(ann, cx(ann) - 103 + 50, 80);
  ASSERT_TRUE(until([&] { return bob.state().invites.height() == 1; })) << "recorded";
  EXPECT_EQ(bob.state().invites.get(invites_col::inviter, 0).str(), "Ann");
  EXPECT_EQ(bob.state().invites.num(invites_col::session_id, 0), session);
  // Cy is online but no friend of Ann's. The extra frames give a stray invitation time to arrive
  // before the check that there is none.
  frame(30);
  EXPECT_EQ(cy.state().invites.height(), 0);
  // Bob joins by the session's id, not through the invitation, and the invitation must go all the
  // same.
  bob.client().cvn_session_join(session);
  ASSERT_TRUE(until([&] { return bob.room() == rm_lobby; }));
  EXPECT_EQ(bob.state().invites.height(), 0);
}

TEST_F(LobbyOnline, TheKickButtonSendsTheMemberToTheBrowser) {
  start({"Ann", "Bob"});
  lobby_of(2);
  Peer &ann = *peers[0], &bob = *peers[1];
  open_window(ann);
  // The member's tag is on the right, as in the friends test, but the touch is 50 in from its edge
  // instead of 80, which hits kick and not befriend.
  touch(ann, cx(ann) + 103 + 50, 80);
  ASSERT_TRUE(until([&] { return bob.room() == rm_join; }));
  EXPECT_EQ(bob.state().error, "You were kicked.");
  // The host's roster must drop the kicked member as well, leaving only Ann.
  ASSERT_TRUE(until([&] { return ann.state().players.height() == 1; }));
}

}  // namespace
}  // namespace game::testing
