// Views that follow an instance: borders, speed limits, room edges, and
// turning screen-layer positions into room positions.
#include <gmock/gmock.h>

#include "tests/runtime/fixture.h"

namespace eng::testing {
namespace {

constexpr KindId player_kind = 60;

struct ViewTest : RuntimeTest {
  Instance* player = nullptr;
  void SetUp() override {
    rt.define_kind(player_kind, "Player");
    start_room(2000, 1000);
    player = &rt.create(player_kind, 200, 150);
    rt.views_enabled = true;
    View& v = rt.view(0);
    v.visible = true;
    v.width = 400;
    v.height = 300;
    v.port_width = 800;
    v.port_height = 600;
    v.hborder = 100;
    v.vborder = 100;
    v.follow = player->id;
  }
};

TEST_F(ViewTest, FollowsOnlyOnceTheInstanceCrossesABorder) {
  struct Step {
    double px, py;      // player position
    double vx, vy;      // view position after the frame
  };
  const Step steps[] = {
      {200, 150, 0, 0},      // well inside
      {300, 200, 0, 0},      // exactly on the right and bottom borders
      {350, 220, 50, 20},    // 50 past the right border, 20 past the bottom
      {150, 120, 50, 20},    // back inside: the view stays
      {120, 100, 20, 0},     // past the left border; the top border stops at the room edge
  };
  for (const Step& s : steps) {
    player->x = s.px;
    player->y = s.py;
    rt.step_frame();
    EXPECT_EQ(rt.view(0).x, s.vx) << s.px;
    EXPECT_EQ(rt.view(0).y, s.vy) << s.py;
  }
}

TEST_F(ViewTest, SpeedLimitsHowFarTheViewMovesPerFrame) {
  rt.view(0).hspeed = 4;
  rt.view(0).vspeed = 0;  // 0 holds the view still on that axis
  player->x = 320;         // 20 past the right border
  player->y = 280;
  std::vector<double> xs;
  for (int i = 0; i < 6; ++i) {
    rt.step_frame();
    xs.push_back(rt.view(0).x);
  }
  EXPECT_THAT(xs, ::testing::ElementsAre(4, 8, 12, 16, 20, 20));
  EXPECT_EQ(rt.view(0).y, 0);
  rt.view(0).vspeed = -1;  // no limit
  rt.step_frame();
  EXPECT_EQ(rt.view(0).y, 80);
}

TEST_F(ViewTest, StaysInsideTheRoomAndStopsWhenTheInstanceIsGone) {
  player->x = 1990;
  player->y = 990;
  rt.step_frame();
  EXPECT_EQ(rt.view(0).x, 1600);
  EXPECT_EQ(rt.view(0).y, 700);
  rt.destroy(*player);
  rt.step_frame();
  EXPECT_EQ(rt.view(0).x, 1600);  // nothing to follow: the camera stays
}

TEST_F(ViewTest, ScreenLayerPositionsMapThroughTheViewUnderThem) {
  rt.set_surface_size(800, 600);
  rt.set_screen_layer_size(400, 300);  // half the surface
  rt.view(0).x = 100;
  rt.view(0).y = 50;
  rt.input().pointer_move(0, 200, 150);  // the surface's centre
  EXPECT_DOUBLE_EQ(rt.pointer_room_x(), 300);
  EXPECT_DOUBLE_EQ(rt.pointer_room_y(), 200);
  double sx, sy;
  rt.room_to_screen(0, 300, 200, sx, sy);  // and back
  EXPECT_DOUBLE_EQ(sx, 200);
  EXPECT_DOUBLE_EQ(sy, 150);
  // A second view in the top-left corner of the surface takes the points over it.
  View& mini = rt.view(1);
  mini.visible = true;
  mini.x = 1000;
  mini.y = 0;
  mini.width = 200;
  mini.height = 100;
  mini.port_width = 200;
  mini.port_height = 100;
  rt.input().pointer_move(0, 50, 25);  // surface (100, 50)
  EXPECT_DOUBLE_EQ(rt.pointer_room_x(), 1100);
  EXPECT_DOUBLE_EQ(rt.pointer_room_y(), 50);
  rt.views_enabled = false;
  EXPECT_DOUBLE_EQ(rt.pointer_room_x(), 100);
}

}  // namespace
}  // namespace eng::testing
