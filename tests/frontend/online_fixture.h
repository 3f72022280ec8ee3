// Whole game clients and our service in one process, over loopback: peers
// named by the test, stepped together, driven through their screens.
#pragma once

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

namespace fs = std::filesystem;

inline constexpr int controller_kind = 130, fade_kind = 139;

// The lobby and the map where the build has none: each room with its
// Controller (a bare stand-in where the round is not hung).
inline void ensure_round_rooms(eng::Runtime& rt) {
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
    game::testing::with_current_version(dir);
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
  ~Peer() { std::filesystem::remove_all(dir); }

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
  std::filesystem::path dir;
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
  // The join a tap sends once its re-checks pass, as when the keys change
  // between the tap and the session change: the browser lists none of these
  // sessions, and its own re-checks would refuse them before any join.
  void join_past_the_browser(Peer& p) {
    ASSERT_TRUE(until([&] { return p.client().cvn_session_type(session) == session_game; }));
    p.state().last_session = static_cast<double>(p.client().cvn_session_current_id());
    p.client().cvn_session_join(session);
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

}  // namespace game::testing
