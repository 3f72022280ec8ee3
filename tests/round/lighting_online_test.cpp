// Lighting across clients: two whole game clients and our service over
// loopback. One closes a door; the other, which draws its frames, shows
// the floor behind the door as the darkened static scene while the door's
// box is set, and live again once the door is open.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/gfx/gfx.h"
#include "lighting/lighting.h"
#include "round/round.h"
#include "tests/round/online_fixture.h"

namespace world::testing {
namespace {

class LightingOnline : public PeersTest {
 protected:
  static constexpr eng::InstanceId door_id = 110103;
  // The region behind the door, seen from Bob, in room pixels.
  static constexpr int region_dx = 40, region_size = 4;

  void SetUp() override { gather({"Ann", "Bob"}, "airlock_lighting_online"); }
  Peer& ann() { return *peers[0]; }
  Peer& bob() { return *peers[1]; }

  // Ann the imposter and Bob on the map; only Bob draws.
  void to_the_round() {
    ann().without_drawing();
    for (auto& p : peers) {
      game::State& s = p->state();
      s.mode = game::mode_random;
      s.players = eng::Grid(game::players_col::round_width, 0);
      s.players.add_row({eng::Value("Ann"), 43, 0, 1, -1, 0, 0, 0});
      // Two absent crew members keep the round from ending at once.
      for (const char* crew : {"Bob", "Cy", "Dee"}) s.players.add_row({eng::Value(crew), 43, 0, -1, -1, 0, 0, 0});
      s.team = p->name == "Ann" ? 1 : -1;
      p->go(rm_map1);
    }
    ASSERT_TRUE(until([&] {
      return all([](Peer& p) { return p.rt.room_name() == rm_map1; }) && ann().remote(bob()) && bob().remote(ann());
    })) << "on the map";
    // Bob stands west of the upright door, Ann well away from both.
    const eng::Instance& d = door(bob());
    place(bob(), d.x - region_dx, d.y);
    place(ann(), d.x - 400, d.y);
    lighting::create_surface(bob().rt);
    for (int i = 0; i < 10; ++i) frame();
  }
  eng::Instance& door(Peer& p) { return *p.rt.find(door_id); }
  void place(Peer& p, double x, double y) {
    eng::Instance& own = *p.rt.first(kinds::Player);
    own.x = x;
    own.y = y;
  }
  // Bob's drawn pixels over the region east of the door.
  std::vector<eng::Colour> behind() {
    const eng::Instance& d = door(bob());
    const eng::View& v = bob().rt.view(0);
    std::vector<eng::Colour> out;
    for (int y = 0; y < region_size; ++y)
      for (int x = 0; x < region_size; ++x)
        out.push_back(eng::pixel_colour(bob().frame().get(static_cast<int>(std::floor(d.x + region_dx + x - v.x)),
                                                          static_cast<int>(std::floor(d.y + y - v.y)))));
    return out;
  }
  // Each channel of the live colour x 128/255, within a step for rounding.
  static bool darkened(eng::Colour shown, eng::Colour live) {
    auto near = [](int s, int l) { return std::abs(s - static_cast<int>(std::lround(l * 128.0 / 255.0))) <= 1; };
    return near(eng::colour_red(shown), eng::colour_red(live)) &&
           near(eng::colour_green(shown), eng::colour_green(live)) &&
           near(eng::colour_blue(shown), eng::colour_blue(live));
  }
  static bool all_darkened(const std::vector<eng::Colour>& shown, const std::vector<eng::Colour>& live) {
    for (size_t i = 0; i < shown.size(); ++i)
      if (!darkened(shown[i], live[i])) return false;
    return true;
  }
};

TEST_F(LightingOnline, ADoorClosedByOneClientHidesTheFloorBehindItOnAnother) {
  ASSERT_NO_FATAL_FAILURE(to_the_round());
  const std::vector<eng::Colour> live = behind();
  ASSERT_FALSE(all_darkened(live, live)) << "the region shows live floor";
  use_map_object(ann().rt, door(ann()));
  // Closing, before the hold: the box is not set and the floor stays live.
  ASSERT_TRUE(until([&] {
    if (door_fields(door(bob())).set_alarm > 0) return true;
    EXPECT_EQ(behind(), live) << "closing";
    return false;
  })) << "held on Bob's client";
  EXPECT_TRUE(all_darkened(behind(), live)) << "the first held frame";
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_TRUE(all_darkened(behind(), live)) << "held";
  // The rest of the hold is cut short on both clients; the box stays while
  // the door runs open.
  for (auto& p : peers) door_fields(door(*p)).set_alarm = 1;
  ASSERT_TRUE(until([&] {
    if (use_state(door(bob())) == use_free) return true;
    EXPECT_TRUE(all_darkened(behind(), live)) << "running open, frame " << door(bob()).frame;
    return false;
  })) << "open again";
  frame();
  EXPECT_EQ(behind(), live) << "open";
}

}  // namespace
}  // namespace world::testing
