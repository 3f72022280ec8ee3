// Whole game clients and our service in one process, over loopback: each
// peer is a runtime with a game client logged in by name; the fixture
// steps them together and gathers them in one game session.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/client.h"
#include "core/core.h"
#include "frontend/frontend.h"
#include "net/runtime_host.h"
#include "round/round.h"
#include "service/service.h"
#include "tests/core/scratch_dir.h"

namespace world::testing {

struct Peer {
  Peer(const std::string& name_, uint16_t port, const std::string& area) : name(name_) {
    dir = game::testing::scratch_dir(area) / name;
    std::filesystem::create_directories(dir);
    app::ClientSetup setup;
    setup.data_dir = dir;
    setup.network.host = "127.0.0.1";
    setup.network.ports = {port};
    game_client = &app::hang_game_client(rt, setup);
    game::state(rt).frontend.get_login = [this](eng::Runtime&, int code) { login = code; };
    game::P2pHandlers& h = game::p2p_handlers(rt);
    h.get_setting = [this](eng::Runtime&, int64_t sender, const std::string& setting, int step) {
      settings.push_back(std::to_string(sender) + " " + setting + " " + std::to_string(step));
    };
    rt.start(0);
  }
  ~Peer() { std::filesystem::remove_all(dir); }

  game::State& state() { return game::state(rt); }
  game::ClientRoutines& client() { return game::client_routines(rt); }
  int64_t id() { return client().cvn_self_playerid(); }
  void log_in() {
    state().network->cvn_login_set_username(name);
    state().network->cvn_login_execute();
  }
  void go(const char* room) { rt.goto_room(rt.room_index(room)); }
  // The instance that stands for `other` here.
  eng::Instance* remote(Peer& other) {
    for (eng::Instance* o : rt.instances(kinds::OtherPlayer))
      if (o->var("name").str() == other.name) return o;
    return nullptr;
  }
  const eng::Image& frame() { return game_client->renderer.frame(); }
  // Frames are no longer drawn: a test that looks at no pixel runs faster.
  void without_drawing() {
    rt.set_draw_backend(nullptr);
    state().drawing.renderer = nullptr;
  }

  std::string name;
  std::filesystem::path dir;
  eng::Runtime rt;
  app::GameClient* game_client = nullptr;
  int login = -100;
  std::vector<std::string> settings;
};

class PeersTest : public ::testing::Test {
 protected:
  // The peers log in, go to the lobby in colours of their own, and the
  // first creates a game session the others join; it names itself host.
  void gather(std::initializer_list<const char*> names, const std::string& area) {
    for (const char* n : names) peers.push_back(std::make_unique<Peer>(n, service.port(), area));
    frame();  // the network watch sets each client up in its first frame
    for (auto& p : peers) p->log_in();
    ASSERT_TRUE(until([&] {
      for (auto& p : peers)
        if (p->login != 0) return false;
      return true;
    })) << "login";
    // Out of the menu, which removes every player instance each frame.
    int colour = game::default_head_sprite;
    for (auto& p : peers) {
      p->state().online = 1;
      p->state().colour = colour++;
      p->go(rm_lobby);
    }
    Peer& host = *peers[0];
    host.client().cvn_session_create(game::session_game);
    ASSERT_TRUE(until([&] { return host.client().cvn_session_current_id() >= 256; }));
    session = host.client().cvn_session_current_id();
    host.client().cvn_ini_game_write(std::to_string(session), "hostname", host.name);
    for (size_t i = 1; i < peers.size(); ++i) peers[i]->client().cvn_session_join(session);
    const int others = static_cast<int>(peers.size()) - 1;
    ASSERT_TRUE(until([&] {
      for (auto& p : peers)
        if (p->client().cvn_other_count() != others || p->client().cvn_session_current_id() != session) return false;
      return true;
    })) << "session";
  }

  // Steps every client one frame at a time until `done` holds (false after
  // too many frames).
  bool until(const std::function<bool()>& done, int frames = 3000) {
    for (int i = 0; i < frames; ++i) {
      if (done()) return true;
      frame();
      usleep(500);
    }
    return done();
  }
  bool all(const std::function<bool(Peer&)>& holds) {
    for (auto& p : peers)
      if (!holds(*p)) return false;
    return true;
  }
  void frame() {
    std::vector<eng::Runtime*> rts;
    for (auto& p : peers) rts.push_back(&p->rt);
    eng::step_together(rts, 1);
  }
  // Whether `viewer` shows `shown` as `shown` looks itself.
  bool mirrors(Peer& viewer, Peer& shown) {
    eng::Instance* o = viewer.remote(shown);
    eng::Instance* p = shown.rt.first(kinds::Player);
    return o && p && o->visible && o->sprite == p->sprite;
  }
  bool all_mirror() {
    for (auto& a : peers)
      for (auto& b : peers)
        if (a != b && !mirrors(*a, *b)) return false;
    return true;
  }

  svc::ServiceThread service;
  std::vector<std::unique_ptr<Peer>> peers;
  int64_t session = 0;
};

}  // namespace world::testing
