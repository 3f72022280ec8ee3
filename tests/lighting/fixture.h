// A small lit room: flat test art (one floor colour, a clear hull, a dark
// space tile), one 40 x 40 square wall outline inside the floor, a viewer
// that view 0 follows and keeps at its centre, and 1-px red markers. The
// kinds are registered here, with numbers of this fixture's own.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/core.h"
#include "engine/gfx/gfx.h"
#include "engine/gfx/runtime_backend.h"
#include "engine/runtime/runtime.h"
#include "lighting/lighting.h"

namespace lighting::testing {

// Kinds.
inline constexpr eng::KindId kShadows = 10, kSurface = 11, kLight = 20, kLightCorner = 21, wall_kind = 22,
                             kVisibleWall = 23, kEnvironment = 24, kDoors = 30, kDoors2 = 31, kVent = 32,
                             kConsole = 33, kCameras = 37, kStorage = 38, kLargeFlame = 39, kSmallFlame = 40,
                             kViewer = 50, kMarker = 51, kFloor = 52, prop_kind = 53, kBody = 54;
// Backgrounds (kSpace, kFloorArt, kHull) and sprites.
inline constexpr int kSpace = 1, kFloorArt = 2, kHull = 3, kLiveFloor = 19, kViewerArt = 10, kMarkerArt = 11, kDoorArt = 12,
                     kVentArt = 13, kSoftProp = 14, block_kind = 15, kRedPatch = 16, kFlameArt = 17, kBodyArt = 18;

inline constexpr eng::Colour kFloorColour = eng::make_colour_rgb(200, 100, 60);
inline constexpr eng::Colour kSpaceColour = eng::make_colour_rgb(0, 0, 80);
inline constexpr eng::Colour red_colour = eng::make_colour_rgb(255, 0, 0);
inline constexpr eng::Colour kPropColour = eng::make_colour_rgb(240, 240, 240);
inline constexpr int room_w = 1200, room_h = 900, kViewW = 480, kViewH = 320;

// The square outline and the viewer 80 px before it.
inline constexpr double kSqX = 600, kSqY = 430, kSqSide = 40;
inline constexpr double kViewerX = 520, kViewerY = 450;

// Each channel x 128/255, as the static scene darkens the floor.
inline eng::Colour darkened(eng::Colour c) {
  auto d = [](int v) { return static_cast<int>(std::lround(v * 128.0 / 255.0)); };
  return eng::make_colour_rgb(d(eng::colour_red(c)), d(eng::colour_green(c)), d(eng::colour_blue(c)));
}

// Colours within one step per channel (the tint rounds its own way).
inline bool near_colour(eng::Colour a, eng::Colour b) {
  return std::abs(eng::colour_red(a) - eng::colour_red(b)) <= 1 &&
         std::abs(eng::colour_green(a) - eng::colour_green(b)) <= 1 &&
         std::abs(eng::colour_blue(a) - eng::colour_blue(b)) <= 1;
}

inline eng::Sprite flat(int w, int h, eng::Colour c, int xo = 0, int yo = 0, int alpha = 255) {
  return eng::sprite_from_images({eng::Image(w, h, eng::make_pixel(c, alpha))}, xo, yo);
}

// One flat colour per frame, so a drawn frame can be told by its colour.
inline eng::Colour frame_colour(int frame) { return eng::make_colour_rgb(10 + 30 * frame, 200, 250 - 30 * frame); }

inline eng::Sprite framed(int w, int h, int frames, int xo, int yo) {
  std::vector<eng::Image> images;
  for (int f = 0; f < frames; ++f) images.emplace_back(w, h, eng::make_pixel(frame_colour(f), 255));
  return eng::sprite_from_images(std::move(images), xo, yo);
}

// A disc whose rim fades out over two pixels: antialiased art.
inline eng::Sprite soft_disc(int d, eng::Colour c) {
  eng::Image img(d, d);
  for (int y = 0; y < d; ++y)
    for (int x = 0; x < d; ++x) {
      double e = d / 2.0 - std::hypot(x + 0.5 - d / 2.0, y + 0.5 - d / 2.0);
      if (e > 0) img.set(x, y, eng::make_pixel(c, e >= 2 ? 255 : static_cast<int>(e * 127.5)));
    }
  return eng::sprite_from_images({img}, d / 2, d / 2);
}

struct LitRoom {
  eng::Runtime rt;
  eng::Renderer r;
  eng::SpriteStore store;
  eng::StoreSprites facts{store};
  eng::RuntimeBackend backend{r, store};
  game::State* state = nullptr;
  eng::InstanceId viewer = eng::no_instance;

  struct Options {
    bool with_shadows = true;
    int mode = game::mode_infected;  // no sight disc unless a test asks for one
    double light_distance = 270;
  };

  explicit LitRoom(Options o) {
    add_art();
    define_kinds();
    state = &rt.emplace<game::State>();
    state->drawing.renderer = &r;
    state->drawing.sprites = &store;
    state->mode = o.mode;
    state->light_distance = o.light_distance;
    Config c;
    c.kinds = kinds_by_name(rt, "VisibleWall");
    c.art.bg_space = kSpace;
    c.art.bg_map1_floor = kFloorArt;
    c.art.bg_map1 = kHull;
    c.outlines = [] {
      Outlines o;
      o[0] = {{kSqX, kSqY}, {kSqX, kSqY + kSqSide}, {kSqX + kSqSide, kSqY + kSqSide}, {kSqX + kSqSide, kSqY}};
      return o;
    };
    attach(rt, c);
    rt.set_draw_backend(&backend);
    rt.set_sprite_source(&facts);
    rt.set_surface_size(kViewW, kViewH);
    rt.add_room(room(o.with_shadows));
    rt.start();
    viewer = rt.first(kViewer)->id;
  }
  LitRoom() : LitRoom(Options{}) {}

