// Several runtimes in one process: each keeps its own instances, ids,
// rooms, input, clock, random numbers and components.
#include <gmock/gmock.h>

#include "tests/runtime/fixture.h"

namespace eng::testing {
namespace {

constexpr KindId counter = 90;

struct Client {
  Runtime rt;
  int steps = 0;
  Client() {
    rt.define_kind(counter, "Counter").on(EventType::step, [this](Runtime& r, Instance& i) {
      ++steps;
      if (r.input().key_held(key::space)) i.x += 1;
    });
    RoomData room;
    room.name = "rm_shared_name";
    room.placements.push_back({counter, 100001, 0, 0, {}});
    rt.add_room(room);
    rt.start();
  }
};

struct Tag {
  int value;
};

TEST(Isolation, TwoRuntimesSteppedSideBySideDoNotSeeEachOther) {
  Client a, b;
  a.rt.emplace<Tag>(Tag{1});
  b.rt.emplace<Tag>(Tag{2});
  a.rt.input().key_down(key::space);
  a.rt.create(counter, 0, 0);
  step_together({&a.rt, &b.rt}, 10);

  EXPECT_EQ(a.steps, 20);  // two instances, ten frames
  EXPECT_EQ(b.steps, 10);
  EXPECT_EQ(a.rt.find(100001)->x, 10);
  EXPECT_EQ(b.rt.find(100001)->x, 0);  // b's input was never touched
  EXPECT_EQ(a.rt.count(counter), 2);
  EXPECT_EQ(b.rt.count(counter), 1);
  EXPECT_EQ(a.rt.get<Tag>().value, 1);
  EXPECT_EQ(b.rt.get<Tag>().value, 2);
  // The same placed id names an instance in each, as on two clients.
  EXPECT_NE(a.rt.find(100001), b.rt.find(100001));
  EXPECT_EQ(a.rt.platform().now_us(), b.rt.platform().now_us());
  a.rt.platform().advance_us(5);
  EXPECT_NE(a.rt.platform().now_us(), b.rt.platform().now_us());

  // Ending the game in one leaves the other running.
  a.rt.end_game();
  step_together({&a.rt, &b.rt}, 3);
  EXPECT_FALSE(a.rt.running());
  EXPECT_TRUE(b.rt.running());
  EXPECT_EQ(b.rt.frame_count(), 13u);
}

TEST(Isolation, RandomNumbersFollowEachRuntimesOwnSeed) {
  // a's picks while b draws numbers in between equal c's picks alone.
  Client a, b, c;
  for (Client* cl : {&a, &b, &c}) {
    for (int i = 0; i < 4; ++i) cl->rt.create(counter, 0, 0);
    cl->rt.platform().random.seed(7);
  }
  std::vector<uint64_t> picks_a, picks_c;
  for (int i = 0; i < 20; ++i) {
    picks_a.push_back(a.rt.random_instance(counter)->serial());
    b.rt.platform().random.bits();
    b.rt.random_instance(counter);
  }
  for (int i = 0; i < 20; ++i) picks_c.push_back(c.rt.random_instance(counter)->serial());
  EXPECT_EQ(picks_a, picks_c);
}

}  // namespace
}  // namespace eng::testing
