// Movement: the pointer and the joystick, the camera's speeds, spectating,
// the sliding table, pushing back and out, and the doors.
#include <cmath>

#include "tests/round/round_fixture.h"

namespace world::testing {
namespace {

class Movement : public RoundTest {
 protected:
  // A spectator's room: no own player, four remote players in a row.
  void spectating() {
    start(rm_map1, false);
    for (double x : {100.0, 200.0, 300.0, 400.0}) others.push_back(&rt.create(kinds::OtherPlayer, x, 100));
  }
  eng::InstanceId followed() { return rt.view(0).follow; }
  std::vector<eng::Instance*> others;
};

// The fixture's player is a 20 x 20 box centred on its position; wall
// pieces are 40 x 40 boxes from their position.
constexpr double px = 500, py = 500;

struct SlideCase {
  bool corner;
  double piece_x, piece_y;
  double direction;
  double dx, dy;  // where one call leaves the player at speed 4
};
const SlideCase slide_cases[] = {
    {true, 450, 510, 135, -1, -1},  {true, 450, 510, 225, +1, +1},  {true, 510, 450, 45, -1, -1},
    {true, 510, 450, 315, +1, +1},  {true, 450, 450, 135, +1, -1},  {true, 450, 450, 225, -1, +1},
    {true, 510, 510, 45, +1, -1},   {true, 510, 510, 315, -1, +1},  {false, 480, 510, 225, -2, 0},
    {false, 480, 510, 315, +2, 0},  {false, 480, 450, 135, -2, 0},  {false, 480, 450, 45, +2, 0},
    {false, 450, 480, 135, 0, -2},  {false, 450, 480, 225, 0, +2},  {false, 510, 480, 45, 0, -2},
    {false, 510, 480, 315, 0, +2},
};

TEST_F(Movement, EachRowOfTheSlidingTableForBothFamilies) {
  start(rm_map1, true, px, py);
  eng::Instance& p = *player();
  struct Family {
    int straight, corner;
    void (*slide)(eng::Runtime&, eng::Instance&);
    int other_straight, other_corner;
  };
  const Family families[] = {{kinds::Wall, kinds::WallCorner, object_collision, kinds::Light, kinds::LightCorner},
                             {kinds::Light, kinds::LightCorner, wall_collisions, kinds::Wall, kinds::WallCorner}};
  for (const Family& f : families) {
    for (const SlideCase& c : slide_cases) {
      SCOPED_TRACE(::testing::Message() << f.straight << " " << c.corner << " " << c.piece_x << "," << c.piece_y
                                        << " at " << c.direction);
      eng::Instance& piece = rt.create(c.corner ? f.corner : f.straight, c.piece_x, c.piece_y);
      p.x = px;
      p.y = py;
      p.set_motion(c.direction, 4);
      f.slide(rt, p);
      EXPECT_DOUBLE_EQ(p.x - px, c.dx);
      EXPECT_DOUBLE_EQ(p.y - py, c.dy);
      rt.destroy(piece);
      // The other family's rule never slides on this one's pieces.
      eng::Instance& foreign = rt.create(c.corner ? f.other_corner : f.other_straight, c.piece_x, c.piece_y);
      p.x = px;
      p.y = py;
      f.slide(rt, p);
      EXPECT_EQ(p.x, px);
      EXPECT_EQ(p.y, py);
      rt.destroy(foreign);
    }
  }
}

TEST_F(Movement, ExactRightAnglesNeverSlide) {
  start(rm_map1, true, px, py);
  eng::Instance& p = *player();
  const double sides[][2] = {{480, 510}, {480, 450}, {450, 480}, {510, 480}};
  for (const auto& side : sides) {
    eng::Instance& piece = rt.create(kinds::Wall, side[0], side[1]);
    for (double d : {0.0, 90.0, 180.0, 270.0}) {
      p.x = px;
      p.y = py;
      p.set_motion(d, 4);
      object_collision(rt, p);
      EXPECT_EQ(p.x, px) << side[0] << "," << side[1] << " at " << d;
      EXPECT_EQ(p.y, py) << side[0] << "," << side[1] << " at " << d;
    }
    rt.destroy(piece);
  }
  p.set_motion(315, 0);  // standing still: nothing to slide
  rt.create(kinds::Wall, 480, 510);
  object_collision(rt, p);
  EXPECT_EQ(p.x, px);
}

TEST_F(Movement, ASlidingSlantSliderNeverEndsAFrameInTheWall) {
  start(rm_map1, true, 200, 489);
  eng::Instance& floor_wall = rt.create(kinds::Light, 0, 500);
  floor_wall.xscale = 40;  // a long wall below, 1600 px
  fields().enable_joystick = 0;  // the motion stays as set
  eng::Instance& p = *player();
  p.set_motion(315, 4);  // down-right, into the wall
  double last_x = p.x;
  for (int i = 0; i < 60; ++i) {
    rt.step_frame();
    EXPECT_FALSE(rt.place_meeting(p, p.x, p.y, kinds::LightParent)) << "frame " << i;
    EXPECT_GE(p.x - last_x, 2) << "frame " << i;
    last_x = p.x;
  }
  EXPECT_LE(p.y, 490);
  p.set_motion(270, 4);  // straight down: it stops
  const double x = p.x;
  for (int i = 0; i < 5; ++i) rt.step_frame();
  EXPECT_EQ(p.x, x);
  EXPECT_FALSE(rt.place_meeting(p, p.x, p.y, kinds::LightParent));
}

TEST_F(Movement, PushBackMovesAgainstTheMotionToTheFirstFreePlace) {
  start(rm_map1, true, px, py);
  eng::Instance& p = *player();
  rt.create(kinds::Storage, 505, 480);  // overlaps the player's right side by 5 px
  p.set_motion(0, 4);
  EXPECT_TRUE(push_back(rt, p));
  EXPECT_EQ(p.x, 495);
  EXPECT_EQ(p.y, py);
}

TEST_F(Movement, ABoxedInPlayerGoesBackToWhereTheFrameBegan) {
  start(rm_map1, true, 300, 300);
  eng::Instance& p = *player();
  rt.step_frame();  // the frame's start is (300, 300)
  p.x = 500;
  p.y = 500;
  eng::Instance& big = rt.create(kinds::Wall, 400, 400);
  big.xscale = 6;  // 240 x 240 round the player
  big.yscale = 6;
  EXPECT_FALSE(push_out(rt, p, 0));
  EXPECT_EQ(p.x, 300);
  EXPECT_EQ(p.y, 300);
}

TEST_F(Movement, AClosingDoorPushesAStandingPlayerOutAlongThePassage) {
  start(rm_map1, true, 505, 500);
  eng::Instance& p = *player();
  fields().enable_joystick = 0;
  eng::Instance& door = rt.create(kinds::Doors, 500, 500);  // centred box 40 x 40, still closing
  door.anim_speed = 0;
  door.frame = 1;
  rt.step_frame();
  EXPECT_EQ(p.x, 530);  // right of the door's centre: out to the right
  EXPECT_EQ(p.y, 500);

  p.x = 495;
  rt.step_frame();
  EXPECT_EQ(p.x, 470);  // left of it: out to the left

  rt.destroy(door);
  eng::Instance& across = rt.create(kinds::Doors2, 500, 500);
  across.anim_speed = 0;
  across.frame = 2;
  p.x = 500;
  p.y = 503;
  rt.step_frame();
  EXPECT_EQ(p.x, 500);  // one response: up or down the passage only
  EXPECT_EQ(p.y, 530);
  p.y = 497;
  rt.step_frame();
  EXPECT_EQ(p.x, 500);
  EXPECT_EQ(p.y, 470);
}

TEST_F(Movement, AClosedDoorPushesBack) {
  start(rm_map1, true, 470, 500);
  eng::Instance& p = *player();
  fields().enable_joystick = 0;
  eng::Instance& door = rt.create(kinds::Doors, 500, 500);
  door.anim_speed = 0;
  door.frame = 3;  // the last: fully closed
  p.set_motion(0, 4);
  rt.step_frame();
  EXPECT_EQ(p.x, 470);  // walked 4 in, pushed 4 back out
}

TEST_F(Movement, APhoneTouchMovesOnlyOnceTheFingerLeavesTheCentre) {
  rt.platform().os = eng::OsType::android;
  start(rm_map1, true, px, py);
  eng::Instance& p = *player();
  eng::Input& in = rt.input();
  in.pointer_down(0, 100, 100);
  rt.step_frame();
  EXPECT_EQ(p.speed(), 0);  // the first frame sets the centre
  EXPECT_EQ(fields().joystick_x_position, 100);
  rt.step_frame();
  EXPECT_EQ(p.speed(), 0);  // a still touch
  EXPECT_EQ(p.x, px);
  in.pointer_move(0, 110, 100);
  rt.step_frame();
  EXPECT_EQ(p.speed(), 4);
  EXPECT_EQ(p.direction(), 0);
  EXPECT_EQ(p.xscale, 1);
  EXPECT_EQ(p.anim_speed, 0.3);
  in.pointer_move(0, -300, 100);  // far away: the same speed
  rt.step_frame();
  EXPECT_EQ(p.speed(), 4);
  EXPECT_EQ(p.direction(), 180);
  EXPECT_EQ(p.xscale, -1);
  in.pointer_move(0, 100, 100);  // back on the centre: keeps going
  rt.step_frame();
  EXPECT_EQ(p.speed(), 4);
  in.pointer_up(0, 100, 100);
  rt.step_frame();
  EXPECT_EQ(p.speed(), 0);
  EXPECT_EQ(p.frame, 0);
  EXPECT_EQ(p.anim_speed, 0);
}

TEST_F(Movement, AtThirtyFramesASecondAStepIsOneAndAHalfTimesLonger) {
  rt.platform().os = eng::OsType::android;
  start(rm_map1, true, px, py);
  rt.platform().measured_fps = 30;
  rt.input().pointer_down(0, 100, 100);
  rt.step_frame();
  rt.input().pointer_move(0, 100, 50);
  rt.step_frame();
  EXPECT_EQ(player()->speed(), 6);
  EXPECT_EQ(player()->direction(), 90);
}

TEST_F(Movement, OnDesktopThePlayerWalksTowardsTheHeldMouse) {
  start(rm_map1, true, px, py);
  rt.view(0).follow = eng::no_instance;
  eng::Instance& p = *player();
  rt.input().pointer_move(0, 10, 10);
  rt.step_frame();
  EXPECT_EQ(p.speed(), 0);  // not held
  rt.input().pointer_down(0, 10, 10);
  const double x0 = p.x, y0 = p.y;
  rt.step_frame();
  EXPECT_EQ(p.speed(), 4);
  EXPECT_NEAR(p.direction(), eng::point_direction(x0, y0, rt.pointer_room_x(0), rt.pointer_room_y(0)), 1e-9);
  EXPECT_EQ(p.frame >= 1, true);  // the walk cycle skips the standing frame
}

TEST_F(Movement, WithTheJoystickOffThePlayerKeepsItsMotion) {
  start(rm_map1, true, px, py);
  fields().enable_joystick = 0;
  player()->set_motion(45, 3);
  rt.input().pointer_down(0, 10, 10);
  rt.step_frame();
  EXPECT_EQ(player()->speed(), 3);
  EXPECT_EQ(player()->direction(), 45);
}

TEST_F(Movement, NoMovementWhileAFadeExists) {
  start(rm_map1, true, px, py);
  rt.create(kinds::Fade, 0, 0);
  rt.input().pointer_down(0, 10, 10);
  rt.step_frame();
  EXPECT_EQ(player()->speed(), 0);
}

TEST_F(Movement, CameraFollowSpeedsByDistance) {
  start(rm_map1, true, px, py);
  eng::View& v = rt.view(0);
  v.follow = eng::no_instance;  // the view stands still for the measurement
  struct Row {
    double distance;
    double speed;
  };
  const Row rows[] = {{0, 3}, {15, 3}, {20, 3}, {21, 4}, {100, 4}, {101, -1}, {400, -1}};
  for (const Row& r : rows) {
    v.x = 0;
    v.y = 0;
    player()->x = v.width / 2.0 + r.distance;
    player()->y = v.height / 2.0;
    rt.step_frame();
    EXPECT_EQ(v.hspeed, r.speed) << r.distance;
    EXPECT_EQ(v.vspeed, r.speed) << r.distance;
  }
}

TEST_F(Movement, SpectatingFollowsSomebodyAndCyclesWithActAndUse) {
  spectating();
  rt.step_frame();
  ASSERT_NE(rt.find(followed()), nullptr);
  rt.view(0).follow = others[2]->id;
  release(round_key::act);
  EXPECT_EQ(followed(), others[3]->id);
  release(round_key::act);
  EXPECT_EQ(followed(), others[0]->id);  // wraps to the first
  release(round_key::use);
  EXPECT_EQ(followed(), others[3]->id);  // and back to the last
  release(round_key::use);
  EXPECT_EQ(followed(), others[2]->id);
}

TEST_F(Movement, SpectatingPlayersParkedOutsideTheRoomAreSkipped) {
  spectating();
  for (int i : {1, 2}) {
    others[static_cast<size_t>(i)]->x = parked_x;
    others[static_cast<size_t>(i)]->y = parked_y;
    others[static_cast<size_t>(i)]->visible = false;
  }
  rt.view(0).follow = others[0]->id;
  release(round_key::act);
  EXPECT_EQ(followed(), others[3]->id);
  for (int i = 0; i < 50; ++i) {
    rt.view(0).follow = eng::no_instance;
    rt.step_frame();
    EXPECT_TRUE(followed() == others[0]->id || followed() == others[3]->id);
  }
}

TEST_F(Movement, SpectatingWithNobodyToWatchTheCameraStays) {
  spectating();
  for (eng::Instance* o : others) rt.destroy(*o);
  eng::View& v = rt.view(0);
  v.x = 40;
  v.y = 60;
  rt.step_frame();
  EXPECT_EQ(followed(), eng::no_instance);
  EXPECT_EQ(v.x, 40);
  EXPECT_EQ(v.y, 60);
}

TEST_F(Movement, SpectatorCameraSpeedsHaveNoFrameRateCorrection) {
  spectating();
  rt.platform().measured_fps = 30;
  eng::View& v = rt.view(0);
  others[0]->x = others[0]->y = 1000;  // well inside the room, so the view is never held at an edge
  rt.view(0).follow = others[0]->id;
  rt.step_frame();
  // The view ran to catch up; what counts is the speed spectate set.
  v.x = others[0]->x - v.width / 2.0 - 50;
  v.y = others[0]->y - v.height / 2.0;
  rt.step_frame();
  EXPECT_EQ(v.hspeed, 4);
  v.x = others[0]->x - v.width / 2.0 - 10;
  v.y = others[0]->y - v.height / 2.0;
  rt.step_frame();
  EXPECT_EQ(v.hspeed, 3);
  v.x = others[0]->x - v.width / 2.0 - 300;
  v.y = others[0]->y - v.height / 2.0;
  rt.step_frame();
  EXPECT_EQ(v.hspeed, -1);
}

}  // namespace
}  // namespace world::testing

