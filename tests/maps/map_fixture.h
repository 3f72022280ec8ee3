// A room as the program loads it, for the validator: a runtime with the
// build's sprites (collision facts from the drawn pictures), the round's
// kinds, and a room from its built file or from a source compiled on the
// spot, entered and ready to test.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/gfx.h"
#include "engine/gfx/runtime_backend.h"
#include "engine/runtime/runtime.h"
#include "round/round.h"

namespace maptest {

// The build's asset directory and the checked-in sources.
std::string built_assets();
std::string source_path(const std::string& room);  // assets/maps/<room>.map
std::string read_file(const std::string& path);

struct MapRun {
  eng::Runtime rt;
  eng::SpriteStore store;
  eng::StoreSprites facts{store};
  std::vector<world::Outline> outlines;
  eng::RoomData room;

  MapRun();
  MapRun(const MapRun&) = delete;
  // Enters the room (its instances made, room start run).
  void enter(eng::RoomData data, std::vector<world::Outline> outlines);
};

// The room as the program loads it from <build>/assets/rooms.
std::unique_ptr<MapRun> load_built(const std::string& room);
// The checked-in source of `room` with `edit` applied to its text, compiled
// as the build does, then `tamper` applied to the compiled pieces and room
// file text, and loaded.
std::unique_ptr<MapRun> load_edited(const std::string& room, const std::function<void(std::string&)>& edit,
                                    const std::function<void(world::CompiledRoom&)>& tamper = {});
// Replaces the first occurrence of `from` (which must be there) in `text`.
void replace_once(std::string& text, const std::string& from, const std::string& to);

}  // namespace maptest
