// The replication plug-in as the client meets it: received messages by id,
// the sending phase, the smoothing and mirroring calls, the sync actions,
// clearing and reset; and the client's public routines over it.
//
//   Replication   receive, send, smooth, mirror, clear, handle_action
//   reset         a new initialisation
//   facade        Client's position and instance-sync routines
#include "net/client_parts.h"

namespace net {

// The result says only that the id belongs to replication; it stays true when the handler drops a
// damaged payload. The position messages are tested before the switch because they form a range of
// ids, and the handler needs the id itself to tell which form of position follows.
bool Replicator::receive(Client&, uint8_t id, eng::Reader& r) {
  if (wire::is_position_message(id)) {
    receive_player_position(id, r);
    return true;
  }
  switch (id) {
    case wire::s2c_player_position_full: receive_player_position_full(r); return true;
    case wire::s2c_sync_extended:
    case wire::s2c_sync_extended_alt:
    case wire::s2c_sync_once:
    case wire::s2c_sync_once_alt:
    case wire::s2c_sync_full:
    // Six ids share this handler, so the id goes along to tell them apart.
    case wire::s2c_sync_full_alt: receive_sync(id, r); return true;
    case wire::s2c_sync_destroy: receive_sync_destroy(r); return true;
    case wire::s2c_sync_range: receive_sync_range(r); return true;
    case wire::s2c_instance_variable: receive_instance_variable(r); return true;
    case wire::s2c_instance_position: receive_instance_position(r); return true;
    case wire::s2c_instance_owner: receive_instance_owner(r); return true;
  }
  return false;
}

// Sync records first, then the own position.
void Replicator::send(Client&, int) {
  send_sync_records();
  // Sends nothing while no dirty bit is set, and may hold the position back when the prediction
  // from the last one sent still matches.
  send_own_position();
}

void Replicator::smooth(Client&) { smooth_players(); }

void Replicator::mirror(Client&, int room) { mirror_synced(room); }

// Logout: the records and the range go; the own position and the tuning
// stay for the next login.
void Replicator::clear(Client&) {
  XServer_clear_instances();
  empty_queue();
  range_start_ = range_max_ = 0;
  range_position_ = 0;
}

// Goes further than clear: the tuning returns to its defaults and the sent position to its initial
// state. With skips_left at 0, the next own position that has a dirty bit is sent whatever the
// prediction says.
void Replicator::reset() {
  tuning_ = Tuning{};
  sent_ = SentPosition{};
  XServer_clear_instances();
  empty_queue();
  range_start_ = range_max_ = 0;
  range_position_ = 0;
  p_.options.can_sync = true;
}

bool Replicator::handle_action(Client&, const Action& a) {
  switch (a.type) {
    case action_sync_once:
    case action_sync_extended:
    case action_sync_full:
      // An action with fewer than seven arguments creates no copy but still counts as handled.
      if (a.args.size() >= 7) create_copy(a);
      return true;
    case action_sync_destroy: {
      // A missing argument becomes 0, which stands for no instance. The existence test covers an
      // instance that is already gone by the time the action runs.
      const int inst = a.args.size() > 1 ? static_cast<int>(a.args[1].num()) : 0;
      if (inst != 0 && p_.host.instance_exists(inst)) p_.host.destroy_instance(inst);
      return true;
    }
  }
  return false;
}

// -- The facade ----------------------------------------------------------------------------

void Client::cvn_optimize_set_sendspeed(int preset) { p_->replicator.cvn_optimize_set_sendspeed(preset); }
void Client::cvn_optimize_set_spc(int method) { p_->replicator.cvn_optimize_set_spc(method); }
// With n at 3, up to three correctly predicted positions are skipped after a send and the fourth
// goes out. The skips left are refilled from n only when a position is sent.
void Client::cvn_optimize_set_max_skip(int n) { p_->replicator.cvn_optimize_set_max_skip(n); }

int Client::cvn_instance_sync_var_add(const eng::Value& name, const eng::Value& v, double precision) {
  return p_->replicator.cvn_instance_sync_var_add(name, v, precision);
}

int64_t Client::cvn_instance_sync(const eng::Value& instance, const eng::Value& kind,
                                  const std::vector<std::string>& builtins) {
  return p_->replicator.cvn_instance_sync(instance, kind, builtins);
}

PlayerId Client::cvn_instance_get_owner(double id) const {
  const SyncRecord* r = p_->replicator.XServer_instance_find(id);
  return r ? r->owner : 0;
}

namespace {

// "x", "y", "speed" and "direction" read the shown position.
const eng::Value* record_value(const SyncRecord& r, const std::string& name, eng::Value& scratch) {
  static constexpr std::pair<std::string_view, double wire::Pos4D::*> shown[] = {
      {"x", &wire::Pos4D::x}, {"y", &wire::Pos4D::y}, {"speed", &wire::Pos4D::speed},
      {"direction", &wire::Pos4D::direction}};
  // These four names are matched before the record's variables, so a stored variable called "x" is
  // never returned here.
  for (const auto& [n, field] : shown)
    if (name == n) {
      // The shown fields are plain doubles, so the value is built in the caller's scratch, which
      // must outlive the returned pointer.
      scratch = r.motion.shown.*field;
      return &scratch;
    }
  auto it = r.vars.find(name);
  return it == r.vars.end() ? nullptr : &it->second.value;
}

}  // namespace

double Client::cvn_instance_get_real(double id, const std::string& name) const {
  const SyncRecord* r = p_->replicator.XServer_instance_find(id);
  eng::Value scratch;
  const eng::Value* v = r ? record_value(*r, name, scratch) : nullptr;
  // A missing record, a missing variable and a text value all give 0.
  return v && v->is_number() ? v->num() : 0;
}

std::string Client::cvn_instance_get_string(double id, const std::string& name) const {
  const SyncRecord* r = p_->replicator.XServer_instance_find(id);
  eng::Value scratch;
  const eng::Value* v = r ? record_value(*r, name, scratch) : nullptr;
  return v && v->is_text() ? v->text() : "";
}

int Client::cvn_instance_isreal(double id, const std::string& name) const {
  const SyncRecord* r = p_->replicator.XServer_instance_find(id);
  // An unknown id counts as real, so cvn_instance_get returns the number 0 for it. A known record
  // without the variable counts as not real and gives an empty string instead.
  if (!r) return 1;
  eng::Value scratch;
  const eng::Value* v = record_value(*r, name, scratch);
  return v && v->is_number();
}

eng::Value Client::cvn_instance_get(double id, const std::string& name) const {
  if (cvn_instance_isreal(id, name)) return cvn_instance_get_real(id, name);
  return cvn_instance_get_string(id, name);
}

int Client::cvn_instance_set(double id, const std::string& name, const eng::Value& v) {
  return p_->replicator.cvn_instance_set(id, name, v);
}

int Client::cvn_instance_is_owner(double id) const {
  const SyncRecord* r = p_->replicator.XServer_instance_find(id);
  // An id without a record counts as owned by this client, although cvn_instance_get_owner gives 0
  // for it.
  return !r || r->owner == p_->players.own_id;
}

void Client::cvn_instance_handover(double id) { p_->replicator.cvn_instance_handover(id); }
void Client::cvn_instance_handover_all() { p_->replicator.cvn_instance_handover_all(); }
int Client::cvn_instance_sync_destroy(double id) { return p_->replicator.cvn_instance_sync_destroy(id); }
int Client::cvn_instance_sync_destroy_silent(double id) {
  return p_->replicator.cvn_instance_sync_destroy_silent(id);
}

eng::Value Client::cvn_instance_sync_variable(const std::string& name) const {
  for (const SyncSlot& s : p_->replicator.variable_map())
    if (s.name == name) return s.value;
  return 0;
}

int Client::XServer_instanceN() const { return static_cast<int>(p_->replicator.ids().size()); }

int Client::XServer_instanceID(int n) const {
  const auto& ids = p_->replicator.ids();
  if (n < 0 || n >= static_cast<int>(ids.size())) return 0;
  // The index follows creation order. Each listed id must have a record, since the pointer is used
  // without a test. A received copy that is not linked yet gives 0, the same as an index out of
  // range.
  return p_->replicator.record(ids[static_cast<size_t>(n)])->instance;
}

int Client::XServer_instance_isfull(int n) const {
  const auto& ids = p_->replicator.ids();
  if (n < 0 || n >= static_cast<int>(ids.size())) return 0;
  return p_->replicator.record(ids[static_cast<size_t>(n)])->full;
}

int Client::XServer_gainSyncID() { return p_->replicator.XServer_gainSyncID(); }

void Client::XServer_clear_instances() { p_->replicator.XServer_clear_instances(); }

}  // namespace net
