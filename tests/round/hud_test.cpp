// The HUD and the kills in a whole game client on the real rooms: a
// practice round won by the fourth dummy kill, and the HUD on the pixels
// of the headless frames: the clock's colours and blink, the cooldown
// number, the spectator keys, the notices and the pause menu's Leave.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/client.h"
#include "core/core.h"
#include "engine/gfx/gfx.h"
#include "engine/runtime/runtime.h"
#include "round/round.h"
#include "tests/round/pixels.h"
#include "tests/round/whole_client.h"
#include "tests/core/scratch_dir.h"

namespace world::testing {
namespace {

class Hud : public WholeClientTest {
 protected:
  void SetUp() override {
    start_client("airlock_hud");
    // OFFLINE leads to the mode screen, whose Start begins the practice.
    press(eng::key::space);
    into_practice();
  }

  ControllerFields& fields() { return controller_fields(*find_controller(rt)); }
  // Pixels of the rectangle that are nearly this colour.
  int count(int x, int y, int w, int h, int r, int g, int b) { return count_near(frame(), x, y, w, h, r, g, b); }
  void open_pause() {
    rt.input().key_down(round_key::menu);
    rt.step_frame();
    rt.input().key_up(round_key::menu);
    rt.step_frame();
  }
  // A tap: down one frame, up the next.
  void tap(double x, double y) {
    rt.input().pointer_down(0, x, y);
    rt.step_frame();
    rt.input().pointer_up(0, x, y);
    rt.step_frame();
  }
  eng::Image region(int x, int y, int w, int h) { return frame().crop(x, y, w, h); }
  void kill_dummy() {
    eng::Instance* d = rt.first(kinds::DummyPlayer);
    ASSERT_NE(d, nullptr);
    use_player(rt, *d);
  }
};

TEST_F(Hud, TheClockIsWhiteThenRedAndBlinksAtEachTick) {
  fields().minutes = 1;
  fields().seconds = 30;
  fields().milliseconds = 30;
  rt.step_frame();
  EXPECT_GT(count(10, 6, 60, 14, 255, 255, 255), 5);
  EXPECT_EQ(count(10, 6, 60, 14, 255, 0, 0), 0);
  fields().minutes = 0;
  fields().seconds = 10;
  rt.step_frame();
  EXPECT_GT(count(10, 6, 60, 14, 255, 0, 0), 5);
  // The frame of a tick and the one before it show no clock.
  fields().milliseconds = 0;
  rt.step_frame();
  EXPECT_EQ(fields().milliseconds, 60);
  EXPECT_EQ(count(10, 6, 60, 14, 255, 0, 0), 0);
  rt.step_frame();
  EXPECT_GT(count(10, 6, 60, 14, 255, 0, 0), 5);
}

TEST_F(Hud, TheCooldownNumberShowsUntilTheActIsReady) {
  const int vw = s->width;
  fields().time_to_kill = 600;
  rt.step_frame();
  const eng::Image with = region(vw - 130, 255, 70, 60);
  fields().time_to_kill = cooldown_ready;
  rt.step_frame();
  const eng::Image without = region(vw - 130, 255, 70, 60);
  EXPECT_NE(with.pixels, without.pixels);
  fields().time_to_kill = cooldown_ready;
  rt.step_frame();
  EXPECT_EQ(region(vw - 130, 255, 70, 60).pixels, without.pixels);
}

TEST_F(Hud, ASpectatorSeesItsTwoKeys) {
  const int vw = s->width;
  rt.step_frame();
  const eng::Image playing = region(vw - 130, 200, 130, 115);
  rt.destroy(*rt.first(kinds::Player));
  rt.step_frame();
  EXPECT_NE(region(vw - 130, 200, 130, 115).pixels, playing.pixels);
}

TEST_F(Hud, InfectionNoticesShowForThreeSecondsNewestOnTop) {
  s->players_infected.add_row({eng::Value("Dummy1"), eng::Value(game::notice_col::start_frames)});
  rt.step_frame();
  EXPECT_GT(count(10, 34, 150, 14, 0, 128, 0), 5);
  s->players_infected.add_row({eng::Value("Dummy2"), eng::Value(game::notice_col::start_frames)});
  eng::run_frames(rt, 178);
  EXPECT_EQ(s->players_infected.num(game::notice_col::time_left, 0), 1);
  const int older = count(10, 48, 150, 14, 0, 128, 0);  // the older one below
  EXPECT_GT(older, 20);
  rt.step_frame();
  EXPECT_EQ(s->players_infected.num(game::notice_col::time_left, 0), 0);
  rt.step_frame();
  EXPECT_LT(count(10, 48, 150, 14, 0, 128, 0), older / 4);
  EXPECT_GT(count(10, 34, 150, 14, 0, 128, 0), 20);
  if (const char* out = std::getenv("AIRLOCK_HUD_PNG")) eng::save_png(frame(), out);
}

TEST_F(Hud, TheFourthKillWinsThePracticeAndLeadsToTheEndScreen) {
  s->games_won = 9;
  for (int n = 0; n < 3; ++n) kill_dummy();
  EXPECT_EQ(s->result, game::result_none);
  kill_dummy();
  EXPECT_EQ(s->result, game::result_imposters_won);
  EXPECT_EQ(s->rank, 1);
  eng::run_frames(rt, 6);  // black in five frames, then the room changes
  EXPECT_EQ(rt.room_name(), rm_end);
}

TEST_F(Hud, ThePausePanelsLeaveReachesTheMenu) {
  const double vw = s->width;
  open_pause();
  ASSERT_EQ(fields().enable_pause_menu, 1);
  tap(vw / 2, 220);
  rt.step_frame();
  EXPECT_EQ(rt.room_name(), game::rm_main);
  EXPECT_EQ(s->players.height(), 0);
}

TEST_F(Hud, ThePausePanelsCloseIconBringsTheButtonsBack) {
  const double vw = s->width;
  open_pause();
  ASSERT_EQ(fields().enable_button_2, 0);
  tap(vw / 2 + 160, 50);
  EXPECT_EQ(fields().enable_pause_menu, 0);
  EXPECT_EQ(fields().enable_button_2, 1);
  EXPECT_EQ(rt.room_name(), rm_map1);
}

}  // namespace
}  // namespace world::testing
