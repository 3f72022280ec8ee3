// Instance queries, ids, built-in variables by name, components and the
// geometry helpers.
#include <gmock/gmock.h>

#include "tests/runtime/fixture.h"

namespace eng::testing {
namespace {

using ::testing::ElementsAre;

// Puts a runtime's instance lookups, id allocation, named variable access, attached components and
// angle helpers to the test. The fixture registers two kinds under one parent plus an unrelated
// wall and opens a room before each test, so a test creates its instances in a known order and
// then asks about them. Creation order settles ties, walks and numbered lookups, so moving a
// create line changes the expected answers. The geometry test needs no runtime and stands outside
// the fixture.
enum Kinds { players_kind = 40, other_kind = 41, dummy_kind = 42, wall_kind = 43 };

struct QueryTest : RuntimeTest {
  void SetUp() override {
    // The parent comes first because define_kind throws when the parent number is not registered
    // yet.
    rt.define_kind(players_kind, "PlayersParent");
    rt.define_kind(other_kind, "OtherPlayer", players_kind);
    rt.define_kind(dummy_kind, "DummyPlayer", players_kind);
    rt.define_kind(wall_kind, "Wall");
    start_room();
  }
};

TEST_F(QueryTest, NearestAndFurthestBreakTiesByCreationOrder) {
  // Four players on a circle of radius 10 around (50, 50), one further out.
  Instance& a = rt.create(dummy_kind, 60, 50);
  Instance& b = rt.create(other_kind, 40, 50);
  Instance& c = rt.create(other_kind, 50, 80);
  Instance& d = rt.create(dummy_kind, 50, 20);
  rt.create(wall_kind, 50, 50);  // not a player
  // a and b both lie 10 away and a is older, so a wins. The wall at distance 0 is passed over
  // because it does not descend from players_kind.
  EXPECT_EQ(rt.nearest(50, 50, players_kind), &a);
  EXPECT_EQ(rt.nearest(50, 50, other_kind), &b);
  EXPECT_EQ(rt.furthest(50, 50, players_kind), &c);  // c and d tie at 30
  // The last argument leaves one instance out of the search, which hands the tie to the next
  // oldest.
  EXPECT_EQ(rt.furthest(50, 50, players_kind, &c), &d);
  EXPECT_EQ(rt.nearest(50, 50, players_kind, &a), &b);
  // Queries skip a destroyed instance at once, with no frame stepped in between.
  rt.destroy(a);
  EXPECT_EQ(rt.nearest(50, 50, players_kind), &b);
  EXPECT_EQ(rt.nearest(0, 0, 999), nullptr);
}

TEST_F(QueryTest, IterationIsInCreationOrderAcrossChildKinds) {
  std::vector<InstanceId> ids;
  for (KindId k : {other_kind, dummy_kind, other_kind, dummy_kind}) ids.push_back(rt.create(k, 0, 0).id);
  std::vector<InstanceId> seen;
  rt.each(players_kind, [&](Instance& i) {
    seen.push_back(i.id);
    // The size check limits this to one extra instance. It shows up in the counts below but not in
    // seen.
    if (seen.size() == 1) rt.create(other_kind, 0, 0);  // not visited by this walk
  });
  EXPECT_EQ(seen, ids);
  EXPECT_EQ(rt.count(players_kind), 5);
  EXPECT_EQ(rt.count(other_kind), 3);
  // nth counts from 0 over the parent and its child kinds together, so 1 is the first dummy.
  EXPECT_EQ(rt.nth(players_kind, 1)->id, ids[1]);
  EXPECT_EQ(rt.nth(players_kind, 9), nullptr);
  EXPECT_EQ(rt.first(dummy_kind)->id, ids[1]);
}

TEST_F(QueryTest, RandomInstanceGivesEachAChance) {
  for (int i = 0; i < 3; ++i) rt.create(other_kind, i, 0);
  std::map<InstanceId, int> hits;
  // With three candidates, 300 draws miss a given one with probability (2/3)^300, so the test is
  // not flaky in practice.
  for (int i = 0; i < 300; ++i) ++hits[rt.random_instance(other_kind)->id];
  EXPECT_EQ(hits.size(), 3u);
  EXPECT_EQ(rt.random_instance(dummy_kind), nullptr);
}

TEST_F(QueryTest, DynamicIdsStayBelowTheSyncRangeAndAreNeverReusedWhileLive) {
  Instance& first = rt.create(wall_kind, 0, 0);
  EXPECT_GE(first.id, first_dynamic_id);
  EXPECT_LT(first.id, id_limit);
  // Run the counter round once: every id stays in range and unique.
  std::set<InstanceId> live{first.id};
  // The loop makes five more instances than the range has numbers, so the counter has to wrap and
  // meet ids that are still held.
  for (InstanceId n = 0; n < id_limit - first_dynamic_id + 5; ++n) {
    Instance& i = rt.create(wall_kind, 0, 0);
    ASSERT_LT(i.id, id_limit);
    ASSERT_GE(i.id, first_dynamic_id);
    if (n % 100000 == 0) {
      // insert reports false when the id is already in the set, that is, when a kept instance
      // received the id of another kept one.
      ASSERT_TRUE(live.insert(i.id).second);  // kept alive through the wrap
    } else {
      rt.destroy(i);
    }
    if (n % 4096 == 0) rt.step_frame();  // lets the dead go
  }
  for (InstanceId id : live) EXPECT_TRUE(rt.exists(id));
}

TEST_F(QueryTest, UnknownKindsFromOutsideAreRefusedCleanly) {
  // For the same unknown number try_create returns null where create throws.
  EXPECT_EQ(rt.try_create(777, 0, 0), nullptr);
  EXPECT_THROW(rt.create(777, 0, 0), std::invalid_argument);
  EXPECT_THROW(rt.define_kind(wall_kind, "Again"), std::invalid_argument);
  EXPECT_THROW(rt.define_kind(50, "Orphan", 49), std::invalid_argument);
  // Names must be unique as well as numbers: 51 is free, but "Wall" is taken.
  EXPECT_THROW(rt.define_kind(51, "Wall"), std::invalid_argument);
  EXPECT_EQ(rt.kind_by_name("OtherPlayer"), other_kind);
}

TEST_F(QueryTest, BuiltinVariablesByName) {
  Instance& i = rt.create(other_kind, 10, 20);
  EXPECT_TRUE(rt.builtin_set(i, "image_xscale", Value(-1)));
  EXPECT_TRUE(rt.builtin_set(i, "sprite_index", Value(box16_sprite)));
  EXPECT_TRUE(rt.builtin_set(i, "visible", Value(0)));
  EXPECT_FALSE(rt.builtin_set(i, "colour", Value(5)));  // not a built-in
  EXPECT_FALSE(rt.builtin_set(i, "id", Value(5)));      // read-only
  EXPECT_EQ(i.xscale, -1);
  EXPECT_EQ(i.sprite, box16_sprite);
  EXPECT_FALSE(i.visible);
  EXPECT_EQ(rt.builtin_get(i, "x"), Value(10));
  EXPECT_EQ(rt.builtin_get(i, "object_index"), Value(other_kind));
  EXPECT_EQ(rt.builtin_get(i, "room"), Value(0));
  // The mirrored box reaches left from x, so its edge is 10 - 16 = -6.
  EXPECT_EQ(rt.builtin_get(i, "bbox_left"), Value(-6.0));  // flipped 16 px box at x 10
  EXPECT_FALSE(rt.builtin_get(i, "colour").has_value());
  // Numbers from outside that fit no field are clamped, not converted blindly.
  EXPECT_TRUE(rt.builtin_set(i, "sprite_index", Value(1e300)));
  // 1e300 is pinned to the largest 32-bit int.
  EXPECT_EQ(i.sprite, 2147483647);
  EXPECT_TRUE(rt.builtin_set(i, "image_blend", Value(std::nan(""))));
  EXPECT_EQ(i.blend, 0);
  EXPECT_TRUE(rt.builtin_set(i, "mask_index", Value(-1e20)));
  EXPECT_LT(i.mask, 0);
  // A real sprite goes back in first, so that the empty box below is due to the scale and not to
  // the clamped sprite number.
  rt.builtin_set(i, "sprite_index", Value(box16_sprite));
  EXPECT_TRUE(rt.builtin_set(i, "image_xscale", Value(1e300)));
  EXPECT_TRUE(rt.builtin_set(i, "image_index", Value(1e300)));
  rt.step_frame();  // a shape too large for any room collides with nothing
  EXPECT_TRUE(rt.bbox(i).empty());
}

TEST_F(QueryTest, SpeedDirectionAndComponentsStayInStep) {
  Instance& i = rt.create(other_kind, 0, 0);
  i.set_motion(90, 4);  // up the screen
  // The comparison is exact, so the rounding residue of a cosine at 90 degrees must not leak into
  // hspeed.
  EXPECT_EQ(i.hspeed(), 0);
  EXPECT_EQ(i.vspeed(), -4);
  i.set_hspeed(3);
  // Only the horizontal part changed: 3 across and 4 up give 5.
  EXPECT_DOUBLE_EQ(i.speed(), 5);
  EXPECT_NEAR(i.direction(), 53.130102, 1e-5);
  i.set_speed(0);
  EXPECT_NEAR(i.direction(), 53.130102, 1e-5);  // a stopped instance keeps its heading
  rt.step_frame();
  EXPECT_EQ(i.x, 0);
}

struct Counter {
  int n = 0;
};
struct Named {
  std::string name;
  explicit Named(std::string s) : name(std::move(s)) {}
};

TEST_F(QueryTest, ComponentsAttachOneOfEachType) {
  EXPECT_EQ(rt.find<Counter>(), nullptr);
  rt.emplace<Counter>().n = 3;
  rt.emplace<Named>("net");
  EXPECT_EQ(rt.get<Counter>().n, 3);
  EXPECT_EQ(rt.get<Named>().name, "net");
  rt.emplace<Counter>();  // replaces
  EXPECT_EQ(rt.get<Counter>().n, 0);
  // get throws for a type that was not attached, where find returns null.
  EXPECT_THROW(rt.get<std::string>(), std::logic_error);
}

TEST(Geometry, AnglesAreCounterClockwiseWithYDown) {
  struct Case {
    double x2, y2, dir;
  };
  for (const Case& c : {Case{10, 0, 0}, Case{0, -10, 90}, Case{-10, 0, 180}, Case{0, 10, 270}, Case{5, -5, 45}})
    EXPECT_NEAR(point_direction(0, 0, c.x2, c.y2), c.dir, 1e-9) << c.x2 << "," << c.y2;
  EXPECT_EQ(point_direction(3, 3, 3, 3), 0);
  EXPECT_NEAR(lengthdir_x(10, 90), 0, 1e-12);
  EXPECT_NEAR(lengthdir_y(10, 90), -10, 1e-12);
  EXPECT_DOUBLE_EQ(point_distance(0, 0, 3, 4), 5);
  // 10 - 350 = -340 is brought into the half turn either side of zero, giving 20. Exactly 180
  // stays positive.
  EXPECT_DOUBLE_EQ(angle_difference(10, 350), 20);
  EXPECT_DOUBLE_EQ(angle_difference(350, 10), -20);
  EXPECT_DOUBLE_EQ(angle_difference(180, 0), 180);
  EXPECT_DOUBLE_EQ(wrap_angle(-90), 270);
  EXPECT_DOUBLE_EQ(wrap_angle(720), 0);
}

}  // namespace
}  // namespace eng::testing
