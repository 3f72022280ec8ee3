// The validator's rooms: built files or edited sources, in a runtime with
// the build's sprites.
#include "tests/maps/map_fixture.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/resources/resources.h"

namespace maptest {

std::string built_assets() { return eng::built_assets_dir(); }
std::string source_path(const std::string& room) { return std::string(AIRLOCK_SOURCE_DIR) + "/assets/maps/" + room + ".map"; }

std::string read_file(const std::string& path) {
  // Binary mode keeps line endings as they are on disk, so a search string in an edit meets the
  // same bytes on each platform.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

namespace {

eng::MaskKind mask_of(eng::MaskShape m) {
  switch (m) {
    case eng::MaskShape::precise: return eng::MaskKind::precise;
    case eng::MaskShape::box: return eng::MaskKind::bounding_box;
    // Leaves the switch for the return below it, so a shape without a mask becomes an empty one.
    case eng::MaskShape::none: break;
  }
  return eng::MaskKind::empty;
}

// The registry is read once per test program; sprites are loaded into each
// runtime's own store.
const eng::ResourceRegistry& registry() {
  // Built on the first call and shared afterwards. If the lambda throws, the static stays
  // uninitialised and the next call tries the load again.
  static const eng::ResourceRegistry reg = [] {
    std::string why;
    auto r = eng::ResourceRegistry::load(built_assets(), &why);
    if (!r) throw std::runtime_error("no built assets: " + why);
    r->set_generated_dir(built_assets());
    return std::move(*r);
  }();
  return reg;
}

// Gives -1 for a name the registry lacks. Both compile_map and write_room_json take this function
// as their lookup, so they number backgrounds alike.
int background_number(const std::string& name) {
  const eng::BackgroundInfo* b = registry().background(name);
  return b ? b->number : -1;
}

}  // namespace

MapRun::MapRun() {
  const eng::ResourceRegistry& reg = registry();
  for (const eng::SpriteInfo& s : reg.sprites()) {
    // A sprite whose picture fails to load is skipped and gets no collision facts either.
    if (!store.load(s.number, {reg.sprite_png_path(s.number), s.frames, s.xorigin, s.yorigin, std::nullopt})) continue;
    facts.add(s.number, mask_of(s.mask));
  }
  // The runtime is handed the address of a member, so a MapRun must stay where it was built; the
  // deleted copy constructor also rules out moves.
  rt.set_sprite_source(&facts);
  // The core's Background kind, under its own number: the rooms place it.
  rt.define_kind(12, "Background");
  world::define_round_kinds(rt);
}

void MapRun::enter(eng::RoomData data, std::vector<world::Outline> o) {
  outlines = std::move(o);
  // Copied before the next line moves data away; swapped, room would be left with a moved-from
  // value.
  room = data;
  rt.start(rt.add_room(std::move(data)));
}

std::unique_ptr<MapRun> load_built(const std::string& room) {
  auto run = std::make_unique<MapRun>();
  world::LoadedRoom r = world::load_room(run->rt, built_assets(), room);
  run->enter(std::move(r.room), std::move(r.outlines));
  return run;
}

std::unique_ptr<MapRun> load_edited(const std::string& room, const std::function<void(std::string&)>& edit,
                                    const std::function<void(world::CompiledRoom&)>& tamper) {
  std::string text = read_file(source_path(room));
  if (edit) edit(text);
  world::CompiledRoom c = world::compile_map(world::parse_map_source(text, room + ".map"), background_number);
  if (tamper) {
    tamper(c);
    // The room is parsed from room_json below, so the text is written again for tampered pieces to
    // reach it.
    c.room_json = world::write_room_json(c.source, c.pieces, background_number);
  }
  auto run = std::make_unique<MapRun>();
  eng::RoomData data = eng::parse_room(c.room_json, run->rt, room);
  run->enter(std::move(data), c.source.outlines);
  return run;
}

void replace_once(std::string& text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  // Throwing here stops a test from running on an unedited source when the map's wording has
  // changed.
  if (at == std::string::npos) throw std::runtime_error("the source has no \"" + from + "\"");
  text.replace(at, from.size(), to);
}

}  // namespace maptest
