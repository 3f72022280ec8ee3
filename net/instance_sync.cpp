// Instance sync: the sync records, the announcement and its variable queue,
// the record routines, the received sync messages, the sending phase's
// records, and the driver's side (copies made, mirroring).
//
//   records          find, add, remove, clear, link
//   variable queue   cvn_instance_sync_var_add
//   announcing       cvn_instance_sync, the wire-id allocator, the message
//   record routines  set, destroy, handover, instance4d
//   received         8/26-30, 61, 62, 63, 9, 25
//   sending phase    variables and moves of every record
//   driver           copies of received announcements, mirroring
#include <cmath>
#include <numbers>
#include <utility>

#include "net/client_parts.h"

namespace net {

namespace {

// A sync id is a wire id plus this base. The wire carries only the 16-bit wire id, while records,
// actions and the game work with the sum.
constexpr int64_t sync_id_base = SyncRecord::sync_id_base;
// XServer_gainSyncID steps through this many ids from range_start_, and receive_sync_range uses
// the same number to check that a range fits 16 bits.
constexpr int wire_ids_per_range = 1000;
constexpr size_t sync_slot_count = 14;
// Stands in for the instance number in a destroy action when queue_destroy finds no record for the
// sync id.
constexpr int no_instance = -4;

// The engine's built-in variables, the only ones a sync reads off an
// instance or writes onto its copy.
constexpr std::string_view builtin_variables[] = {
    "x",           "y",           "direction",    "speed",       "visible",     "sprite_index", "image_index",
    "image_speed", "image_xscale", "image_yscale", "image_alpha", "image_angle", "image_blend"};

bool is_builtin(std::string_view name) {
  for (std::string_view b : builtin_variables)
    if (b == name) return true;
  return false;
}

// Kinds of the sync message: once 0, extended 1, full 2; the message id
// without and with the alternative bit.
constexpr uint8_t sync_ids[3][2] = {{wire::c2s_sync_once, wire::c2s_sync_once_alt},
                                    {wire::c2s_sync_extended, wire::c2s_sync_extended_alt},
                                    {wire::c2s_sync_full, wire::c2s_sync_full_alt}};
// These index the rows of sync_ids, so their order must match the table's.
constexpr int kind_once = 0, kind_extended = 1, kind_full = 2;

// The room callback held by the actions wins over the host's current room when it is set; an empty
// one must not be called, hence the test.
int step_room(Parts& p) { return p.actions.room ? p.actions.room() : p.host.current_room(); }

}  // namespace

// -- Records ---------------------------------------------------------------------

const SyncRecord* Replicator::record(int64_t sync_id) const {
  auto it = records_.find(sync_id);
  return it == records_.end() ? nullptr : &it->second;
}

// A number that keys a record is a sync id; otherwise the instance map
// turns an instance into its sync id.
const SyncRecord* Replicator::XServer_instance_find(double id) const {
  // The fraction of the id is cut off in both lookups. Record ids are tried first, so a number
  // that is both a record's id and an instance means the record.
  if (const SyncRecord* r = record(static_cast<int64_t>(id))) return r;
  auto it = instance_map_.find(static_cast<int>(id));
  return it == instance_map_.end() ? nullptr : record(it->second);
}

// Defers to the const overload so that both share one lookup order. The cast is sound because this
// overload runs on a non-const Replicator, whose records are not const either.
SyncRecord* Replicator::XServer_instance_find(double id) {
  return const_cast<SyncRecord*>(std::as_const(*this).XServer_instance_find(id));
}

// Keeps records_, ids_ and instance_map_ in step; an instance of 0 means none is linked yet. The
// id must not be on record already: the map entry would be replaced but ids_ would list it twice.
// XServer_gainSyncID hands out only unused ids, and receive_sync removes an old record first.
SyncRecord& Replicator::add_record(SyncRecord r) {
  const int64_t id = r.sync_id;
  if (r.instance) instance_map_[r.instance] = id;
  ids_.push_back(id);
  return records_.insert_or_assign(id, std::move(r)).first->second;
}

// Undoes add_record in all three containers and ignores an unknown id. Pointers and references to
// the record are dead afterwards, so callers read what they need first.
void Replicator::remove_record(int64_t sync_id) {
  auto it = records_.find(sync_id);
  if (it == records_.end()) return;
  if (it->second.instance) instance_map_.erase(it->second.instance);
  std::erase(ids_, sync_id);
  records_.erase(it);
}

// The one routine that drops every sync record (logout, a new
// initialisation, the end of a versus match).
void Replicator::XServer_clear_instances() {
  records_.clear();
  ids_.clear();
  instance_map_.clear();
}

// Ties a received record to the copy made for it, in both directions: the record gets its
// instance, and the map lets game code find the record by instance. Returns 0 when the record has
// gone in the meantime.
int Replicator::XServer_linksync(int instance, int64_t sync_id) {
  auto it = records_.find(sync_id);
  if (it == records_.end()) return 0;
  it->second.instance = instance;
  instance_map_[instance] = sync_id;
  if (p_.options.debugging)
    p_.debug("LinkSync: " + std::to_string(sync_id) + " ==> " + std::to_string(instance));
  return instance;
}

// -- The variable queue ------------------------------------------------------------

int Replicator::cvn_instance_sync_var_add(const eng::Value& name, const eng::Value& v, double precision) {
  // Slots gather here until the next cvn_instance_sync sends them and empties the queue, so
  // variables are added before the instance is announced.
  if (!name.is_text()) {
    p_.client.XServer_error(
        "cvn_instance_sync_var_add: Expected argument 1 to be a string. Please note variable names should be "
        "written with quotes.");
    return 0;
  }
  // Fourteen fit; the text keeps the number it has always shown.
  if (slots_.size() >= sync_slot_count) {
    p_.client.XServer_error("You cannot sync more than 13 variables!");
    return 0;
  }
  slots_.push_back(SyncSlot{name.text(), v, precision});
  return 1;
}

void Replicator::empty_queue() {
  slots_.clear();
  variable_map_.clear();
}

// -- Announcing ------------------------------------------------------------------------

int Replicator::XServer_gainSyncID() {
  // The position moves before it is tested, so a range starting at 5000 gives 5001 first and 5000
  // only after 5999. A thousand tries test each offset once. The position is kept between calls,
  // so a freed id is not taken again until the search comes round to it.
  for (int tries = 0; tries < wire_ids_per_range; ++tries) {
    range_position_ = (range_position_ + 1) % wire_ids_per_range;
    if (!records_.count(range_start_ + range_position_ + sync_id_base)) return range_start_ + range_position_;
  }
  return -1;  // every wire id of the range is in use
}

// The last position is seeded with the current one, so the first speed estimate in mirror_synced
// measures movement from here. Owner is set before the event runs so that the event can read it.
void Replicator::run_user_event_12(int instance, PlayerId owner) {
  Host& h = p_.host;
  h.set(instance, "__iself_last_x", h.get(instance, "x"));
  h.set(instance, "__iself_last_y", h.get(instance, "y"));
  h.set(instance, "owner", static_cast<double>(owner));
  h.run_user_event(instance, 12);
}

int64_t Replicator::cvn_instance_sync(const eng::Value& instance, const eng::Value& kind,
                                      const std::vector<std::string>& builtins) {
  p_.client.XServer_verify();
  if (!instance.is_number()) {
    p_.client.XServer_error("cvn_instance_sync: Got a string as instance (argument 0), but it should be a real.");
    return 0;
  }
  if (!kind.is_number()) {
    p_.client.XServer_error("cvn_instance_sync: Expected the second argument to be a real, but got a string.");
    return 0;
  }
  // Everything from here on ends at empty_queue, so an instance that does not exist, or a call
  // made while can_sync is off, still uses up the queued variables and returns 0.
  const int room = step_room(p_);
  const int inst = static_cast<int>(instance.num());
  int64_t result = 0;
  Host& h = p_.host;
  if (h.instance_exists(inst) && p_.options.can_sync) {
    // Built-ins join behind the variables queued by hand and share their fourteen slots. Unknown
    // names and those past the last free slot are skipped without an error.
    for (const std::string& name : builtins)
      if (is_builtin(name) && slots_.size() < sync_slot_count)
        slots_.push_back(SyncSlot{name, h.get(inst, name), wire::default_precision});
    const int bits = static_cast<int>(kind.num());
    const bool alt = bits & 8;
    // The widest kind is tested first because its bits include the narrower ones: 7 is full, 3
    // extended, 1 once. Bit 8 only picks the alternative message, so 11 is extended with alt set.
    // A value such as 2, without bit 1, gives -1 and the error below.
    const int k = (bits & 7) == 7 ? kind_full : (bits & 3) == 3 ? kind_extended : (bits & 1) ? kind_once : -1;
    const wire::Pos4D pos{h.get(inst, "x").num(), h.get(inst, "y").num(), h.get(inst, "speed").num(),
                          h.get(inst, "direction").num()};
    const uint32_t object = static_cast<uint32_t>(h.get(inst, "object_index").num());
    // Filled before the user event runs and cleared with the queue at the end, so the map
    // describes this announcement only while its event is running.
    variable_map_ = slots_;
    if (k < 0) {
      p_.client.XServer_error(
          "cvn_instance_sync: Invalid second argument. The argument should be is_onetime, is_extended, or is_full");
    } else if (k == kind_once) {
      // A one-time sync takes no wire id and leaves no record, so nothing follows it on the wire.
      // It returns 1 where the lasting kinds return their sync id.
      send_sync(k, alt, object, -1, pos, step_room(p_));
      run_user_event_12(inst, p_.players.own_id);
      result = 1;
    } else if (int wire_id = XServer_gainSyncID(); wire_id < 0) {
      // Every wire id is in use: refused outright rather than reusing one
      // another copy still answers to.
      if (p_.host.debug_mode())
        p_.host.error_box(
            "This client is syncing more than 1000 instances at the same time. There's a limit on the number of "
            "instances a client can sync. If you need more, you should destroy others.");
    } else {
      const int64_t sync_id = wire_id + sync_id_base;
      // Sent while the slots are still queued, since send_sync reads them from slots_. The record
      // below starts from the same position, so only a later change counts as a move.
      send_sync(k, alt, object, sync_id, pos, room);
      SyncRecord r;
      r.sync_id = sync_id;
      r.instance = inst;
      r.pos = pos;
      r.motion.start_at(pos);
      r.full = k == kind_full;
      r.owner = p_.players.own_id;
      // Stored without marking it changed. An extended record holds only this variable at first; a
      // full one also takes the queued variables, each marked changed so that the next sending
      // phase sends it.
      r.vars["room"] = SyncVariable{static_cast<double>(room)};
      if (r.full)
        for (const SyncSlot& s : slots_) {
          r.vars.insert_or_assign(s.name, SyncVariable{s.value, s.precision});
          r.variable_changed.push_back(s.name);
          r.variable_names.push_back(s.name);
        }
      add_record(std::move(r));
      // For a full sync the own player's room replaces the one in the record, or 0 when none is
      // set. cvn_instance_set marks it for sending only if it differs from the value already
      // there.
      if (k == kind_full) {
        const eng::Value* own_room = nullptr;
        auto it = p_.players.own.values.find("room");
        if (it != p_.players.own.values.end()) own_room = &it->second;
        cvn_instance_set(static_cast<double>(sync_id), "room", own_room ? *own_room : eng::Value(0));
      }
      // Set before the user event so that the event can already read the id.
      h.set(inst, "syncID", static_cast<double>(sync_id));
      run_user_event_12(inst, p_.players.own_id);
      result = sync_id;
    }
  }
  empty_queue();
  return result;
}

void Replicator::send_sync(int kind, bool alt, uint32_t object, int64_t sync_id, const wire::Pos4D& pos, int room) {
  wire::FrameWriter& w = p_.connection.writer;
  // The service must know the right room before the announcement, so an own room that is missing,
  // not a number or different from this one is sent first. The stored own value is not changed
  // here.
  auto own_room = p_.players.own.values.find("room");
  if (own_room == p_.players.own.values.end() || !own_room->second.is_number() ||
      own_room->second.num() != room) {
    w.begin();
    wire::write_variable(w, p_.connection.enc.slot(wire::Slot::own_variable), "room", static_cast<double>(room),
                         wire::default_precision);
    w.send(wire::c2s_own_variable);
  }
  wire::SyncHeader head;
  // Subtracting the base gives back the 16-bit id; a one-time sync has none and writes 0.
  head.wire_id = kind == kind_once ? 0 : static_cast<uint16_t>(sync_id - sync_id_base);
  head.object_index = object;
  head.pos = pos;
  head.variable_count = static_cast<int>(slots_.size());
  if (wire::write_sync_header(w.begin(), head, kind != kind_once) != wire::Error::none) return;
  for (const SyncSlot& s : slots_)
    wire::write_variable(w, p_.connection.enc.slot(wire::Slot::sync_message), s.name, s.value, s.precision);
  w.send(sync_ids[kind][alt ? 1 : 0]);
}

// -- Record routines -------------------------------------------------------------------

int Replicator::cvn_instance_set(double id, const std::string& name, const eng::Value& v) {
  // Accepts a sync id or an instance. Nothing is sent here: changes are only marked, and
  // send_sync_records puts them on the wire.
  SyncRecord* r = XServer_instance_find(id);
  if (!r) {
    p_.debug("cvn_instance_set_*: Unknown instance " + eng::Value(id).str());
    return 0;
  }
  struct PositionPart {
    const char* name;
    double wire::Pos4D::*field;
  };
  static constexpr PositionPart parts[] = {{"x", &wire::Pos4D::x},
                                            {"y", &wire::Pos4D::y},
                                            {"speed", &wire::Pos4D::speed},
                                            {"direction", &wire::Pos4D::direction}};
  // The four motion fields live in pos rather than in vars and travel together in one position
  // message. Setting a field to the value it already has does not mark a move.
  for (const auto& part : parts) {
    if (name != part.name) continue;
    const double n = v.num();
    if (r->pos.*part.field != n) {
      r->pos.*part.field = n;
      r->has_moved = true;
    }
    return 1;
  }
  auto it = r->vars.find(name);
  if (it == r->vars.end()) {
    r->variable_names.push_back(name);
    r->variable_changed.push_back(name);
    r->vars.emplace(name, SyncVariable{v});
    return 1;
  }
  // The list holds names, not values, so the sending phase sends the value as it stands then. An
  // equal value is not marked and costs no traffic.
  if (!(it->second.value == v)) r->variable_changed.push_back(name);
  it->second.value = v;
  return 1;
}

// Each field goes through the comparison in cvn_instance_set, so calling this every frame for an
// instance at rest sends nothing.
void Replicator::XServer_instance4d(int64_t sync_id, const wire::Pos4D& pos) {
  const double id = static_cast<double>(sync_id);
  cvn_instance_set(id, "x", pos.x);
  cvn_instance_set(id, "y", pos.y);
  cvn_instance_set(id, "speed", pos.speed);
  cvn_instance_set(id, "direction", pos.direction);
}

// Removes the record on this side only. mirror_synced uses it for full records of another room;
// cvn_instance_sync_destroy is the one that also tells the service.
int Replicator::cvn_instance_sync_destroy_silent(double id) {
  const SyncRecord* r = XServer_instance_find(id);
  if (!r) return 0;
  remove_record(r->sync_id);
  return 1;
}

int Replicator::cvn_instance_sync_destroy(double id) {
  // Below the sync ids every number is an instance.
  const SyncRecord* r = nullptr;
  // Unlike XServer_instance_find, this reads the number one way only: below the base as an
  // instance, from the base up as a sync id.
  if (id < static_cast<double>(sync_id_base)) {
    auto it = instance_map_.find(static_cast<int>(id));
    if (it != instance_map_.end()) r = record(it->second);
  } else {
    r = record(static_cast<int64_t>(id));
  }
  if (!r) return 0;
  // Taken before remove_record, which frees the record r points to.
  const uint16_t wire_id = r->wire_id();
  remove_record(r->sync_id);
  wire::FrameWriter& w = p_.connection.writer;
  w.begin().write_u16(wire_id);
  w.send(wire::c2s_sync_destroy);
  return 1;
}

// Only sends the request. The owner in the record stays as it is until receive_instance_owner
// brings a new one.
void Replicator::cvn_instance_handover(double id) {
  const SyncRecord* r = XServer_instance_find(id);
  if (!r) return;
  wire::FrameWriter& w = p_.connection.writer;
  w.begin().write_u16(r->wire_id());
  w.send(wire::c2s_instance_handover);
}

void Replicator::cvn_instance_handover_all() {
  const std::vector<int64_t> ids = ids_;
  for (int64_t id : ids)
    if (const SyncRecord* r = record(id)) cvn_instance_handover(r->instance);
}

// -- Received -------------------------------------------------------------------------------

// An announcement is read whole before anything changes.
void Replicator::receive_sync(uint8_t id, eng::Reader& r) {
  if (p_.options.debugging) p_.debug("Syncing instance...");
  const bool once = id == wire::s2c_sync_once || id == wire::s2c_sync_once_alt;
  const bool full = id == wire::s2c_sync_full || id == wire::s2c_sync_full_alt;
  auto sender = p_.connection.dec.players.read(r);
  if (!sender) return;
  auto head = wire::read_sync_header(r, !once);
  if (!head || !r.ok()) return;
  const int64_t sync_id = once ? -1 : head->wire_id + sync_id_base;
  Action a;
  a.type = once ? action_sync_once : full ? action_sync_full : action_sync_extended;
  a.from = *sender;
  // The seven fixed values fill indexes 0 to 6 and the variables follow from 7 on, with names kept
  // parallel to args. create_copy reads by these positions, so both places must change together.
  a.args = {static_cast<double>(sync_id), static_cast<double>(head->object_index), head->pos.x, head->pos.y,
            head->pos.direction, head->pos.speed, static_cast<double>(head->variable_count)};
  a.names = {"syncID", "object_index", "x", "y", "direction", "speed", "variable_count"};
  for (int i = 0; i < head->variable_count; ++i) {
    auto rec = wire::read_variable(r, p_.connection.dec.slot(wire::Slot::sync_message));
    if (!rec || !r.ok()) return;
    a.args.push_back(std::move(rec->value));
    a.names.push_back(std::move(rec->name));
  }
  if (!once) {
    // A repeated announcement replaces the old copy as a destroy would.
    if (records_.count(sync_id)) queue_destroy(sync_id);
    // The record exists from the moment of receipt, before there is an instance, so updates that
    // arrive ahead of the copy's creation find it. create_copy links the instance later.
    SyncRecord rec;
    rec.sync_id = sync_id;
    rec.pos = head->pos;
    rec.motion.start_at(head->pos);
    rec.full = full;
    rec.owner = *sender;
    rec.vars["room"] = SyncVariable{static_cast<double>(p_.host.current_room())};
    if (full)
      for (size_t i = 7; i < a.args.size(); ++i) {
        rec.vars.insert_or_assign(a.names[i], SyncVariable{a.args[i]});
        rec.variable_names.push_back(a.names[i]);
      }
    add_record(std::move(rec));
  }
  p_.actions.push(std::move(a));
}

namespace {

// The u16 wire id and its record, with the debug line when there is none.
SyncRecord* record_by_wire_id(Replicator& rep, eng::Reader& r, uint16_t& wire_id) {
  // Null means either a short message or an unknown id; callers tell them apart by asking r.ok()
  // themselves.
  wire_id = r.u16();
  if (!r.ok()) return nullptr;
  return const_cast<SyncRecord*>(rep.record(wire_id + sync_id_base));
}

}  // namespace

void Replicator::receive_instance_variable(eng::Reader& r) {
  uint16_t wire_id = 0;
  SyncRecord* rec = record_by_wire_id(*this, r, wire_id);
  if (!r.ok()) return;
  if (!rec) {
    if (p_.options.debugging) p_.debug("Server sent unknown syncID");
    return;
  }
  auto v = wire::read_variable(r, p_.connection.dec.slot(wire::Slot::sync_record));
  if (!v || !r.ok()) return;
  // The change is not added to variable_changed, so a received value is not sent back to the
  // service.
  auto it = rec->vars.find(v->name);
  if (it != rec->vars.end()) it->second.value = std::move(v->value);
  else rec->vars.emplace(std::move(v->name), SyncVariable{std::move(v->value)});
}

void Replicator::receive_instance_position(eng::Reader& r) {
  uint16_t wire_id = 0;
  SyncRecord* rec = record_by_wire_id(*this, r, wire_id);
  auto pos = wire::read_4d(r);
  if (!pos || !r.ok()) return;
  if (!rec) {
    if (p_.options.debugging) p_.debug("Server sent unknown syncID");
    return;
  }
  // A received position goes into motion and leaves pos and has_moved alone, so it is not sent
  // back. mirror_synced puts the shown result on the copy.
  rec->motion.retarget(*pos);
  XServer_updatecoords(rec->motion, p_.host.platform().now_us(), tick_length_us());
}

void Replicator::receive_instance_owner(eng::Reader& r) {
  uint16_t wire_id = 0;
  SyncRecord* rec = record_by_wire_id(*this, r, wire_id);
  auto owner = p_.connection.dec.players.read(r);
  if (!owner || !r.ok()) return;
  if (!rec) {
    if (p_.options.debugging) p_.debug("Received takeover-request for instance that does not exist.");
    return;
  }
  rec->owner = *owner;
}

// The record goes at once while the instance is dealt with later, when the action is handled. The
// action therefore carries the instance number, which could no longer be looked up by then.
void Replicator::queue_destroy(int64_t sync_id) {
  const SyncRecord* rec = record(sync_id);
  const int instance = rec ? rec->instance : no_instance;
  if (p_.options.debugging) {
    p_.debug("Destroy " + std::to_string(sync_id));
    p_.debug("IID: " + std::to_string(instance));
  }
  p_.actions.push(Action{action_sync_destroy, 0, {static_cast<double>(sync_id), static_cast<double>(instance)}, {"", ""}});
  remove_record(sync_id);
}

void Replicator::receive_sync_destroy(eng::Reader& r) {
  const uint16_t wire_id = r.u16();
  if (r.ok()) queue_destroy(wire_id + sync_id_base);
}

// A range whose last wire id would pass 65535 is ignored: those ids would
// wrap into another client's range.
void Replicator::receive_sync_range(eng::Reader& r) {
  const uint16_t start = r.u16(), max = r.u16();
  // With 1000 ids to a range, a start of 64536 ends exactly at 65535 and is accepted, while 64537
  // would end at 65536 and is not. The previous range then stays in use.
  if (!r.ok() || start + (wire_ids_per_range - 1) > 65535) return;
  range_start_ = start;
  range_max_ = max;
  range_position_ = 0;
}

// -- Sending phase ------------------------------------------------------------------------

void Replicator::send_sync_records() {
  // Read once, so that every record in this pass advances to the same moment.
  const int64_t now = p_.host.platform().now_us();
  const double tick = tick_length_us();
  wire::FrameWriter& w = p_.connection.writer;
  for (int64_t id : ids_) {
    // at() throws for a missing key, so this relies on ids_ and records_ holding the same ids.
    // Nothing in the loop may add or remove records.
    SyncRecord& rec = records_.at(id);
    // Only full records of other owners are moved along here; the positions of own ones are read
    // off the instance in mirror_synced.
    if (rec.full && rec.owner != p_.players.own_id) XServer_updateposition(rec.motion, tuning_.method, now, tick);
    for (const std::string& name : rec.variable_changed) {
      auto v = rec.vars.find(name);
      if (v == rec.vars.end()) continue;
      w.begin().write_u16(rec.wire_id());
      wire::write_variable(w, p_.connection.enc.slot(wire::Slot::sync_record), name, v->second.value,
                           v->second.precision);
      w.send(wire::c2s_instance_variable);
    }
    rec.variable_changed.clear();
    // However many of the four fields changed since the last pass, one message carries them all.
    if (rec.has_moved) {
      rec.has_moved = false;
      XServer_send_instance4d(rec.wire_id(), rec.pos);
    }
  }
}

// -- Driver: the copies of received announcements ----------------------------------------------

void Replicator::create_copy(const Action& a) {
  Host& h = p_.host;
  const int64_t sync_id = static_cast<int64_t>(a.args[0].num());
  const int kind = static_cast<int>(a.args[1].num());
  const bool once = a.type == action_sync_once;
  if (p_.options.debugging) {
    static constexpr const char* kinds[] = {"is_onetime", "is_extended", "is_full"};
    std::string line = std::string("Received instance to sync: ") +
                       kinds[once ? 0 : a.type == action_sync_extended ? 1 : 2];
    if (a.type == action_sync_full) line += " " + std::to_string(kind) + " / " + h.object_name(kind);
    p_.debug(line);
  }
  // A kind this client lacks: no copy, and the record goes silently so
  // such announcements cannot pile up.
  if (!h.object_exists(kind)) {
    if (!once) remove_record(sync_id);
    return;
  }
  // While this is off, cvn_instance_sync announces nothing, so a creation event that syncs its own
  // instance does not send the copy back out as a new one. Each way out below must turn it on
  // again.
  p_.options.can_sync = false;
  const int inst = h.create_instance(kind, a.args[2].num(), a.args[3].num());
  // The instance may already be gone once creation returns. A lasting record is then destroyed
  // with a message to the service; a one-time copy has no record to remove.
  if (!h.instance_exists(inst)) {
    p_.options.can_sync = true;
    if (!once) cvn_instance_sync_destroy(static_cast<double>(sync_id));
    return;
  }
  // Set before the variables, so a variable named direction or speed overrides the header's value.
  h.set(inst, "direction", a.args[4]);
  h.set(inst, "speed", a.args[5]);
  if (!once) h.set(inst, "syncID", static_cast<double>(sync_id));
  variable_map_.clear();
  // The map receives every variable, built-in or not, so the user event can find those that are
  // not written onto the instance.
  for (size_t i = 7; i < a.args.size() && i < a.names.size(); ++i) {
    variable_map_.push_back(SyncSlot{a.names[i], a.args[i], wire::default_precision});
    // A non-finite number stays in the variables and off the instance.
    const bool finite = !a.args[i].is_number() || std::isfinite(a.args[i].num());
    if (is_builtin(a.names[i]) && finite) h.set(inst, a.names[i], a.args[i]);
  }
  // Set again after the variables so that the header's position wins over a variable named x or y.
  // It must also precede the user event, which records the last position from these.
  h.set(inst, "x", a.args[2]);
  h.set(inst, "y", a.args[3]);
  // Linked before the user event, so that the event can already reach the record through its
  // instance.
  if (!once) XServer_linksync(inst, sync_id);
  // A one-time copy's user event runs with the creation over.
  if (once) p_.options.can_sync = true;
  run_user_event_12(inst, a.from);
  // For a lasting copy syncing stays off through the user event as well and returns only here.
  p_.options.can_sync = true;
  variable_map_.clear();
}

// -- Driver: mirroring -------------------------------------------------------------------------

void Replicator::mirror_synced(int room) {
  Host& h = p_.host;
  // A copy of the list: a destroy below removes from it.
  for (size_t i = 0; i < ids_.size();) {
    // The index advances only past records that stay. When one is removed the next id slides into
    // its place, so with three ids and the second removed, index 1 then names the former third.
    const int64_t id = ids_[i];
    SyncRecord& rec = records_.at(id);
    // Nothing to mirror without a linked instance, such as a received record whose copy has not
    // been created yet.
    if (rec.instance == 0 || rec.instance == -1) {
      ++i;
      continue;
    }
    if (!h.instance_exists(rec.instance)) {
      if (p_.options.debugging) p_.debug("Instance " + std::to_string(rec.instance) + " does not exist");
      auto r = rec.vars.find("room");
      // A full record that belongs to another room is dropped silently when its instance is
      // missing here. In the other cases, including a record without a room variable, the service
      // is told of the destroy.
      const bool elsewhere = r != rec.vars.end() && r->second.value.num() != room;
      if (rec.full && elsewhere) cvn_instance_sync_destroy_silent(static_cast<double>(id));
      else cvn_instance_sync_destroy(static_cast<double>(id));
      continue;  // the record left the list
    }
    ++i;
    if (!rec.full) continue;
    if (rec.owner == p_.players.own_id) {
      // The last position is read before it is overwritten; the difference is the movement since
      // the previous pass.
      const double x = h.get(rec.instance, "x").num(), y = h.get(rec.instance, "y").num();
      const double lx = h.get(rec.instance, "__iself_last_x").num(), ly = h.get(rec.instance, "__iself_last_y").num();
      h.set(rec.instance, "__iself_last_x", x);
      h.set(rec.instance, "__iself_last_y", y);
      const double d = std::hypot(x - lx, y - ly);
      const double speed = h.get(rec.instance, "speed").num();
      wire::Pos4D pos{x, y, speed, h.get(rec.instance, "direction").num()};
      // Covers instances moved by setting x and y directly, whose speed reads 0. A step of 100 or
      // more is not turned into speed. Only the values sent change; the instance keeps its own
      // speed and direction.
      if (speed == 0 && d > 0 && d < 100 && p_.options.speed_polyfill) {
        // The y difference is negated because y grows downwards while angles run
        // counter-clockwise. From (10,10) to (13,6) gives speed 5 and about 53 degrees; straight
        // down gives -90, which becomes 270.
        double a = std::atan2(-(y - ly), x - lx) * 180 / std::numbers::pi;
        pos.speed = d;
        pos.direction = a < 0 ? a + 360 : a;
      }
      XServer_instance4d(id, pos);
    } else {
      const wire::Pos4D& s = rec.motion.shown;
      h.set(rec.instance, "x", s.x);
      h.set(rec.instance, "y", s.y);
      // The shown position is written on every pass, so the copy gets no speed of its own that
      // would move it in between.
      h.set(rec.instance, "speed", 0.0);
      h.set(rec.instance, "direction", s.direction);
    }
  }
}

}  // namespace net
