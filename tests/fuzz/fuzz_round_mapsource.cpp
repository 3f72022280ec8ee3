// Map sources and outline tables are text a person edits: any bytes must
// compile into a room file and pieces, or be refused with a
// MapSourceError. Rooms above a million pixels are skipped: the raster's
// cost grows with the room, and the real rooms are far smaller.
#include <cstddef>
#include <cstdint>
#include <string>

#include "round/map_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    world::MapSource m = world::parse_map_source(text, "fuzz.map");
    if (double(m.width) * m.height <= 1e6) world::compile_map(m, [](const std::string&) { return 1; });
  } catch (const world::MapSourceError&) {
  }
  try {
    world::parse_outlines_tsv(text, "fuzz.tsv");
  } catch (const world::MapSourceError&) {
  }
  return 0;
}
