// The rooms as the build writes them: loading a room file with its
// outline table, adding the program's three rooms at start-up, and the
// lighting's config drawn from them and the kinds table.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "round/round.h"

namespace world {

namespace fs = std::filesystem;

// Reads room files and their outline tables from disk, registers the rooms with the runtime and
// hands the lighting what it needs of them. load_room turns each failure it detects into a
// RoomLoadError, which add_round_rooms returns as a message. The outlines are kept in a
// RoomOutlines component, and the callback made by lighting_config looks them up there by room
// name.
LoadedRoom load_room(const eng::Runtime& rt, const std::string& assets_dir, const std::string& name) {
  const fs::path dir = fs::path(assets_dir) / "rooms";
  LoadedRoom out;
  const fs::path json = dir / (name + ".json");
  std::error_code ec;
  // With the error code passed in, a failed check does not throw; it counts as missing.
  if (!fs::exists(json, ec)) throw RoomLoadError(json.string() + ": missing");
  try {
    out.room = eng::load_room_file(json.string(), rt);
  } catch (const eng::RoomError& e) {
    throw RoomLoadError(e.what());
  }
  // Outlines are stored under the name inside the file and looked up by the current room's name,
  // so a mismatch is refused here.
  if (out.room.name != name) throw RoomLoadError(json.string() + ": holds room " + out.room.name);
  const fs::path tsv = dir / (name + ".outlines.tsv");
  if (!fs::exists(tsv, ec)) return out;
  std::ifstream in(tsv, std::ios::binary);
  if (!in) throw RoomLoadError(tsv.string() + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  try {
    out.outlines = parse_outlines_tsv(text.str(), tsv.string());
  } catch (const MapSourceError& e) {
    throw RoomLoadError(e.what());
  }
  return out;
}

// The pointer leads into the stored vector and goes stale once that room's outlines are replaced.
const Outline* RoomOutlines::find(const std::string& room, const std::string& outline) const {
  auto it = by_room.find(room);
  if (it == by_room.end()) return nullptr;
  for (const Outline& o : it->second)
    if (o.name == outline) return &o;
  return nullptr;
}

std::optional<std::string> add_round_rooms(eng::Runtime& rt, const std::string& assets_dir) {
  std::vector<LoadedRoom> loaded;
  try {
    // All rooms load before the first is added, so a failure on the last one still leaves the
    // runtime unchanged.
    for (const char* name : round_rooms) loaded.push_back(load_room(rt, assets_dir, name));
  } catch (const RoomLoadError& e) {
    return std::string(e.what());
  }
  RoomOutlines& outlines = rt.find<RoomOutlines>() ? *rt.find<RoomOutlines>() : rt.emplace<RoomOutlines>();
  for (LoadedRoom& r : loaded) {
    // Must come before add_room, which is handed r.room by move, name included.
    outlines.by_room[r.room.name] = std::move(r.outlines);
    rt.add_room(std::move(r.room));
  }
  return std::nullopt;
}

lighting::Config lighting_config(const eng::Runtime& rt) {
  lighting::Config c;
  lighting::Kinds& k = c.kinds;
  k.shadows = kinds::Shadows;
  k.surface = kinds::Surface;
  // The parents, so the straight and the corner pieces are culled alike.
  k.light = sight_blocker_kind;
  k.wall = kinds::WallParent;
  k.environment_parent = kinds::EnvironmentParent;
  k.doors = door_kind;
  k.vent = kinds::Vent;
  k.security_cameras = kinds::SecurityCameras;
  k.storage = kinds::Storage;
  k.large_flame = kinds::LargeFlame;
  k.consoles = {console_kinds[0], console_kinds[1], console_kinds[2], console_kinds[3]};
  k.visible_wall = visible_wall_kind;
  c.art.bg_space = rt.background_number("bg_space");
  c.art.bg_map1_floor = rt.background_number("bg_map1_floor");
  c.art.bg_map1 = rt.background_number("bg_map1");
  c.door_box = door_shadow_box;
  // Runs at each call, not when the config is built, so it follows room changes and finds outlines
  // added later.
  c.outlines = [&rt] {
    lighting::Outlines out;
    const RoomOutlines* kept = rt.find<RoomOutlines>();
    if (!kept) return out;
    for (size_t t = 0; t < out.size(); ++t) {
      // List 0 takes "shadow0", list 1 "shadow1" and so on; a missing name leaves its list empty
      // without shifting the others.
      const Outline* o = kept->find(rt.room_name(), "shadow" + std::to_string(t));
      if (!o) continue;
      for (const Point& p : o->points) out[t].push_back({p.x, p.y});
    }
    return out;
  };
  return c;
}

}  // namespace world
