// The round on the real rooms, in a whole game client: a practice round
// from the main menu, a slanted walk along a long wall into a corner, a
// door closing on a standing player, and a player boxed in.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "app/client.h"
#include "core/core.h"
#include "frontend/frontend.h"
#include "engine/runtime/runtime.h"
#include "lighting/lighting.h"
#include "round/round.h"
#include "tests/core/scratch_dir.h"

namespace world::testing {
namespace {

namespace fs = std::filesystem;

class OnTheMap : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = game::testing::scratch_dir("airlock_map");
    fs::create_directories(dir);
    app::ClientSetup setup;
    setup.data_dir = dir;
    setup.network.ports = {1};  // reaches no service on this machine
    app::GameClient& c = app::hang_game_client(rt, setup);
    ASSERT_EQ(c.start_error, "");
    rt.start(0);
    eng::run_frames(rt, 3);  // on to the main menu
    ASSERT_EQ(rt.room_name(), game::rm_main);
  }
  void TearDown() override { fs::remove_all(dir); }

  void to_map() {
    rt.goto_room(rt.room_index(rm_map1));
    rt.step_frame();
    ASSERT_EQ(rt.room_name(), rm_map1);
  }
  eng::Instance& player() { return *rt.first(kinds::Player); }
  // Puts the player with the bottom of its box on `y` (touching, not in).
  void stand_on(double x, double y) {
    eng::Instance& p = player();
    p.x = x;
    p.y = y;
    p.y += y - rt.bbox(p).bottom;
    p.xprevious = p.x;
    p.yprevious = p.y;
  }
  bool in_a_wall(const eng::Instance& p) {
    return rt.place_meeting(p, p.x, p.y, kinds::LightParent) || rt.place_meeting(p, p.x, p.y, kinds::WallParent);
  }

  fs::path dir;
  eng::Runtime rt;
};

using Practice = OnTheMap;

void expect_practice_round(eng::Runtime& rt, bool infected = false) {
  ASSERT_EQ(rt.room_name(), rm_map1);
  game::State& s = game::state(rt);
  EXPECT_EQ(s.online, 0);
  EXPECT_EQ(s.team, game::team_imposter);
  EXPECT_EQ(s.set_team, 6);
  ASSERT_EQ(s.players.height(), 6);
  std::set<std::pair<double, double>> points, taken;
  for (const SpawnPoint& p : spawn_points) points.insert({p.x, p.y});
  ASSERT_EQ(rt.count(kinds::DummyPlayer), 5);
  for (eng::Instance* d : rt.instances(kinds::DummyPlayer)) {
    EXPECT_TRUE(points.count({d->x, d->y}));
    taken.insert({d->x, d->y});
    // Each dummy wears its roster colour's walk sprite.
    const int row = s.players.find(game::players_col::name, d->var("username"));
    ASSERT_GE(row, 1);
    EXPECT_EQ(d->sprite, sprite_sibling(rt, static_cast<int>(s.players.get(game::players_col::colour, row).num()),
                                        "head", "walk"));
  }
  eng::Instance& own = *rt.first(kinds::Player);
  EXPECT_TRUE(points.count({own.x, own.y}));
  taken.insert({own.x, own.y});
  EXPECT_EQ(taken.size(), 6u);
  // The own player is the infected one in that mode.
  EXPECT_EQ(own.sprite, infected ? round_media(rt).sprite_number("spr_zombie_walk")
                                 : sprite_sibling(rt, game::default_head_sprite, "head", "walk"));
}

// A key pressed and released, and a frame for what it asked.
void press(eng::Runtime& rt, int key) {
  rt.input().key_down(key);
  rt.step_frame();
  rt.input().key_up(key);
  eng::run_frames(rt, 2);
}

// Start on the mode screen, and the fade into the round until it has cleared.
void start_practice(eng::Runtime& rt) {
  press(rt, eng::key::enter);
  for (int i = 0; i < 100 && rt.exists_kind(kinds::Fade); ++i) rt.step_frame();
  ASSERT_FALSE(rt.exists_kind(kinds::Fade));
}

TEST_F(Practice, OfflineAndStartReachTheMap) {
  press(rt, eng::key::space);
  ASSERT_EQ(rt.room_name(), game::rm_team);
  start_practice(rt);
  expect_practice_round(rt);
  EXPECT_EQ(game::state(rt).mode, game::mode_random);
}

TEST_F(Practice, ATapOnOfflineThenFAndStartPlayInfected) {
  game::State& s = game::state(rt);
  const double x = s.width / 2.0 - 169 + 10, y = s.height - 135 + 40;
  rt.input().pointer_down(0, x, y);
  rt.step_frame();
  rt.input().pointer_up(0, x, y);
  eng::run_frames(rt, 2);
  ASSERT_EQ(rt.room_name(), game::rm_team);
  press(rt, 'F');
  start_practice(rt);
  expect_practice_round(rt, true);
  EXPECT_EQ(s.mode, game::mode_infected);
}

using Shadows = OnTheMap;

