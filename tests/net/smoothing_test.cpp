// The update and smoothing steps against hand-worked numbers: one step of
// each method from a fixed record, the jump rule, and the catch-up speed.
#include <gtest/gtest.h>

#include "net/smoothing.h"

namespace {

constexpr double tick_us = 20000;  // 20 ms

// Shown at the origin, a target 10 px to the right, the tick started at 0
// and ending at 20 ms.
net::Smoothing fresh_record(double speed = 0, double direction = 0) {
  net::Smoothing s;
  s.target = {10, 0, speed, direction};
  net::XServer_updatecoords(s, 0, tick_us);
  return s;
}

struct MethodCase {
  const char* what;
  int method;
  int64_t now_us;
  double speed;
  double want_x;
};

TEST(SmoothingMethods, OneStepEach) {
  // t = 0.5 at 10 ms; #smoothSpeed = 10 px / 20 ms = 0.5 px per ms.
  const MethodCase cases[] = {
      {"linear at half the tick", net::smooth_linear, 10000, 0, 5},
      {"linear past the tick", net::smooth_linear, 30000, 0, 10},
      {"near blend inside 2..64 px", net::smooth_near_blend, 10000, 0, 3.5},
      {"snap", net::smooth_snap, 10000, 0, 10},
      {"trail at half the tick", net::smooth_trail, 10000, 0, 3.5},
      {"frozen", net::smooth_frozen, 10000, 0, 0},
      {"adaptive, fast record: a blend toward the target", net::smooth_adaptive, 10000, 0, 3.5},
      {"adaptive holds between 1 and 1.5", net::smooth_adaptive, 25000, 0, 0},
      {"extrapolate inside the tick", net::smooth_extrapolate, 10000, 0, 4},
      // t = 1.5: 0.8 x (10 + 0.5 px/ms x 20 ms) = 16.
      {"extrapolate past the tick", net::smooth_extrapolate, 30000, 0, 16},
      // t = 0.5: E = 5, Q = 5 x 0.85 + 10 x 0.15 = 5.75, U = 3.7375, S = 2.2425.
      {"predict at half the tick", net::smooth_predict, 10000, 0, 2.2425},
      {"half linear", net::smooth_half_linear, 10000, 0, 2.5},
      {"dead reckoning at speed 0", net::smooth_dead_reckoning, 10000, 0, 4},
      {"no method: only the jump moves it", 11, 10000, 0, 0},
  };
  for (const auto& c : cases) {
    net::Smoothing s = fresh_record(c.speed);
    net::XServer_updateposition(s, c.method, c.now_us, tick_us);
    EXPECT_NEAR(s.shown.x, c.want_x, 1e-9) << c.what;
    EXPECT_EQ(s.delay, 1) << c.what;
    EXPECT_EQ(s.shown.speed, 0) << c.what;
  }
}

TEST(SmoothingMethods, DeadReckoningCoversFortyPercentAFrameAtRest) {
  net::Smoothing s = fresh_record();
  const double want[] = {4, 6.4, 7.84, 8.704};
  for (double w : want) {
    net::XServer_updateposition(s, net::smooth_dead_reckoning, 0, tick_us);
    EXPECT_NEAR(s.shown.x, w, 1e-9);
  }
}

TEST(SmoothingMethods, DeadReckoningLeadsByTheFramesSinceTheTarget) {
  // Speed 2 to the right, two frames after the target: 0.4 x (10 + 2 x 2).
  net::Smoothing s = fresh_record(2, 0);
  s.delay = 2;
  net::XServer_updateposition(s, net::smooth_dead_reckoning, 0, tick_us);
  EXPECT_NEAR(s.shown.x, 5.6, 1e-9);
  EXPECT_NEAR(s.shown.y, 0, 1e-9);
}

TEST(SmoothingMethods, ChaseAtRestStepsByTheLastSpeed) {
  net::Smoothing s;
  s.target = {0, 0, 3, 0};  // moving: last speed becomes 3
  net::XServer_updatecoords(s, 0, tick_us);
  s.target = {0, 30, 0, 0};  // stopped 30 px below
  net::XServer_updatecoords(s, 0, tick_us);
  net::XServer_updateposition(s, net::smooth_chase, 0, tick_us);
  EXPECT_NEAR(s.shown.x, 0, 1e-9);
  EXPECT_NEAR(s.shown.y, 3, 1e-9);
}

struct JumpCase {
  double target_x;
  bool jumps;
};

TEST(SmoothingUpdate, OnlyMoreThanAHundredPixelsShowsAtOnce) {
  for (const auto& c : {JumpCase{150, true}, JumpCase{100, false}, JumpCase{100.01, true}}) {
    net::Smoothing s;
    s.target = {c.target_x, 0, 0, 0};
    net::XServer_updatecoords(s, 0, tick_us);
    EXPECT_EQ(s.shown.x == c.target_x, c.jumps) << c.target_x;
  }
}

TEST(SmoothingUpdate, TickAndSharpTurn) {
  net::Smoothing s;
  s.target = {0, 0, 0, 350};
  net::XServer_updatecoords(s, 5'000'000, tick_us);
  EXPECT_EQ(s.tickstart, 5000);
  EXPECT_EQ(s.tickend, 5020);
  // A plain difference: 0 to 350 is a sharp turn although it is 10 degrees.
  EXPECT_TRUE(s.sharp_turn);
  s.target.direction = 10;
  net::XServer_updatecoords(s, 5'000'000, tick_us);
  EXPECT_TRUE(s.sharp_turn);
  s.target.direction = 90;
  net::XServer_updatecoords(s, 5'000'000, tick_us);
  EXPECT_FALSE(s.sharp_turn);
}

TEST(SmoothingUpdate, StartValuesOfASyncRecord) {
  net::Smoothing s;
  s.start_at({300, 200, 1.5, 45});
  EXPECT_EQ(s.shown, (wire::Pos4D{300, 200, 1.5, 45}));
  EXPECT_EQ(s.last_xto, 300);
  EXPECT_EQ(s.last_y, 200);
  EXPECT_EQ(s.last_speed, 1.5);
  EXPECT_EQ(s.last_direction, 45);
  EXPECT_EQ(s.tickend, 0);
}

}  // namespace
