// Instance queries, ids, built-in variables by name, components and the
// geometry helpers.
#include <gmock/gmock.h>

#include "tests/runtime/fixture.h"

namespace eng::testing {
namespace {

using ::testing::ElementsAre;

enum Kinds { kPlayers = 40, kOther = 41, kDummy = 42, kWall = 43 };

struct QueryTest : RuntimeTest {
  void SetUp() override {
    rt.define_kind(kPlayers, "PlayersParent");
    rt.define_kind(kOther, "OtherPlayer", kPlayers);
    rt.define_kind(kDummy, "DummyPlayer", kPlayers);
    rt.define_kind(kWall, "Wall");
    start_room();
  }
};

TEST_F(QueryTest, NearestAndFurthestBreakTiesByCreationOrder) {
  // Four players on a circle of radius 10 around (50, 50), one further out.
  Instance& a = rt.create(kDummy, 60, 50);
  Instance& b = rt.create(kOther, 40, 50);
  Instance& c = rt.create(kOther, 50, 80);
  Instance& d = rt.create(kDummy, 50, 20);
  rt.create(kWall, 50, 50);  // not a player
  EXPECT_EQ(rt.nearest(50, 50, kPlayers), &a);
  EXPECT_EQ(rt.nearest(50, 50, kOther), &b);
  EXPECT_EQ(rt.furthest(50, 50, kPlayers), &c);  // c and d tie at 30
  EXPECT_EQ(rt.furthest(50, 50, kPlayers, &c), &d);
  EXPECT_EQ(rt.nearest(50, 50, kPlayers, &a), &b);
  rt.destroy(a);
  EXPECT_EQ(rt.nearest(50, 50, kPlayers), &b);
  EXPECT_EQ(rt.nearest(0, 0, 999), nullptr);
}

TEST_F(QueryTest, IterationIsInCreationOrderAcrossChildKinds) {
  std::vector<InstanceId> ids;
  for (KindId k : {kOther, kDummy, kOther, kDummy}) ids.push_back(rt.create(k, 0, 0).id);
  std::vector<InstanceId> seen;
  rt.each(kPlayers, [&](Instance& i) {
    seen.push_back(i.id);
    if (seen.size() == 1) rt.create(kOther, 0, 0);  // not visited by this walk
  });
  EXPECT_EQ(seen, ids);
  EXPECT_EQ(rt.count(kPlayers), 5);
  EXPECT_EQ(rt.count(kOther), 3);
  EXPECT_EQ(rt.nth(kPlayers, 1)->id, ids[1]);
  EXPECT_EQ(rt.nth(kPlayers, 9), nullptr);
  EXPECT_EQ(rt.first(kDummy)->id, ids[1]);
}

TEST_F(QueryTest, RandomInstanceGivesEachAChance) {
  for (int i = 0; i < 3; ++i) rt.create(kOther, i, 0);
  std::map<InstanceId, int> hits;
  for (int i = 0; i < 300; ++i) ++hits[rt.random_instance(kOther)->id];
  EXPECT_EQ(hits.size(), 3u);
  EXPECT_EQ(rt.random_instance(kDummy), nullptr);
}

TEST_F(QueryTest, DynamicIdsStayBelowTheSyncRangeAndAreNeverReusedWhileLive) {
  Instance& first = rt.create(kWall, 0, 0);
  EXPECT_GE(first.id, kFirstDynamicId);
  EXPECT_LT(first.id, kIdLimit);
  // Run the counter round once: every id stays in range and unique.
  std::set<InstanceId> live{first.id};
  for (InstanceId n = 0; n < kIdLimit - kFirstDynamicId + 5; ++n) {
    Instance& i = rt.create(kWall, 0, 0);
    ASSERT_LT(i.id, kIdLimit);
    ASSERT_GE(i.id, kFirstDynamicId);
    if (n % 100000 == 0) {
      ASSERT_TRUE(live.insert(i.id).second);  // kept alive through the wrap
    } else {
      rt.destroy(i);
    }
    if (n % 4096 == 0) rt.step_frame();  // lets the dead go
  }
  for (InstanceId id : live) EXPECT_TRUE(rt.exists(id));
}

TEST_F(QueryTest, UnknownKindsFromOutsideAreRefusedCleanly) {
  EXPECT_EQ(rt.try_create(777, 0, 0), nullptr);
  EXPECT_THROW(rt.create(777, 0, 0), std::invalid_argument);
  EXPECT_THROW(rt.define_kind(kWall, "Again"), std::invalid_argument);
  EXPECT_THROW(rt.define_kind(50, "Orphan", 49), std::invalid_argument);
  EXPECT_THROW(rt.define_kind(51, "Wall"), std::invalid_argument);
  EXPECT_EQ(rt.kind_by_name("OtherPlayer"), kOther);
}

TEST_F(QueryTest, BuiltinVariablesByName) {
  Instance& i = rt.create(kOther, 10, 20);
  EXPECT_TRUE(rt.builtin_set(i, "image_xscale", Value(-1)));
  EXPECT_TRUE(rt.builtin_set(i, "sprite_index", Value(kBox16)));
  EXPECT_TRUE(rt.builtin_set(i, "visible", Value(0)));
  EXPECT_FALSE(rt.builtin_set(i, "colour", Value(5)));  // not a built-in
  EXPECT_FALSE(rt.builtin_set(i, "id", Value(5)));      // read-only
  EXPECT_EQ(i.xscale, -1);
  EXPECT_EQ(i.sprite, kBox16);
  EXPECT_FALSE(i.visible);
  EXPECT_EQ(rt.builtin_get(i, "x"), Value(10));
  EXPECT_EQ(rt.builtin_get(i, "object_index"), Value(kOther));
  EXPECT_EQ(rt.builtin_get(i, "room"), Value(0));
  EXPECT_EQ(rt.builtin_get(i, "bbox_left"), Value(-6.0));  // flipped 16 px box at x 10
  EXPECT_FALSE(rt.builtin_get(i, "colour").has_value());
}

TEST_F(QueryTest, SpeedDirectionAndComponentsStayInStep) {
  Instance& i = rt.create(kOther, 0, 0);
  i.set_motion(90, 4);  // up the screen
  EXPECT_EQ(i.hspeed(), 0);
  EXPECT_EQ(i.vspeed(), -4);
  i.set_hspeed(3);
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
  EXPECT_DOUBLE_EQ(angle_difference(10, 350), 20);
  EXPECT_DOUBLE_EQ(angle_difference(350, 10), -20);
  EXPECT_DOUBLE_EQ(angle_difference(180, 0), 180);
  EXPECT_DOUBLE_EQ(wrap_angle(-90), 270);
  EXPECT_DOUBLE_EQ(wrap_angle(720), 0);
}

}  // namespace
}  // namespace eng::testing
