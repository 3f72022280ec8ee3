// Rooms: the room order, entering and leaving a room, and the room files.
//
//   order        add_room, lookups, the change requests
//   changing     change_room (end of frame), enter_room
//   files        parse_room / load_room_file (JSON, checked field by field)
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/runtime/runtime.h"
#include "engine/runtime/spatial_index.h"

namespace eng {

// ------------------------------------------------------------------ order

int Runtime::add_room(RoomData room) {
  // The position in this list is the room's index everywhere else, and goto_next and goto_previous
  // step through it in the order the rooms were added.
  rooms_.list.push_back(std::move(room));
  return static_cast<int>(rooms_.list.size()) - 1;
}

// Names are not checked for repeats when a room is added, so of two rooms with the same name the
// one added first is found; -1 means no match.
int Runtime::room_index(const std::string& name) const {
  for (size_t i = 0; i < rooms_.list.size(); ++i)
    if (rooms_.list[i].name == name) return static_cast<int>(i);
  return -1;
}

// Before start() the current index is -1, and the answer is then an empty string instead of a read
// outside the list.
std::string Runtime::room_name() const {
  return rooms_.current >= 0 ? rooms_.list[static_cast<size_t>(rooms_.current)].name : std::string();
}

// Only records the request; step_frame acts on it after drawing, so the handler that asked
// finishes in the old room. A refused index leaves pending as it was, so of several requests the
// last valid one wins.
void Runtime::goto_room(int index) {
  if (index < 0 || index >= room_count()) {
    platform_.debug("room change to a room outside the order ignored: " + std::to_string(index));
    return;
  }
  rooms_.pending = index;
}

// The map compares with std::less<>, so a string_view is looked up without building a std::string.
// An unknown name gives -1, which background_image turns into an error.
int Runtime::background_number(std::string_view name) const {
  auto it = rooms_.background_names.find(name);
  return it == rooms_.background_names.end() ? -1 : it->second;
}

// The order does not wrap: with three rooms, index 2 asks for 3, which goto_room logs and ignores.
void Runtime::goto_next() { goto_room(rooms_.current + 1); }
void Runtime::goto_previous() { goto_room(rooms_.current - 1); }
// The same index goes through the whole change, so room_end runs and the placements are made anew,
// while persistent instances live on with their state.
void Runtime::restart_room() { goto_room(rooms_.current); }

// Enters the room at once and without a room_end event, as no room is being left. A bad index
// throws here, where goto_room would only log it.
void Runtime::start(int room) {
  if (room < 0 || room >= room_count()) throw std::out_of_range("start: no room " + std::to_string(room));
  enter_room(room);
}

// --------------------------------------------------------------- changing

void Runtime::change_room(int index) {
  // Cleared before any event runs, so that a goto_room call from a room_end, create or room_start
  // handler survives and is acted on at the end of the next frame.
  rooms_.pending = -1;
  run_phase(EventType::room_end);
  // Leaving a room is not destroying: no destroy events run (a destroy
  // event means the instance is gone from the game, not that its room
  // ended); persistent instances keep their place in the order.
  for (auto& p : table_.all)
    if (p->alive_ && !p->persistent) unlink(*p);
  // unlink only marks and unregisters; this frees the instances and drops them from the member
  // lists before the new room adds its own.
  compact();
  // On-screen keys belong to the screen that added them: every room's
  // controllers add their own in their create events and nothing deletes
  // them, so keys left from the last room would act (and pile up) here. A
  // finger still on one keeps its key held until it lifts.
  input_.clear_virtual_keys();
  enter_room(index);
}

// The order matters: the size must be set before the index is reset to it, and the index must be
// ready before the placements are made, because make_instance puts indexed kinds into it.
void Runtime::enter_room(int index) {
  rooms_.current = index;
  const RoomData& rd = rooms_.list[static_cast<size_t>(index)];
  rooms_.width = rd.width;
  rooms_.height = rd.height;
  set_frame_rate(rd.speed);
  views_enabled = rd.views_enabled;
  views_.list = rd.views;
  rooms_.backgrounds = rd.backgrounds;
  table_.index->reset(rooms_.width, rooms_.height);
  for (Instance* p : table_.indexed) {
    p->in_index_ = false;  // the cells they were in are gone
    if (p->alive_) reindex(*p);
  }

  // The placement's values, then the create event, one instance at a time:
  // a create event measures and labels its instance with the scale, angle,
  // colour and variables the room gave it (a door's box from its scale).
  for (const Placement& pl : rd.placements) {
    // On a restart, a persistent instance placed with id 7 still holds that id, so its placement
    // is skipped and its create event does not run twice. The kind test is needed because
    // make_instance uses the kind without checking it.
    if (table_.by_id.count(pl.id) || !info_of(pl.kind)) continue;  // a persistent one is still here
    Instance& in = make_instance(pl.kind, pl.id, pl.x, pl.y);
    for (const auto& [name, value] : pl.values)
      if (!builtin_set(in, name, value)) in.set_var(name, value);
    run_event(in, {EventType::create, 0});
    // The create event may have moved or resized the instance, so its index entry is renewed,
    // unless it destroyed itself.
    if (in.alive_) reindex(in);
  }
  // Done after all placements, since the target may be any of them. If no usable instance of the
  // kind exists, the view follows nothing.
  for (int i = 0; i < view_count; ++i) {
    const std::string& f = rd.view_follow[static_cast<size_t>(i)];
    if (f.empty()) continue;
    KindId k = kind_by_name(f);
    if (k == no_kind) k = static_cast<KindId>(parse_number(f).value_or(no_kind));
    const Instance* t = first(k);
    views_.list[static_cast<size_t>(i)].follow = t ? t->id : no_instance;
  }
  // Runs once the room is complete, and reaches the persistent instances that came along as well
  // as the new ones.
  run_phase(EventType::room_start);
}

// ------------------------------------------------------------------ files

namespace {

using nlohmann::json;

// Being noreturn lets functions such as to_value end in a call to it without a return value.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
  throw RoomError(where + ": " + what);
}

// Reads one object's fields, refusing names it does not know so that a typo
// in a hand-edited file is reported rather than silently ignored.
class Fields {
 public:
  // Keeps a reference to the JSON object, which must outlive this reader.
  Fields(const json& j, std::string where) : j_(j), where_(std::move(where)) {
    if (!j.is_object()) fail(where_, "expected an object");
  }
  // Call once every field has been read.
  void done() const {
    for (auto it = j_.begin(); it != j_.end(); ++it)
      if (!seen_.count(it.key())) fail(where_, "unknown field \"" + it.key() + "\"");
  }
  // Marks the name as known even when it is absent; done() relies on each optional field being
  // asked for.
  bool has(const std::string& k) { seen_.insert(k); return j_.contains(k); }
  // Throws the JSON library's own exception for a missing key, so callers ask has() first.
  const json& at(const std::string& k) { seen_.insert(k); return j_.at(k); }
  double number(const std::string& k, double def) {
    if (!has(k)) return def;
    const json& v = j_.at(k);
    if (!v.is_number()) fail(where_, "\"" + k + "\" must be a number");
    return v.get<double>();
  }
  // Goes through double, so 640.0 is accepted and 640.5 refused, and the range is tested before
  // the cast, which could not represent a huge value. The default is tested too and must lie in
  // range if it can be used.
  int integer(const std::string& k, int def, int lo, int hi) {
    const double d = number(k, def);
    if (d != std::floor(d) || d < lo || d > hi)
      fail(where_, "\"" + k + "\" must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
    return static_cast<int>(d);
  }
  bool boolean(const std::string& k, bool def) {
    if (!has(k)) return def;
    const json& v = j_.at(k);
    if (!v.is_boolean()) fail(where_, "\"" + k + "\" must be true or false");
    return v.get<bool>();
  }
  std::string text(const std::string& k, const std::string& def) {
    if (!has(k)) return def;
    const json& v = j_.at(k);
    if (!v.is_string()) fail(where_, "\"" + k + "\" must be a text");
    return v.get<std::string>();
  }
  // A pair of numbers [a, b].
  std::pair<double, double> pair(const std::string& k, std::pair<double, double> def) {
    if (!has(k)) return def;
    const json& v = j_.at(k);
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
      fail(where_, "\"" + k + "\" must be two numbers [a, b]");
    return {v[0].get<double>(), v[1].get<double>()};
  }
  const std::string& where() const { return where_; }

 private:
  const json& j_;
  std::string where_;
  std::set<std::string> seen_;
};

// The port and border messages in parse_view spell this limit out as 65536 and must change with
// it.
constexpr int max_room_side = 1 << 16;

// A number is compared as a double before it becomes a KindId, so a negative or huge one cannot
// wrap into a valid kind. Unlike Fields::integer, 3.0 is refused here.
KindId resolve_kind(const json& v, const Runtime& rt, const std::string& where) {
  KindId k = no_kind;
  if (v.is_string()) k = rt.kind_by_name(v.get<std::string>());
  else if (v.is_number_integer() && v.get<double>() >= 0 && v.get<double>() <= max_kind) k = v.get<KindId>();
  if (k == no_kind || !rt.kind(k)) fail(where, "unknown object kind " + v.dump());
  return k;
}

Value to_value(const json& v, const std::string& where) {
  if (v.is_number()) return Value(v.get<double>());
  if (v.is_boolean()) return Value(v.get<bool>());
  if (v.is_string()) return Value(v.get<std::string>());
  fail(where, "a creation value must be a number, a text or true/false");
}

// A view listed in the file is visible by default, while the ones not listed keep View's own
// default and stay hidden.
View parse_view(const json& j, const std::string& where, std::string& follow, int& index) {
  Fields f(j, where);
  View v;
  index = f.integer("index", 0, 0, view_count - 1);
  v.visible = f.boolean("visible", true);
  v.x = f.number("x", 0);
  v.y = f.number("y", 0);
  v.width = f.integer("width", 320, 1, max_room_side);
  v.height = f.integer("height", 240, 1, max_room_side);
  v.angle = f.number("angle", 0);
  if (f.has("port")) {
    const json& p = f.at("port");
    if (!p.is_array() || p.size() != 4) fail(where, "\"port\" must be [x, y, width, height]");
    for (const auto& n : p)
      if (!n.is_number_integer() || n.get<double>() < -max_room_side || n.get<double>() > max_room_side)
        fail(where, "\"port\" must hold whole numbers from -65536 to 65536");
    v.port_x = p[0].get<int>();
    v.port_y = p[1].get<int>();
    v.port_width = p[2].get<int>();
    v.port_height = p[3].get<int>();
  } else {
    // Without a port the view is shown at its own size, one room pixel to one surface pixel.
    v.port_width = v.width;
    v.port_height = v.height;
  }
  const auto border = f.pair("border", {0, 0});
  if (border.first < 0 || border.second < 0 || border.first > max_room_side || border.second > max_room_side)
    fail(where, "\"border\" must be two numbers from 0 to 65536");
  // Fractions are cut off: a border of 10.7 becomes 10.
  v.hborder = static_cast<int>(border.first);
  v.vborder = static_cast<int>(border.second);
  const auto speed = f.pair("follow_speed", {-1, -1});
  v.hspeed = speed.first;
  v.vspeed = speed.second;
  follow = f.text("follow", "");
  f.done();
  return v;
}

// A background by its number or by a name the runtime knows.
int background_image(Fields& f, const Runtime& rt) {
  // A missing image gives -1, and a value that is neither text nor number ends in integer()'s
  // error.
  if (!f.has("image") || !f.at("image").is_string()) return f.integer("image", -1, -1, 1 << 30);
  const std::string name = f.at("image").get<std::string>();
  int n = rt.background_number(name);
  if (n < 0) fail(f.where(), "unknown background \"" + name + "\"");
  return n;
}

Background parse_background(const json& j, const Runtime& rt, const std::string& where) {
  Fields f(j, where);
  Background b;
  b.image = background_image(f, rt);
  b.visible = f.boolean("visible", true);
  b.foreground = f.boolean("foreground", false);
  b.tile_h = f.boolean("tile_h", true);
  b.tile_v = f.boolean("tile_v", true);
  b.x = f.number("x", 0);
  b.y = f.number("y", 0);
  const auto speed = f.pair("speed", {0, 0});
  b.hspeed = speed.first;
  b.vspeed = speed.second;
  const auto scale = f.pair("scale", {1, 1});
  b.xscale = scale.first;
  b.yscale = scale.second;
  b.blend = f.integer("blend", 0xFFFFFF, 0, 0xFFFFFF);
  b.alpha = f.number("alpha", 1);
  f.done();
  return b;
}

Placement parse_placement(const json& j, const Runtime& rt, const std::string& where) {
  Fields f(j, where);
  Placement p;
  if (!f.has("kind")) fail(where, "missing \"kind\"");
  p.kind = resolve_kind(f.at("kind"), rt, where);
  if (!f.has("id")) fail(where, "missing \"id\"");
  // The default 0 is below the allowed minimum but is never used, as the id's presence was checked
  // just above.
  p.id = f.integer("id", 0, 1, static_cast<int>(last_placed_id));
  p.x = f.number("x", 0);
  p.y = f.number("y", 0);
  if (f.has("values")) {
    const json& vals = f.at("values");
    if (!vals.is_object()) fail(where, "\"values\" must be an object");
    // The JSON library keeps object keys sorted, so the values are applied in key order, not in
    // the order they were written.
    for (auto it = vals.begin(); it != vals.end(); ++it) p.values.emplace_back(it.key(), to_value(it.value(), where));
  }
  f.done();
  return p;
}

template <class Fn>
void each_in(Fields& f, const std::string& key, Fn&& fn) {
  // A missing list counts as empty. Each element gets its own place for messages, such as "room
  // views[1]".
  if (!f.has(key)) return;
  const json& arr = f.at(key);
  if (!arr.is_array()) fail(f.where(), "\"" + key + "\" must be a list");
  for (size_t i = 0; i < arr.size(); ++i) fn(arr[i], f.where() + " " + key + "[" + std::to_string(i) + "]");
}

}  // namespace

// Returns a room only when every field has passed; the first problem throws, so a caller never
// gets a half-read one.
RoomData parse_room(const std::string& json_text, const Runtime& rt, const std::string& source_name) {
  json j;
  try {
    j = json::parse(json_text);
  } catch (const json::exception& e) {
    fail(source_name, std::string("not valid JSON: ") + e.what());
  }
  RoomData rd;
  Fields f(j, source_name);
  rd.name = f.text("name", "");
  if (rd.name.empty()) fail(source_name, "missing \"name\"");
  rd.width = f.integer("width", 640, 1, max_room_side);
  rd.height = f.integer("height", 480, 1, max_room_side);
  rd.speed = f.integer("speed", 60, 1, 1000);
  rd.colour = f.integer("colour", 0, 0, 0xFFFFFF);
  rd.views_enabled = f.boolean("views_enabled", false);
  std::set<int> view_seen;
  each_in(f, "views", [&](const json& v, const std::string& where) {
    std::string follow;
    int index = 0;
    View view = parse_view(v, where, follow, index);
    // The index defaults to 0, so two views that both leave it out are reported here.
    if (!view_seen.insert(index).second) fail(where, "view " + std::to_string(index) + " given twice");
    if (!follow.empty() && rt.kind_by_name(follow) == no_kind) fail(where, "unknown object kind to follow: " + follow);
    rd.views[static_cast<size_t>(index)] = view;
    rd.view_follow[static_cast<size_t>(index)] = follow;
  });
  each_in(f, "backgrounds", [&](const json& b, const std::string& where) {
    rd.backgrounds.push_back(parse_background(b, rt, where));
  });
  std::set<InstanceId> ids;
  each_in(f, "instances", [&](const json& p, const std::string& where) {
    Placement pl = parse_placement(p, rt, where);
    // Ids need to be unique only within the room. Without this check enter_room would skip the
    // second placement silently while the first is alive.
    if (!ids.insert(pl.id).second) fail(where, "instance id " + std::to_string(pl.id) + " used twice");
    rd.placements.push_back(std::move(pl));
  });
  f.done();
  return rd;
}

// The path doubles as the source name in messages. An empty file reaches the parser as empty text
// and is reported as invalid JSON.
RoomData load_room_file(const std::string& path, const Runtime& rt) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw RoomError(path + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  return parse_room(text.str(), rt, path);
}

}  // namespace eng
