// Shared set-up for the runtime tests: a runtime in test mode with a fake
// sprite table and a log that handlers write to.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/runtime/runtime.h"

namespace eng::testing {

// Sprite numbers of the fake sprite table.
enum Sprites {
  box16_sprite = 1,      // 16 x 16 box mask, origin top-left
  box32_sprite = 2,      // 32 x 32 box mask
  diamond_sprite = 3,    // 17 x 17 precise diamond (|dx| + |dy| <= 8), origin centre
  no_mask_sprite = 4,     // empty mask
  anim4_sprite = 5,      // 4 frames, 8 x 8 box
  two_frame_sprite = 6,   // 8 x 8 precise, frame 0 left half set, frame 1 right half
};

inline SpriteTable make_sprites() {
  SpriteTable t;
  t.add_box(box16_sprite, 16, 16);
  t.add_box(box32_sprite, 32, 32);
  SpriteFacts d;
  d.width = d.height = 17;
  d.xorigin = d.yorigin = 8;
  d.bbox_right = d.bbox_bottom = 16;
  d.mask_kind = MaskKind::precise;
  Mask m(17, 17);
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 17; ++x)
      if (std::abs(x - 8) + std::abs(y - 8) <= 8) m.set(x, y);
  d.masks.push_back(m);
  t.add(diamond_sprite, d);
  t.add_box(no_mask_sprite, 8, 8, 0, 0, MaskKind::empty);
  t.add_box(anim4_sprite, 8, 8, 0, 0, MaskKind::bounding_box, 4);
  SpriteFacts two;
  two.frames = 2;
  two.width = two.height = 8;
  two.bbox_right = two.bbox_bottom = 7;
  two.mask_kind = MaskKind::precise;
  for (int f = 0; f < 2; ++f) {
    Mask half(8, 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 4; ++x) half.set(x + 4 * f, y);
    two.masks.push_back(half);
  }
  t.add(two_frame_sprite, two);
  return t;
}

struct RuntimeTest : ::testing::Test {
  Runtime rt;
  SpriteTable sprites = make_sprites();
  std::vector<std::string> log;

  RuntimeTest() { rt.set_sprite_source(&sprites); }

  // A handler that appends "<tag>:<instance id>" to the log.
  Handler note(const std::string& tag) {
    return [this, tag](Runtime&, Instance& i) { log.push_back(tag + ":" + std::to_string(i.id)); };
  }
  // A one-room order so the runtime has a room to run in.
  void start_room(int w = 640, int h = 480) {
    RoomData r;
    r.name = "rm_test";
    r.width = w;
    r.height = h;
    rt.add_room(r);
    rt.start();
  }
};

}  // namespace eng::testing
