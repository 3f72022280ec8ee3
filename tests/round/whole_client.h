// One whole game client offline, on the built rooms and art, started and
// on its main menu; headless frames are drawn, so tests look at pixels.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/client.h"
#include "core/core.h"
#include "engine/runtime/runtime.h"
#include "round/round.h"
#include "tests/core/scratch_dir.h"

namespace world::testing {

class WholeClientTest : public ::testing::Test {
 protected:
  // The client at the main menu; the scratch folder named after `area`.
  void start_client(const std::string& area) {
    dir = game::testing::scratch_dir(area);
    std::filesystem::create_directories(dir);
    app::ClientSetup setup;
    setup.data_dir = dir;
    setup.network.ports = {1};  // reaches no service on this machine
    client = &app::hang_game_client(rt, setup);
    ASSERT_EQ(client->start_error, "");
    rt.start(0);
    eng::run_frames(rt, 3);
    ASSERT_EQ(rt.room_name(), game::rm_main);
    s = &game::state(rt);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // A key pressed and released, and two frames for what it asked.
  void press(int key) {
    rt.input().key_down(key);
    rt.step_frame();
    rt.input().key_up(key);
    eng::run_frames(rt, 2);
  }
  // Start on the mode screen, and the fade into the round until it clears.
  void into_practice() {
    press(eng::key::enter);
    for (int i = 0; i < 100 && rt.exists_kind(kinds::Fade); ++i) rt.step_frame();
    ASSERT_EQ(rt.room_name(), rm_map1);
  }
  const eng::Image& frame() { return client->renderer.frame(); }

  std::filesystem::path dir;
  eng::Runtime rt;
  app::GameClient* client = nullptr;
  game::State* s = nullptr;
};

}  // namespace world::testing
