// Collision results: precise masks, box masks, empty masks, transformed
// sprites, lines, points, parents, the wall index and deactivation.
#include <gmock/gmock.h>

#include "tests/runtime/fixture.h"

namespace eng::testing {
namespace {

enum Kinds { mover_kind = 20, wall_parent_kind = 21, wall_kind = 22, corner_kind = 23, prop_kind = 24 };

struct CollisionTest : RuntimeTest {
  void SetUp() override {
    rt.define_kind(mover_kind, "Mover").sprite = box16_sprite;
    ObjectKind& wp = rt.define_kind(wall_parent_kind, "WallParent");
    wp.indexed = true;
    rt.define_kind(wall_kind, "Wall", wall_parent_kind).sprite = box32_sprite;
    rt.define_kind(corner_kind, "Corner", wall_parent_kind).sprite = diamond_sprite;
    rt.define_kind(prop_kind, "Prop").sprite = diamond_sprite;
    start_room(2048, 2048);
  }
};

// A 16x16 box against the precise diamond centred at (100, 100) whose tips
// reach 8 px out: the box's corner is what decides.
struct DiamondCase {
  double x, y;
  bool hit;
};

TEST_F(CollisionTest, BoxAgainstPreciseDiamondFollowsItsPixels) {
  Instance& d = rt.create(prop_kind, 100, 100);
  Instance& m = rt.create(mover_kind, 0, 0);
  const DiamondCase cases[] = {
      {80, 80, false},   // box ends at (95,95), in the diamond box's empty corner
      {81, 81, true},    // (96,96) is on the diamond's edge
      {76, 92, false},   // left tip is pixel x 92, box ends at 91
      {77, 92, true},    // box reaches pixel 92 at row 100
      {100, 108, true},  // top-left of the box on the bottom tip (100, 108)
      {101, 108, false}, // one to the right of the tip
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rt.place_meeting(m, c.x, c.y, prop_kind), c.hit) << c.x << "," << c.y;
    EXPECT_EQ(rt.instance_place(m, c.x, c.y, prop_kind) == &d, c.hit) << c.x << "," << c.y;
  }
}

TEST_F(CollisionTest, BoxesTouchOnlyWhenPixelsOverlap) {
  rt.create(wall_kind, 32, 0);  // covers x 32..63
  Instance& m = rt.create(mover_kind, 0, 0);
  EXPECT_FALSE(rt.place_meeting(m, 16, 0, wall_kind));    // 16..31 only touches the edge
  EXPECT_TRUE(rt.place_meeting(m, 16.6, 0, wall_kind));   // centre of pixel 32 now inside
  EXPECT_FALSE(rt.place_meeting(m, 0, 32, wall_kind));
  EXPECT_TRUE(rt.place_meeting(m, 20, 20, wall_parent_kind));  // parents find children
}

TEST_F(CollisionTest, EmptyMaskAndNoSpriteNeverCollide) {
  rt.create(wall_kind, 0, 0);
  Instance& ghost = rt.create(mover_kind, 0, 0);
  ghost.mask = no_mask_sprite;
  EXPECT_FALSE(rt.place_meeting(ghost, 0, 0, wall_kind));
  ghost.mask = -1;
  ghost.sprite = -1;
  EXPECT_FALSE(rt.place_meeting(ghost, 0, 0, wall_kind));
  ghost.sprite = box16_sprite;
  EXPECT_TRUE(rt.place_meeting(ghost, 0, 0, wall_kind));
  // And the other way round: a wall without a mask is not found.
  Instance& w = *rt.first(wall_kind);
  w.mask = no_mask_sprite;
  rt.reindex(w);
  EXPECT_FALSE(rt.place_meeting(ghost, 0, 0, wall_kind));
}

TEST_F(CollisionTest, ScaleAndRotationMoveTheMask) {
  Instance& w = rt.create(wall_kind, 100, 100);  // origin top-left, 32x32
  Instance& m = rt.create(mover_kind, 0, 0);
  EXPECT_FALSE(rt.place_meeting(m, 70, 100, wall_kind));
  w.xscale = -1;  // now covers 68..99
  rt.reindex(w);
  EXPECT_TRUE(rt.place_meeting(m, 70, 100, wall_kind));
  w.xscale = 1;
  w.angle = 90;   // counter-clockwise: the box now spans y 68..99
  rt.reindex(w);
  EXPECT_TRUE(rt.place_meeting(m, 100, 70, wall_kind));
  EXPECT_FALSE(rt.place_meeting(m, 100, 110, wall_kind));
  const Rect b = rt.bbox(w);
  EXPECT_NEAR(b.left, 100, 1e-9);
  EXPECT_NEAR(b.top, 68, 1e-9);
  EXPECT_NEAR(b.bottom, 100, 1e-9);
}

TEST_F(CollisionTest, PreciseMaskFollowsTheCurrentFrame) {
  ObjectKind& k = rt.define_kind(30, "Halves");
  k.sprite = two_frame_sprite;
  Instance& h = rt.create(30, 0, 0);
  h.anim_speed = 0;
  // frame 0: left half (x 0..3); frame 1: right half (x 4..7)
  EXPECT_NE(rt.collision_point(1, 1, 30), nullptr);
  EXPECT_EQ(rt.collision_point(6, 1, 30), nullptr);
  EXPECT_NE(rt.collision_point(6, 1, 30, false), nullptr);  // box test ignores the pixels
  h.frame = 1.7;
  EXPECT_EQ(rt.collision_point(1, 1, 30), nullptr);
  EXPECT_NE(rt.collision_point(6, 1, 30), nullptr);
}

TEST_F(CollisionTest, LineAgainstPreciseMask) {
  rt.create(prop_kind, 100, 100);  // diamond, tips at 92..108
  struct Case {
    double x1, y1, x2, y2;
    bool precise, hit;
  };
  const Case cases[] = {
      {0, 100, 200, 100, true, true},     // straight through the middle
      {0, 0, 200, 200, true, true},       // diagonal through the centre
      {0, 91, 200, 91, true, false},      // above the top tip row... row 91 is outside
      {80, 80, 95, 95, true, false},      // stops short in the empty corner of the box
      {80, 80, 95, 95, false, true},      // but that corner is inside the bounding box
      {92, 0, 92, 200, true, true},       // vertical through the left tip
      {100, 100, 100, 100, true, true},   // a point-long line on the centre
      {150, 150, 300, 300, true, false},  // nowhere near
  };
  for (const auto& c : cases)
    EXPECT_EQ(rt.collision_line(c.x1, c.y1, c.x2, c.y2, prop_kind, c.precise) != nullptr, c.hit)
        << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2 << " precise " << c.precise;
}

TEST_F(CollisionTest, GiantScaledShapesStillAnswerPromptly) {
  // Values from files or the network can scale a precise sprite to any
  // size; the pixel walks are bounded, and absurd sizes collide with nothing.
  Instance& a = rt.create(prop_kind, 0, 0);
  Instance& b = rt.create(prop_kind, 1000, 1000);
  a.xscale = a.yscale = b.xscale = b.yscale = 5000;
  EXPECT_TRUE(rt.instances_overlap(a, b));
  EXPECT_NE(rt.collision_line(-30000, 0, 30000, 0, prop_kind, true, &b), nullptr);
  a.xscale = 1e12;
  EXPECT_FALSE(rt.instances_overlap(a, b));
}

TEST_F(CollisionTest, LineReportsTheEarliestCreatedAndSkipsTheExcepted) {
  Instance& far = rt.create(wall_kind, 300, 0);
  Instance& near = rt.create(wall_kind, 100, 0);
  EXPECT_EQ(rt.collision_line(0, 10, 400, 10, wall_kind), &far);  // creation order, not distance
  EXPECT_EQ(rt.collision_line(0, 10, 400, 10, wall_kind, true, &far), &near);
  EXPECT_EQ(rt.collision_rectangle(90, 0, 140, 5, wall_kind), &near);
}

TEST_F(CollisionTest, IndexedWallsAreFoundAfterTheyMove) {
  Instance& w = rt.create(wall_kind, 1000, 1000);
  Instance& m = rt.create(mover_kind, 0, 0);
  EXPECT_TRUE(rt.place_meeting(m, 1000, 1000, wall_kind));
  w.x = 10;
  w.y = 0;
  rt.reindex(w);
  EXPECT_TRUE(rt.place_meeting(m, 0, 0, wall_kind));
  EXPECT_FALSE(rt.place_meeting(m, 1000, 1000, wall_kind));
  // Without reindex the move is picked up at the start of the next frame.
  w.x = 500;
  rt.step_frame();
  EXPECT_TRUE(rt.place_meeting(m, 500, 0, wall_kind));
  // Outside the room the edge cells still hold it.
  w.x = -5000;
  rt.reindex(w);
  EXPECT_TRUE(rt.place_meeting(m, -5000, 0, wall_kind));
}

TEST_F(CollisionTest, ManyWallsAnswerLikeAFewDo) {
  // A grid of 2000 wall pieces with one gap: every probe must agree with
  // a brute-force check over all of them.
  for (int i = 0; i < 2000; ++i) {
    if (i == 777) continue;
    rt.create(wall_kind, (i % 50) * 40.0, (i / 50) * 40.0);
  }
  Instance& m = rt.create(mover_kind, 0, 0);
  for (double y = -8; y < 1700; y += 53)
    for (double x = -8; x < 2000; x += 59) {
      m.x = x;
      m.y = y;
      bool brute = false;
      for (Instance* w : rt.instances(wall_kind)) brute = brute || rt.instances_overlap(m, *w);
      ASSERT_EQ(rt.place_meeting(m, x, y, wall_kind), brute) << x << "," << y;
    }
}

TEST_F(CollisionTest, CollisionEventsSeeEveryTouchedInstanceOnce) {
  std::vector<InstanceId> touched;
  rt.kind_mut(mover_kind)->on_collision(wall_parent_kind, [&](Runtime& r, Instance&) { touched.push_back(r.other()->id); });
  Instance& a = rt.create(wall_kind, 0, 0);
  Instance& b = rt.create(corner_kind, 20, 8);
  rt.create(wall_kind, 200, 200);
  rt.create(mover_kind, 10, 0);
  rt.step_frame();
  EXPECT_THAT(touched, ::testing::ElementsAre(a.id, b.id));
}

TEST_F(CollisionTest, DeactivatedInstancesAreInvisibleUntilReactivatedByRegion) {
  Instance& inside = rt.create(wall_kind, 100, 100);
  Instance& outside = rt.create(wall_kind, 1500, 1500);
  Instance& prop = rt.create(prop_kind, 120, 120);
  Instance& m = rt.create(mover_kind, 0, 0);
  rt.deactivate_kind(wall_parent_kind);
  rt.deactivate_kind(prop_kind);
  EXPECT_FALSE(rt.place_meeting(m, 100, 100, wall_kind));
  EXPECT_EQ(rt.count(wall_kind), 0);
  EXPECT_FALSE(rt.exists(inside.id));
  rt.activate_region(0, 0, 320, 240);
  EXPECT_TRUE(inside.active());
  EXPECT_TRUE(prop.active());
  EXPECT_FALSE(outside.active());
  EXPECT_TRUE(rt.place_meeting(m, 100, 100, wall_kind));
  EXPECT_TRUE(m.active());
}

}  // namespace
}  // namespace eng::testing