  void add_art() {
    // The map pictures are backgrounds; the live floor is a sprite of its
    // own number, so a scene read from the sprite store would show nothing.
    r.backgrounds().put(kSpace, eng::Image(64, 64, eng::make_pixel(kSpaceColour, 255)));
    r.backgrounds().put(kFloorArt, eng::Image(800, 500, eng::make_pixel(kFloorColour, 255)));
    r.backgrounds().put(kHull, eng::Image(900, 700));  // clear
    store.put(kLiveFloor, flat(800, 500, kFloorColour));
    store.put(kViewerArt, flat(8, 8, eng::make_colour_rgb(0, 255, 0), 4, 4));
    store.put(kMarkerArt, flat(1, 1, red_colour));
    store.put(kDoorArt, framed(12, 40, 8, 6, 20));
    store.put(kVentArt, framed(20, 14, 2, 10, 7));
    store.put(kSoftProp, soft_disc(20, kPropColour));
    store.put(block_kind, flat(40, 40, eng::make_colour_rgb(90, 90, 90)));
    store.put(kRedPatch, flat(120, 120, red_colour));
    store.put(kFlameArt, flat(6, 6, eng::make_colour_rgb(255, 255, 0), 3, 3));
    store.put(kBodyArt, flat(10, 6, eng::make_colour_rgb(255, 0, 255), 5, 3));
    for (int n : {kViewerArt, kMarkerArt, kDoorArt, kVentArt, kSoftProp, block_kind, kRedPatch, kFlameArt, kBodyArt})
      facts.add(n, eng::MaskKind::bounding_box);
  }

  void define_kinds() {
    rt.define_kind(kShadows, "Shadows");
    rt.define_kind(kSurface, "Surface");
    rt.define_kind(kLight, "Light").sprite = block_kind;
    rt.define_kind(kLightCorner, "LightCorner", kLight).sprite = block_kind;
    rt.define_kind(wall_kind, "Wall").sprite = block_kind;
    rt.define_kind(kVisibleWall, "VisibleWall", wall_kind).sprite = block_kind;
    rt.define_kind(kEnvironment, "EnvironmentParent");
    rt.define_kind(prop_kind, "Prop", kEnvironment).sprite = kSoftProp;
    rt.define_kind(kDoors, "Doors").sprite = kDoorArt;
    rt.define_kind(kDoors2, "Doors2", kDoors).sprite = kDoorArt;
    rt.define_kind(kVent, "Vent").sprite = kVentArt;
    rt.define_kind(kConsole, "Console").sprite = kSoftProp;
    rt.define_kind(kCameras, "SecurityCameras").sprite = kSoftProp;
    rt.define_kind(kStorage, "Storage").sprite = kSoftProp;
    rt.define_kind(kLargeFlame, "LargeFlame").sprite = kFlameArt;
    rt.define_kind(kSmallFlame, "SmallFlame").sprite = kFlameArt;
    rt.define_kind(kViewer, "Viewer").sprite = kViewerArt;
    rt.define_kind(kMarker, "Marker").sprite = kMarkerArt;
    rt.define_kind(kBody, "DeadPlayer").sprite = kBodyArt;
    eng::ObjectKind& floor = rt.define_kind(kFloor, "Floor");
    floor.sprite = kLiveFloor;
    floor.depth = 1000;
    for (eng::KindId k : {kViewer, kMarker, kBody}) rt.kind_mut(k)->depth = -500;
  }

  eng::RoomData room(bool with_shadows) {
    eng::RoomData rd;
    rd.name = "lit";
    rd.width = room_w;
    rd.height = room_h;
    rd.views_enabled = true;
    eng::View& v = rd.views[0];
    v.visible = true;
    v.width = kViewW;
    v.height = kViewH;
    v.port_width = kViewW;
    v.port_height = kViewH;
    v.hborder = kViewW / 2;
    v.vborder = kViewH / 2;
    rd.view_follow[0] = "Viewer";
    rd.placements.push_back({kFloor, 1, 240, 240, {}});
    if (with_shadows) rd.placements.push_back({kShadows, 2, 0, 0, {}});
    rd.placements.push_back({kViewer, 3, kViewerX, kViewerY, {}});
    return rd;
  }

  eng::Instance& viewer_inst() { return *rt.find(viewer); }
  // As the round-start fade does once it has cleared.
  eng::Instance& make_surface() { return *create_surface(rt); }
  eng::Instance& marker(double x, double y) { return rt.create(kMarker, x, y); }
  void frames(int n = 1) {
    for (int i = 0; i < n; ++i) rt.step_frame();
  }
  // The frame's pixel over a room position, through view 0.
  eng::Colour at(double x, double y) const {
    const eng::View& v = rt.view(0);
    return eng::pixel_colour(r.frame().get(static_cast<int>(std::floor(x - v.x)), static_cast<int>(std::floor(y - v.y))));
  }
  bool in_view(double x, double y) const {
    const eng::View& v = rt.view(0);
    return x >= v.x && y >= v.y && x < v.x + v.width && y < v.y + v.height;
  }
  void move_viewer(double x, double y) {
    viewer_inst().x = x;
    viewer_inst().y = y;
  }
};

}  // namespace lighting::testing
