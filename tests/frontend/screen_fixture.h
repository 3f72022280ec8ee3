// A runtime with the game's state, the front end's screens and a client of
// the test's own: the core's side of the network records its calls, the
// front end's seam is a fake whose session list and game ini the test sets.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/core.h"
#include "engine/runtime/runtime.h"
#include "fake_client.h"
#include "frontend/frontend.h"
#include "tests/core/core_fixture.h"
#include "tests/core/scratch_dir.h"

namespace game::testing {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = scratch_dir("airlock_frontend");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    State& st = rt.emplace<State>();
    st.data_dir = dir;
    st.network = &net;
    make_grids(st);
    load_content(st);
    auto fake = std::make_unique<FakeClient>();
    client = fake.get();
    set_client_routines(rt, std::move(fake));
    for (auto [n, name] : {std::pair{kinds::Player, "Player"}, {kinds::OtherPlayer, "OtherPlayer"},
                           {kinds::DeadPlayer, "DeadPlayer"}, {kinds::Background, "Background"},
                           {kinds::Keyboard, "Keyboard"}})
      rt.define_kind(n, name);
    // The round's two kinds the handlers look for, as bare stand-ins.
    rt.define_kind(130, "Controller");
    rt.define_kind(139, "Fade");
    install_frontend(rt);
    for (const char* name : {rm_main, rm_lobby, rm_map1, rm_end}) {
      eng::RoomData room;
      room.name = name;
      rt.add_room(std::move(room));
    }
    rt.platform().network_present = true;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  State& s() { return state(rt); }
  void start_in(const char* room) { rt.start(rt.room_index(room)); }
  void go(const char* room) {
    rt.goto_room(rt.room_index(room));
    frames(1);
  }
  void frames(uint64_t n, const eng::InputScript& script = {}) { eng::run_frames(rt, n, script); }
  // A key pressed and released: it acts in the frame after its release.
  void tap(int code) { frames(3, eng::InputScript().key_tap(0, code)); }
  // A pointer pressed and released at a screen-layer point.
  void touch(double x, double y) { frames(3, eng::InputScript().tap(0, x, y)); }
  std::string room() const { return rt.room_name(); }
  eng::IniFile savefile() const { return eng::IniFile::open(savefile_path(state(const_cast<eng::Runtime&>(rt)))); }
  bool debug_said(const std::string& line) {
    for (const auto& l : rt.platform().debug_lines())
      if (l == line) return true;
    return false;
  }
  // The session change the client reports, in the current room.
  void session_change(int64_t session) {
    client->session = session;
    session_init(rt, session);
  }

  std::filesystem::path dir;
  eng::Runtime rt;
  RecordingNetwork net;
  FakeClient* client = nullptr;
};

}  // namespace game::testing