// The lighting as the game client attaches it: the fade into the practice
// round makes the overlay once it has cleared, and the map's Shadows holds the four outline tables of rm_map1.
TEST_F(Shadows, ThePracticeRoundIsLitFromTheMapsOutlines) {
  press(rt, eng::key::space);  // OFFLINE: the mode screen
  start_practice(rt);  // its Start: the practice round
  ASSERT_EQ(rt.room_name(), rm_map1);
  ASSERT_EQ(rt.count(kinds::Surface), 1);
  const game::State& s = game::state(rt);
  EXPECT_GE(s.s, 0);
  EXPECT_GE(s.s2, 0);  // not infected: the sight disc is drawn
  const lighting::ShadowsData* tables = lighting::shadows_of(rt);
  ASSERT_NE(tables, nullptr);
  const size_t rows[4] = {28, 75, 50, 24};
  const RoomOutlines& kept = *rt.find<RoomOutlines>();
  for (size_t t = 0; t < 4; ++t) {
    ASSERT_EQ(tables->shadow[t].size(), rows[t]) << t;
    const Outline& o = *kept.find(rm_map1, "shadow" + std::to_string(t));
    for (size_t i = 0; i < rows[t]; ++i) {
      EXPECT_EQ(tables->shadow[t][i].x, o.points[i].x);
      EXPECT_EQ(tables->shadow[t][i].y, o.points[i].y);
    }
  }
  // Stepped from the own player: every vertex pushed 1500 px away from it.
  const eng::Instance& own = *rt.first(kinds::Player);
  const lighting::ShadowRow& row = tables->shadow[1][0];
  EXPECT_NEAR(eng::point_distance(row.x, row.y, row.px, row.py), lighting::kProjection, 1e-6);
  EXPECT_NEAR(eng::point_distance(own.x, own.y, row.px, row.py),
              eng::point_distance(own.x, own.y, row.x, row.y) + lighting::kProjection, 1e-3);
  // Leaving the map frees both overlays.
  rt.goto_room(rt.room_index(rm_end));
  rt.step_frame();
  EXPECT_EQ(s.s, -1);
  EXPECT_EQ(s.s2, -1);
}

class Movement : public OnTheMap {
 protected:
  // A door of the map closing while the player stands in its mouth.
  eng::Instance& closing(eng::InstanceId id, double frame) {
    eng::Instance& door = *rt.find(id);
    door.mask = door.sprite;  // a closing door collides
    door.anim_speed = 0;
    door.frame = frame;
    rt.reindex(door);
    return door;
  }
};

TEST_F(Movement, ASlantedWalkSlidesAlongTheWallIntoTheCorner) {
  to_map();
  // Security's floor ends at its south wall (y 840); to the east the wall
  // turns up at 45 degrees.
  constexpr double wall_top = 840;
  stand_on(1160, wall_top);
  eng::Instance& p = player();
  ASSERT_FALSE(blocked_at(rt, p, p.x, p.y));
  const double x0 = p.x, y0 = p.y;
  // The farthest place along the wall, 2 px at a time, where the player
  // still touches no wall piece: the corner.
  double corner = x0;
  while (!rt.place_meeting(p, corner + 2, y0, kinds::LightParent)) corner += 2;
  ASSERT_GT(corner - x0, 100);
  const int frames_to_corner = static_cast<int>((corner - x0) / 2);

  // The mouse 30 degrees below the horizon, held, followed as the player goes.
  auto aim = [&] {
    double sx = 0, sy = 0;
    rt.room_to_screen(0, p.x + 200 * std::cos(M_PI / 6), p.y + 200 * std::sin(M_PI / 6), sx, sy);
    rt.input().pointer_down(0, sx, sy);
  };
  for (int f = 1; f <= frames_to_corner + 20; ++f) {
    aim();
    rt.step_frame();
    ASSERT_FALSE(in_a_wall(p)) << "frame " << f;
    EXPECT_EQ(p.y, y0) << "frame " << f;
    if (f <= frames_to_corner) EXPECT_EQ(p.x, x0 + 2 * f) << "frame " << f;  // half the speed of 4
    else EXPECT_NEAR(p.x, corner, 2) << "frame " << f;                        // in the corner it stays
  }
  EXPECT_EQ(p.speed(), 4);
}

TEST_F(Movement, AClosingDoorPushesAStandingPlayerOutAlongThePassage) {
  to_map();
  eng::Instance& p = player();
  eng::Instance& door = closing(110104, 6);  // upright: the passage runs east-west
  p.x = door.x + 3;
  p.y = door.y;
  p.xprevious = p.x;
  p.yprevious = p.y;
  ASSERT_TRUE(rt.instances_overlap(p, door));
  rt.step_frame();
  EXPECT_GT(p.x, door.x + 3);
  EXPECT_LE(p.x, door.x + 3 + push_limit);
  EXPECT_EQ(p.y, door.y);
  EXPECT_FALSE(rt.instances_overlap(p, door));
  EXPECT_FALSE(in_a_wall(p));

  eng::Instance& across = closing(110106, 6);  // lies across: the passage runs north-south
  p.x = across.x;
  p.y = across.y - 3;
  rt.step_frame();
  EXPECT_EQ(p.x, across.x);
  EXPECT_LT(p.y, across.y - 3);
  EXPECT_FALSE(rt.instances_overlap(p, across));
}

TEST_F(Movement, ABoxedInPlayerGoesBackToWhereTheFrameBegan) {
  to_map();
  eng::Instance& p = player();
  eng::Instance& door = closing(110104, 6);
  p.x = door.x + 3;
  p.y = door.y;
  // Crates fill the passage east of the door, clear of the player, for
  // more than a push's reach.
  for (double dx = 36; dx < 36 + 4 * 36; dx += 36)
    for (double dy : {-10.0, 26.0}) {
      eng::Instance& crate = rt.create(kinds::Storage, door.x + dx, door.y + dy);
      ASSERT_FALSE(rt.instances_overlap(p, crate));
    }
  // The player steps 2 px north in the mouth as the door closes on it.
  controller_fields(*find_controller(rt)).enable_joystick = 0;
  p.set_motion(90, 2);
  rt.step_frame();
  EXPECT_EQ(p.x, door.x + 3);  // back where this frame began
  EXPECT_EQ(p.y, door.y);
}

}  // namespace
}  // namespace world::testing
