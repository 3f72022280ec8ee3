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
inline constexpr eng::KindId kShadows = 10, kSurface = 11, kLight = 20, light_corner = 21, wall_kind = 22,
                             kVisibleWall = 23, environment = 24, kDoors = 30, doors2 = 31, kVent = 32,
                             kConsole = 33, kCameras = 37, kStorage = 38, large_flame = 39, small_flame = 40,
                             kViewer = 50, kMarker = 51, kFloor = 52, prop_kind = 53, kBody = 54;
// Backgrounds (kSpace, floor_art, kHull) and sprites.
inline constexpr int kSpace = 1, floor_art = 2, kHull = 3, live_floor = 19, viewer_art = 10, marker_art = 11, door_art = 12,
                     vent_art = 13, soft_prop = 14, block_kind = 15, red_patch = 16, flame_art = 17, body_art = 18;

inline constexpr eng::Colour floor_colour = eng::make_colour_rgb(200, 100, 60);
inline constexpr eng::Colour space_colour = eng::make_colour_rgb(0, 0, 80);
inline constexpr eng::Colour red_colour = eng::make_colour_rgb(255, 0, 0);
inline constexpr eng::Colour prop_colour = eng::make_colour_rgb(240, 240, 240);
inline constexpr int room_w = 1200, room_h = 900, view_w = 480, view_h = 320;

// The square outline and the viewer 80 px before it.
inline constexpr double sq_x = 600, sq_y = 430, sq_side = 40;
inline constexpr double viewer_x = 520, viewer_y = 450;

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
    c.art.bg_map1_floor = floor_art;
    c.art.bg_map1 = kHull;
    c.outlines = [] {
      Outlines o;
      o[0] = {{sq_x, sq_y}, {sq_x, sq_y + sq_side}, {sq_x + sq_side, sq_y + sq_side}, {sq_x + sq_side, sq_y}};
      return o;
    };
    attach(rt, c);
    rt.set_draw_backend(&backend);
    rt.set_sprite_source(&facts);
    rt.set_surface_size(view_w, view_h);
    rt.add_room(room(o.with_shadows));
    rt.start();
    viewer = rt.first(kViewer)->id;
  }
  LitRoom() : LitRoom(Options{}) {}

  void add_art() {
    // The map pictures are backgrounds; the live floor is a sprite of its
    // own number, so a scene read from the sprite store would show nothing.
    r.backgrounds().put(kSpace, eng::Image(64, 64, eng::make_pixel(space_colour, 255)));
    r.backgrounds().put(floor_art, eng::Image(800, 500, eng::make_pixel(floor_colour, 255)));
    r.backgrounds().put(kHull, eng::Image(900, 700));  // clear
    store.put(live_floor, flat(800, 500, floor_colour));
    store.put(viewer_art, flat(8, 8, eng::make_colour_rgb(0, 255, 0), 4, 4));
    store.put(marker_art, flat(1, 1, red_colour));
    store.put(door_art, framed(12, 40, 8, 6, 20));
    store.put(vent_art, framed(20, 14, 2, 10, 7));
    store.put(soft_prop, soft_disc(20, prop_colour));
    store.put(block_kind, flat(40, 40, eng::make_colour_rgb(90, 90, 90)));
    store.put(red_patch, flat(120, 120, red_colour));
    store.put(flame_art, flat(6, 6, eng::make_colour_rgb(255, 255, 0), 3, 3));
    store.put(body_art, flat(10, 6, eng::make_colour_rgb(255, 0, 255), 5, 3));
    for (int n : {viewer_art, marker_art, door_art, vent_art, soft_prop, block_kind, red_patch, flame_art, body_art})
      facts.add(n, eng::MaskKind::bounding_box);
  }

  void define_kinds() {
    rt.define_kind(kShadows, "Shadows");
    rt.define_kind(kSurface, "Surface");
    rt.define_kind(kLight, "Light").sprite = block_kind;
    rt.define_kind(light_corner, "LightCorner", kLight).sprite = block_kind;
    rt.define_kind(wall_kind, "Wall").sprite = block_kind;
    rt.define_kind(kVisibleWall, "VisibleWall", wall_kind).sprite = block_kind;
    rt.define_kind(environment, "EnvironmentParent");
    rt.define_kind(prop_kind, "Prop", environment).sprite = soft_prop;
    rt.define_kind(kDoors, "Doors").sprite = door_art;
    rt.define_kind(doors2, "Doors2", kDoors).sprite = door_art;
    rt.define_kind(kVent, "Vent").sprite = vent_art;
    rt.define_kind(kConsole, "Console").sprite = soft_prop;
    rt.define_kind(kCameras, "SecurityCameras").sprite = soft_prop;
    rt.define_kind(kStorage, "Storage").sprite = soft_prop;
    rt.define_kind(large_flame, "LargeFlame").sprite = flame_art;
    rt.define_kind(small_flame, "SmallFlame").sprite = flame_art;
    rt.define_kind(kViewer, "Viewer").sprite = viewer_art;
    rt.define_kind(kMarker, "Marker").sprite = marker_art;
    rt.define_kind(kBody, "DeadPlayer").sprite = body_art;
    eng::ObjectKind& floor = rt.define_kind(kFloor, "Floor");
    floor.sprite = live_floor;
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
    v.width = view_w;
    v.height = view_h;
    v.port_width = view_w;
    v.port_height = view_h;
    v.hborder = view_w / 2;
    v.vborder = view_h / 2;
    rd.view_follow[0] = "Viewer";
    rd.placements.push_back({kFloor, 1, 240, 240, {}});
    if (with_shadows) rd.placements.push_back({kShadows, 2, 0, 0, {}});
    rd.placements.push_back({kViewer, 3, viewer_x, viewer_y, {}});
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
