// Pixel checks of the hidden-area overlay and the sight disc on headless
// frames of the lit room.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "fixture.h"

namespace lighting::testing {
namespace {

const eng::Colour kHidden = darkened(floor_colour);

bool is_red(eng::Colour c) { return c == red_colour; }

// The segment from a to b passes through the square, or within `margin` of it.
bool crosses_square(double ax, double ay, double bx, double by, double margin) {
  double x0 = sq_x - margin, y0 = sq_y - margin, x1 = sq_x + sq_side + margin, y1 = sq_y + sq_side + margin;
  // Slab clipping of the segment against the box.
  double t0 = 0, t1 = 1, d[2] = {bx - ax, by - ay}, a[2] = {ax, ay}, lo[2] = {x0, y0}, hi[2] = {x1, y1};
  for (int i = 0; i < 2; ++i) {
    if (std::abs(d[i]) < 1e-12) {
      if (a[i] < lo[i] || a[i] > hi[i]) return false;
      continue;
    }
    double ta = (lo[i] - a[i]) / d[i], tb = (hi[i] - a[i]) / d[i];
    t0 = std::max(t0, std::min(ta, tb));
    t1 = std::min(t1, std::max(ta, tb));
  }
  return t0 <= t1;
}

// Hidden for certain / visible for certain, from the viewer at (vx, vy).
bool surely_hidden(double vx, double vy, double x, double y) { return !crosses_square(vx, vy, x, y, 0) ? false : crosses_square(vx, vy, x, y, -1.5); }
bool surely_visible(double vx, double vy, double x, double y) { return !crosses_square(vx, vy, x, y, 1.5); }

LitRoom lit(int mode = game::mode_infected, double light_distance = 270) {
  LitRoom::Options o;
  o.mode = mode;
  o.light_distance = light_distance;
  return LitRoom(o);
}

// ------------------------------------------------------------ walls hide

TEST(Overlay, AWallHidesWhatIsBehindIt) {
  LitRoom room = lit();
  room.marker(viewer_x + 40, viewer_y);           // in front of the square
  room.marker(sq_x + sq_side + 80, viewer_y);     // 80 px behind it
  room.make_surface();
  room.frames();
  EXPECT_EQ(room.at(viewer_x + 40, viewer_y), red_colour);
  EXPECT_TRUE(near_colour(room.at(sq_x + sq_side + 80, viewer_y), kHidden))
      << std::hex << room.at(sq_x + sq_side + 80, viewer_y);
}

// Live red everywhere behind the square: not one red pixel inside the
// wedge, and red everywhere beside it.
TEST(Overlay, NoRedPixelAnywhereInTheWedge) {
  LitRoom room = lit();
  room.rt.create(kMarker, 0, 0).sprite = red_patch;
  eng::Instance& patch = *room.rt.first(kMarker);
  patch.x = sq_x + sq_side + 10;
  patch.y = viewer_y - 60;
  room.make_surface();
  room.frames(2);
  int hidden = 0, visible = 0;
  for (int y = static_cast<int>(patch.y); y < patch.y + 120; ++y)
    for (int x = static_cast<int>(patch.x); x < patch.x + 120; ++x) {
      if (!room.in_view(x, y)) continue;
      double cx = x + 0.5, cy = y + 0.5;
      if (surely_hidden(viewer_x, viewer_y, cx, cy)) {
        ++hidden;
        ASSERT_FALSE(is_red(room.at(x, y))) << "live pixel in the wedge at " << x << ", " << y;
      } else if (surely_visible(viewer_x, viewer_y, cx, cy)) {
        ++visible;
        ASSERT_TRUE(is_red(room.at(x, y))) << "hidden pixel outside the wedge at " << x << ", " << y;
      }
    }
  EXPECT_GT(hidden, 1000);
  EXPECT_GT(visible, 1000);
}

TEST(Overlay, SixtyFourRandomViewersSeeExactlyWhatTheSquareLeaves) {
  std::mt19937 rng(64);
  std::uniform_real_distribution<double> angle(0, 2 * std::numbers::pi), dist(40, 110), spot(-150, 150);
  LitRoom room = lit();
  std::vector<eng::Instance*> markers;
  for (int i = 0; i < 24; ++i) markers.push_back(&room.marker(0, 0));
  room.make_surface();
  int hidden = 0, visible = 0;
  for (int v = 0; v < 64; ++v) {
    double a = angle(rng), r = dist(rng);
    double vx = std::round(sq_x + 20 + r * std::cos(a)) + 0.5, vy = std::round(sq_y + 20 + r * std::sin(a)) + 0.5;
    if (crosses_square(vx, vy, vx, vy, 4)) continue;
    room.move_viewer(vx, vy);
    for (eng::Instance* m : markers) {
      do {
        m->x = std::round(vx + spot(rng));
        m->y = std::round(vy + spot(rng) * 0.9);
      } while (crosses_square(m->x + 0.5, m->y + 0.5, m->x + 0.5, m->y + 0.5, 2));
    }
    room.frames();
    for (eng::Instance* m : markers) {
      double cx = m->x + 0.5, cy = m->y + 0.5;
      if (!room.in_view(m->x, m->y)) continue;
      eng::Colour c = room.at(m->x, m->y);
      if (surely_hidden(vx, vy, cx, cy)) {
        ++hidden;
        EXPECT_TRUE(near_colour(c, kHidden)) << "viewer " << vx << ", " << vy << " marker " << m->x << ", " << m->y;
      } else if (surely_visible(vx, vy, cx, cy)) {
        ++visible;
        EXPECT_EQ(c, red_colour) << "viewer " << vx << ", " << vy << " marker " << m->x << ", " << m->y;
      }
    }
  }
  EXPECT_GT(hidden, 100);
  EXPECT_GT(visible, 100);
}

// ------------------------------------------------------------ sight disc

TEST(Overlay, SightDiscHasTheLightDistanceAsDiameterAroundTheViewsCentre) {
  for (double d : {220.0, 270.0, 420.0}) {
    LitRoom room = lit(game::mode_random, d);
    room.make_surface();
    room.frames();
    // The viewer steps off the view's centre; with no borders the view
    // stands still while the viewer stays inside it.
    room.rt.view(0).hborder = 0;
    room.rt.view(0).vborder = 0;
    room.move_viewer(viewer_x - 60, viewer_y + 40);
    const eng::View& v = room.rt.view(0);
    const double cx = v.x + v.width / 2.0, cy = v.y + v.height / 2.0;
    // Leftward from the view's centre, where no wall stands: the pixel
    // whose centre lies d/2 - 1 away, and the one d/2 + 1 away.
    const double y = std::floor(cy);
    const double inner = std::ceil(cx - (d / 2 - 1) - 0.5), outer = std::floor(cx - (d / 2 + 1) - 0.5);
    room.marker(inner, y);
    room.marker(outer, y);
    room.frames();
    ASSERT_EQ(v.x + v.width / 2.0, cx);
    ASSERT_NE(room.viewer_inst().x, cx);
    EXPECT_EQ(room.at(inner, y), red_colour) << d;
    EXPECT_TRUE(near_colour(room.at(outer, y), kHidden)) << d << " " << std::hex << room.at(outer, y);
  }
}

TEST(Overlay, InfectedModeHasNoSightDisc) {
  LitRoom room = lit(game::mode_infected, 220);
  room.make_surface();
  EXPECT_EQ(room.state->s2, -1);
  room.marker(viewer_x, viewer_y - 140);
  room.frames();
  EXPECT_EQ(room.at(viewer_x, viewer_y - 140), red_colour);
  EXPECT_EQ(room.state->s2, -1);
}

TEST(Overlay, LightDistanceIsKeptInRange) {
  EXPECT_EQ(sight_diameter(270), 270);
  EXPECT_EQ(sight_diameter(100), 220);
  EXPECT_EQ(sight_diameter(1e9), 420);
  EXPECT_EQ(sight_diameter(std::nan("")), 270);
  EXPECT_EQ(sight_diameter(INFINITY), 270);
  EXPECT_EQ(sight_diameter(-INFINITY), 270);
  for (double bad : {std::nan(""), 1e9}) {
    LitRoom room = lit(game::mode_random, bad);
    room.make_surface();
    const double r = sight_diameter(bad) / 2;
    room.marker(viewer_x - (r - 3), viewer_y);
    room.frames();
    EXPECT_EQ(room.at(viewer_x - (r - 3), viewer_y), red_colour) << bad;
    EXPECT_TRUE(near_colour(room.at(viewer_x - (r + 3), viewer_y), kHidden)) << bad;
  }
}

// ------------------------------------------------------------ doors

// A door of either kind with its box set (held closed) hides what lies
// behind it; with the box at 0 (closing, or open again) it hides nothing.
TEST(Overlay, AClosedDoorCutsSightWhileItsBoxIsSet) {
  for (eng::KindId kind : {kDoors, doors2}) {
    LitRoom room = lit();
    // The door stands across the way up from the viewer.
    eng::Instance& door = room.rt.create(kind, viewer_x, viewer_y - 60);
    room.marker(viewer_x, viewer_y - 120);
    room.make_surface();
    room.frames();
    EXPECT_EQ(room.at(viewer_x, viewer_y - 120), red_colour) << "closing";
    // The round's shadow box: corners of the door's box, each pushed 800 px away.
    auto set_box = [&](bool on) {
      const double hx = 20, hy = 6;
      const double cx[4] = {door.x - hx, door.x - hx, door.x + hx, door.x + hx};
      const double cy[4] = {door.y - hy, door.y + hy, door.y + hy, door.y - hy};
      const char* names[4][4] = {{"x1", "y1", "x11", "y11"}, {"x2", "y2", "x21", "y21"},
                                 {"x3", "y3", "x31", "y31"}, {"x4", "y4", "x41", "y41"}};
      for (int i = 0; i < 4; ++i) {
        double d = eng::point_direction(viewer_x, viewer_y, cx[i], cy[i]);
        door.set_var(names[i][0], on ? cx[i] : 0);
        door.set_var(names[i][1], on ? cy[i] : 0);
        door.set_var(names[i][2], on ? cx[i] + eng::lengthdir_x(door_projection, d) : 0);
        door.set_var(names[i][3], on ? cy[i] + eng::lengthdir_y(door_projection, d) : 0);
      }
    };
    set_box(true);
    room.frames();
    EXPECT_TRUE(near_colour(room.at(viewer_x, viewer_y - 120), kHidden)) << "held";
    set_box(false);
    room.frames();
    EXPECT_EQ(room.at(viewer_x, viewer_y - 120), red_colour) << "open again";
  }
}

// ------------------------------------------------------------ surfaces

// Two rooms stepped side by side; in one the surfaces go between frames.
TEST(Overlay, LostOrFreedSurfacesGiveAnIdenticalNextFrame) {
  for (int how = 0; how < 3; ++how) {
    LitRoom a = lit(game::mode_random), b = lit(game::mode_random);
    for (LitRoom* r : {&a, &b}) {
      r->marker(viewer_x + 40, viewer_y);
      r->marker(sq_x + 100, viewer_y + 20);
      r->make_surface();
      r->frames(3);
    }
    if (how == 0) b.r.lose_surfaces();
    if (how == 1) free_surfaces(*b.state);
    if (how == 2) b.r.surface_free(b.state->s2);
    a.frames();
    b.frames();
    EXPECT_EQ(a.r.frame().pixels, b.r.frame().pixels) << how;
    EXPECT_TRUE(b.r.surface_exists(b.state->s));
    EXPECT_TRUE(b.r.surface_exists(b.state->s2));
  }
}

// After a meeting the surfaces are freed and a Surface asked for again:
// the one there stays, and the next frame makes both surfaces again.
TEST(Overlay, ASecondSurfaceIsNeverMade) {
  LitRoom room = lit(game::mode_random);
  eng::Instance& first = room.make_surface();
  room.frames();
  free_surfaces(*room.state);
  EXPECT_EQ(&room.make_surface(), &first);
  EXPECT_EQ(room.rt.count(kSurface), 1);
  room.frames();
  EXPECT_TRUE(room.r.surface_exists(room.state->s));
  EXPECT_TRUE(room.r.surface_exists(room.state->s2));
}

TEST(Overlay, FreeSurfacesFreesWhicheverExist) {
  LitRoom room = lit(game::mode_random);
  room.make_surface();
  int s = room.state->s, s2 = room.state->s2;
  ASSERT_TRUE(room.r.surface_exists(s));
  ASSERT_TRUE(room.r.surface_exists(s2));
  EXPECT_EQ(room.r.surface_width(s), room_w);
  EXPECT_EQ(room.r.surface_height(s2), room_h);
  room.r.surface_free(s2);
  free_surfaces(*room.state);
  EXPECT_FALSE(room.r.surface_exists(s));
  EXPECT_EQ(room.state->s, -1);
  EXPECT_EQ(room.state->s2, -1);
  free_surfaces(*room.state);  // nothing left: nothing happens
  // A Surface made while surfaces are left over frees them first.
  room.rt.destroy(*room.rt.first(kSurface));
  room.make_surface();
  int left_s = room.state->s, left_s2 = room.state->s2;
  room.rt.destroy(*room.rt.first(kSurface));
  room.make_surface();
  EXPECT_FALSE(room.r.surface_exists(left_s));
  EXPECT_FALSE(room.r.surface_exists(left_s2));
  EXPECT_TRUE(room.r.surface_exists(room.state->s));
  game::State none;
  free_surfaces(none);
}

// ------------------------------------------------------------ culling and cameras

TEST(Overlay, CullingKeepsOnlyWallsAndPropsInsideView0) {
  LitRoom room = lit();
  eng::Instance& near_wall = room.rt.create(kVisibleWall, viewer_x + 100, viewer_y);
  eng::Instance& far_wall = room.rt.create(light_corner, 1100, 800);
  eng::Instance& far_prop = room.rt.create(prop_kind, 100, 100);
  eng::Instance& door = room.rt.create(kDoors, 1100, 100);
  room.make_surface();
  room.frames(2);  // the first step culls to the view as it stood before following
  EXPECT_TRUE(near_wall.active());
  EXPECT_FALSE(far_wall.active());
  EXPECT_FALSE(far_prop.active());
  EXPECT_TRUE(door.active());  // not a wall or a prop
  room.move_viewer(1000, 750);
  room.frames(2);
  EXPECT_TRUE(far_wall.active());
  EXPECT_FALSE(near_wall.active());
}

// While the cameras show view 1, view 0 is hidden: no overlay is drawn
// there, walls and props inside the camera view stay live, and the
// background scroll stands still.
TEST(Overlay, CameraViewShowsTheLiveRoomWithItsWallsAndProps) {
  LitRoom room = lit(game::mode_random);
  eng::Instance& wall = room.rt.create(kVisibleWall, 900, 150);
  eng::Instance& behind = room.marker(sq_x + sq_side + 80, viewer_y);
  eng::Instance& surface = room.make_surface();
  room.frames();
  ASSERT_FALSE(wall.active());
  double bx = surface.data_as<SurfaceData>().bx;
  eng::View& cam = room.rt.view(1);
  cam = room.rt.view(0);
  cam.follow = eng::no_instance;
  cam.x = 700;
  cam.y = 100;
  cam.visible = true;
  room.rt.view(0).visible = false;
  room.frames();
  EXPECT_TRUE(wall.active());
  EXPECT_EQ(surface.data_as<SurfaceData>().bx, bx);
  // The frame shows the camera view: the wall piece drawn live and no grey over it.
  EXPECT_EQ(eng::pixel_colour(room.r.frame().get(210, 60)), eng::make_colour_rgb(90, 90, 90));
  // And the room behind the square through a camera on it: live red.
  cam.x = behind.x - 100;
  cam.y = behind.y - 100;
  room.frames();
  EXPECT_EQ(eng::pixel_colour(room.r.frame().get(100, 100)), red_colour);
}

// ------------------------------------------------------------ the static scene

TEST(Overlay, StaticSceneHoldsOnlyTheListedItemsAtTheirFrames) {
  LitRoom room = lit();
  const double bx = sq_x + sq_side + 40;  // all of it well behind the square
  eng::Instance& vent = room.rt.create(kVent, bx, viewer_y - 8);
  vent.frame = 1;
  vent.anim_speed = 0;
  eng::Instance& door = room.rt.create(doors2, bx + 20, viewer_y);
  door.frame = 7;  // closed
  door.anim_speed = 0;
  room.rt.create(small_flame, bx, viewer_y + 12);
  room.rt.create(kBody, bx + 50, viewer_y + 12);
  room.rt.create(kMarker, bx + 50, viewer_y - 12);
  // Below the wedge's middle: a large flame and a storage crate keep their
  // own colours, the camera console is darkened.
  room.rt.create(large_flame, bx + 60, viewer_y - 2);
  room.rt.create(kStorage, bx + 75, viewer_y + 12);
  room.rt.create(kCameras, bx + 75, viewer_y - 14);
  room.make_surface();
  room.frames();
  EXPECT_EQ(room.at(bx + 60, viewer_y - 2), eng::make_colour_rgb(255, 255, 0)) << "large flame untinted";
  EXPECT_EQ(room.at(bx + 75, viewer_y + 12), prop_colour) << "storage untinted";
  EXPECT_TRUE(near_colour(room.at(bx + 75, viewer_y - 14), darkened(prop_colour))) << "cameras grey";
  EXPECT_TRUE(near_colour(room.at(bx, viewer_y - 8), darkened(frame_colour(0)))) << "vent at frame 0";
  EXPECT_TRUE(near_colour(room.at(bx + 20, viewer_y), darkened(frame_colour(7)))) << "door shown closed";
  EXPECT_TRUE(near_colour(room.at(bx, viewer_y + 12), kHidden)) << "no small flame";
  EXPECT_TRUE(near_colour(room.at(bx + 50, viewer_y + 12), kHidden)) << "no body";
  EXPECT_TRUE(near_colour(room.at(bx + 50, viewer_y - 12), kHidden)) << "no marker";
}

// A prop's antialiased rim in a hidden area is no brighter than the
// brighter of the darkened prop and the darkened floor.
TEST(Overlay, PropEdgesDoNotGlowInHiddenAreas) {
  LitRoom room = lit();
  eng::Instance& prop = room.rt.create(kConsole, sq_x + sq_side + 60, viewer_y);
  room.make_surface();
  room.frames();
  const eng::Colour prop_dark = darkened(prop_colour);
  int rim = 0;
  for (int y = -11; y <= 11; ++y)
    for (int x = -11; x <= 11; ++x) {
      eng::Colour c = room.at(prop.x + x, prop.y + y);
      for (auto [got, a, b] : {std::tuple{eng::colour_red(c), eng::colour_red(prop_dark), eng::colour_red(kHidden)},
                               std::tuple{eng::colour_green(c), eng::colour_green(prop_dark), eng::colour_green(kHidden)},
                               std::tuple{eng::colour_blue(c), eng::colour_blue(prop_dark), eng::colour_blue(kHidden)}})
        EXPECT_LE(got, std::max(a, b) + 1) << x << ", " << y;
      rim += c != prop_dark && !near_colour(c, kHidden);
    }
  EXPECT_GT(rim, 10);  // the rim was drawn, softly
}

// ------------------------------------------------------------ bad input

TEST(Overlay, BadInputDrawsAndDoesNotCrash) {
  {
    LitRoom::Options o;
    o.with_shadows = false;  // no outlines: nothing hidden behind walls
    LitRoom room(o);
    room.marker(sq_x + sq_side + 80, viewer_y);
    room.make_surface();
    room.frames();
    EXPECT_EQ(room.at(sq_x + sq_side + 80, viewer_y), red_colour);
  }
  {
    LitRoom room = lit(game::mode_random);
    room.make_surface();
    room.move_viewer(sq_x, sq_y);  // exactly on a vertex
    room.frames();
    room.rt.view(0).follow = eng::no_instance;
    room.frames();
    room.rt.view(0).follow = room.viewer;
    room.rt.destroy(room.viewer);
    room.frames();
    room.r.lose_surfaces();  // mid-round
    room.frames();
    EXPECT_TRUE(room.r.surface_exists(room.state->s));
  }
  {
    // Projections far off the surface.
    LitRoom room = lit();
    room.make_surface();
    room.frames();
    auto& rows = room.rt.first(kShadows)->data_as<ShadowsData>().shadow[0];
    rows[0].px = 1e12;
    rows[1].py = -1e12;
    rows[2].px = std::nan("");
    room.rt.view(0).follow = eng::no_instance;
    room.frames();
  }
}

}  // namespace
}  // namespace lighting::testing
