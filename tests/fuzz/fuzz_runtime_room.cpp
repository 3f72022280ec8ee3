// Room files come from disk and may be hand-edited: any bytes must either
// load as a room that the runtime can enter and run, or be refused with a
// RoomError.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/runtime/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  eng::Runtime rt;
  rt.define_kind(1, "Wall").indexed = true;
  rt.define_kind(2, "Player");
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