namespace world::testing {
namespace {

TEST_F(Movement, FootstepsPlayWhileThePlayerIsSteeredAndStopAfter) {
  std::vector<std::string> calls;
  RoundMedia& m = round_media(rt);
  m.play_sound = [&](std::string_view name, int priority, bool loop, double gain) {
    calls.push_back("play " + std::string(name) + " " + std::to_string(priority) + " " + std::to_string(loop) +
                    " " + std::to_string(gain));
  };
  m.stop_sound = [&](std::string_view name) { calls.push_back("stop " + std::string(name)); };
  s->sound = 0.5;
  rt.platform().os = eng::OsType::ios;
  start(rm_map1, true, px, py);
  rt.input().pointer_down(0, 100, 100);
  rt.step_frame();
  rt.input().pointer_move(0, 120, 100);
  rt.step_frame();
  rt.input().pointer_up(0, 120, 100);
  rt.step_frame();
  // On a phone the steps start as the finger goes down, once.
  EXPECT_EQ(calls, (std::vector<std::string>{"play snd_footsteps 8 0 0.500000", "stop snd_footsteps"}));
  calls.clear();
  fields().enable_joystick = 0;
  rt.step_frame();
  EXPECT_EQ(calls, std::vector<std::string>{"stop snd_footsteps"});
}

}  // namespace
}  // namespace world::testing
