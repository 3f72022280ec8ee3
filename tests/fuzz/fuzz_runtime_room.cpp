// Room files come from disk and may be hand-edited: any bytes must either
// load as a room that the runtime can enter and run (creation values and
// all, through collisions and line tests), or be refused with a RoomError.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/runtime/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  eng::Runtime rt;
  eng::SpriteTable sprites;
  sprites.add_box(1, 32, 32);
  sprites.add_box(2, 16, 16, 8, 8, eng::MaskKind::precise, 2);
  rt.set_sprite_source(&sprites);
  eng::ObjectKind& wall = rt.define_kind(1, "Wall");
  wall.indexed = true;
  wall.sprite = 1;
  eng::ObjectKind& player = rt.define_kind(2, "Player");
  player.sprite = 2;
  player.on_collision(1, [](eng::Runtime& r, eng::Instance& i) {
    r.place_meeting(i, i.x + 1, i.y, 1);
    r.collision_line(i.x, i.y, i.x + 100, i.y + 50, 1);
  });
  rt.define_kind(3, "Child", 1);
  try {
    eng::RoomData room = eng::parse_room(std::string(reinterpret_cast<const char*>(data), size), rt, "fuzz");
    rt.add_room(std::move(room));
    rt.start();
    rt.step_frame();
  } catch (const eng::RoomError&) {
  }
  return 0;
}
