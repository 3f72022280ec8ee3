// Own variables, shared globals, the other players and the own identity.
//
//   own variables   change detection; "x", "y", "speed", "direction" go to
//                   the own position's dirty bits instead
//   shared globals  changed when their text form changes
//   other players   readers by id, by arrival position, by name
//   received        presence, a player's variable, a global, identity
//   sending phase   changed globals, then changed own variables
#include "engine/base/text.h"
#include "net/client_parts.h"

namespace net {

// -- Own variables -------------------------------------------------------------

void Client::cvn_self_set(const std::string& name, const eng::Value& v) {
  XServer_verify();
  // The value's kind picks the path: only a number can reach the position fields, and any other
  // value is handled as text.
  if (v.is_number()) p_->players.set_own_real(name, v.num());
  else p_->players.set_own_string(name, v.text());
}

// Kept by name apart from the value, so it may be set before the variable exists. It marks nothing
// changed: send_changed_variables looks it up when the variable is next sent, and uses the default
// precision for names without an entry. Shared globals have a precision table of their own that
// this does not touch.
void Client::cvn_self_set_precision(const std::string& name, double precision) {
  p_->players.own.precision[name] = precision;
}

// Tries the four position names first and hands any other name to the own store, with a test that
// tells the store whether the old value equals the new one.
void Players::set_own_real(const std::string& name, double v) {
  struct PositionPart {
    const char* name;
    double OwnPosition::*field;
    int bit;
  };
  // Each field owns one bit, so changes add up in own_position.dirty: a new x and a new direction
  // give 1 | 8 = 9.
  static constexpr PositionPart parts[] = {{"x", &OwnPosition::x, 1},
                                            {"y", &OwnPosition::y, 2},
                                            {"speed", &OwnPosition::speed, 4},
                                            {"direction", &OwnPosition::direction, 8}};
  for (const auto& p : parts) {
    if (name != p.name) continue;
    // The comparison has to come before the assignment, or no change would ever be seen. Setting
    // the same number again leaves dirty as it was, and bits set earlier stay set.
    if (own_position.*p.field != v) own_position.dirty |= p.bit;
    own_position.*p.field = v;
    // Returning here keeps these names out of the own store, so send_changed_variables does not
    // send them as variables.
    return;
  }
  // A stored text that reads as no number counts as different.
  own.set(name, v, [v](const eng::Value& old) {
    // Compares across kinds: a stored text that parses as 5 equals a new number 5.
    std::optional<double> n = old.is_number() ? std::optional<double>(old.num()) : eng::parse_number(old.text());
    return n && *n == v;
  });
}

// There is no position check here: a text set under "x" goes to the own store as an ordinary
// variable and leaves own_position alone.
void Players::set_own_string(const std::string& name, const std::string& v) {
  own.set(name, v, [&v](const eng::Value& old) { return old.str() == v; });
}

// -- Shared globals ------------------------------------------------------------

void Client::cvn_global_set(const std::string& name, const eng::Value& v) {
  XServer_verify();
  p_->players.set_global(name, v);
}

// Two values with the same text form count as equal: 1.001 and 1.002 both
// read "1", and so do the number 1 and the text "1".
void Players::set_global(const std::string& name, const eng::Value& v) {
  globals.set(name, v, [&v](const eng::Value& old) { return old.str() == v.str(); });
}

// A name that was never set reads as the number 0; cvn_global_exists tells that apart from a
// stored 0.
eng::Value Client::cvn_global_get(const std::string& name) {
  XServer_verify();
  const auto& values = p_->players.globals.values;
  auto it = values.find(name);
  return it == values.end() ? eng::Value(0) : it->second;
}

// Does not convert: a global holding the text "5" gives 0 here, just like a missing one.
double Client::cvn_global_get_real(const std::string& name) const {
  const auto& values = p_->players.globals.values;
  auto it = values.find(name);
  return it != values.end() && it->second.is_number() ? it->second.num() : 0;
}

// The counterpart for text: a stored number gives an empty string, not its text form.
std::string Client::cvn_global_get_string(const std::string& name) const {
  const auto& values = p_->players.globals.values;
  auto it = values.find(name);
  return it != values.end() && it->second.is_text() ? it->second.text() : "";
}

// A missing global counts as a number, in step with the 0 that cvn_global_get returns for it.
int Client::cvn_global_isreal(const std::string& name) const {
  const auto& values = p_->players.globals.values;
  auto it = values.find(name);
  return it == values.end() || it->second.is_number();
}

int Client::cvn_global_exists(const std::string& name) const {
  return p_->players.globals.values.count(name) ? 1 : 0;
}

// -- Other players -------------------------------------------------------------

void Players::add(Player p) {
  order.push_back(p.id);
  others.emplace(p.id, std::move(p));
}

// Closes the gap in the arrival order, so later players move down one position: removing 7 from 5,
// 7, 9 moves 9 from position 2 to 1. A position is therefore good only until the next removal, and
// a loop that removes players must allow for the shift. An unknown id changes nothing.
void Players::remove(PlayerId id) {
  others.erase(id);
  std::erase(order, id);
}

// Leaves own_position, the own id and name, the admin rights and the master id as they are.
void Players::clear_session() {
  globals.clear();
  own.clear();
  others.clear();
  order.clear();
}

// Null means either an unknown player or a variable that player lacks. The result points into the
// player's record, so it must not be kept past remove or clear_session.
const eng::Value* Players::other_var(PlayerId id, const std::string& name) const {
  auto p = others.find(id);
  if (p == others.end()) return nullptr;
  auto v = p->second.vars.find(name);
  return v == p->second.vars.end() ? nullptr : &v->second;
}

int Client::cvn_other_count() const { return static_cast<int>(p_->players.order.size()); }

// Positions count from 0 in arrival order. The range check is done on the 64-bit value, before the
// cast; anything outside gives 0.
PlayerId Client::cvn_other_find(int64_t position) const {
  if (position < 0 || position >= cvn_other_count()) return 0;
  return p_->players.order[static_cast<size_t>(position)];
}

// Never the own player: the service does not announce it, so the own name is
// not among the records.
PlayerId Client::cvn_other_find_by_name(const std::string& name) const {
  // Ignores case and goes by the "name" variable, not Player::name, so a received change of that
  // variable changes the match. With equal names the earliest arrival wins.
  const std::string wanted = eng::to_lower(name);
  for (PlayerId id : p_->players.order) {
    const eng::Value* n = p_->players.other_var(id, "name");
    if (n && eng::to_lower(n->str()) == wanted) return id;
  }
  // No match gives -1, unlike cvn_other_find, which gives 0.
  return -1;
}

eng::Value Client::cvn_other_get(PlayerId id, const std::string& name) {
  XServer_verify();
  const eng::Value* v = p_->players.other_var(id, name);
  return v ? *v : eng::Value(0);
}

double Client::cvn_other_get_real(PlayerId id, const std::string& name) const {
  const eng::Value* v = p_->players.other_var(id, name);
  return v && v->is_number() ? v->num() : 0;
}

std::string Client::cvn_other_get_string(PlayerId id, const std::string& name) const {
  const eng::Value* v = p_->players.other_var(id, name);
  return v && v->is_text() ? v->text() : "";
}

int Client::cvn_other_isreal(PlayerId id, const std::string& name) const {
  const eng::Value* v = p_->players.other_var(id, name);
  return !v || v->is_number();
}

int Client::cvn_other_exists(PlayerId id, const std::string& name) const {
  return p_->players.other_var(id, name) ? 1 : 0;
}

int Client::cvn_other_admin_rights(PlayerId id) const {
  auto p = p_->players.others.find(id);
  return p == p_->players.others.end() ? 0 : p->second.admininfo;
}

// Nothing ever marks a player changed; kept for callers that ask.
int Client::cvn_other_has_changed(PlayerId) const { return 0; }

// Reading resets the marker: after an image_index arrives, the first call returns 1 and later ones
// 0 until another arrives.
int Client::XServer_other_index_changed(PlayerId id) {
  auto p = p_->players.others.find(id);
  if (p == p_->players.others.end()) return 0;
  int was = p->second.image_index_marker;
  p->second.image_index_marker = false;
  return was;
}

// -- Own identity ------------------------------------------------------------------

std::string Client::cvn_self_name() const { return p_->players.own_name; }
PlayerId Client::cvn_self_playerid() const { return p_->players.own_id; }
int Client::cvn_self_admin_rights() const { return p_->players.own_admininfo; }
PlayerId Client::cvn_master_player() const { return p_->players.master; }
int Client::cvn_self_ismaster() const { return p_->players.own_id == p_->players.master; }

// -- Received ------------------------------------------------------------------------

void receive_player_presence(Parts& p, const wire::Frame&, eng::Reader& r) {
  uint8_t kind = r.u8();
  auto id = p.connection.dec.players.read(r);
  if (!r.ok() || !id) return;
  const bool known = p.players.others.count(*id) > 0;
  // Kinds 0 and 2 add a player and differ only in the action queued, as do 1 and 3 for removal.
  // Other kinds are ignored.
  if (kind == 0 || kind == 2) {
    // A repeated arrival keeps the existing record with its variables and queues no action. This
    // also upholds what Players::add relies on: it appends to order unconditionally, so a known id
    // would be listed twice.
    if (known) {
      if (p.host.debug_mode())
        p.host.error_box("The server is sending corrupt data: The player that was supposed to login, is already logged in.");
      return;
    }
    auto name = wire::read_wire_string(r);
    if (!name) return;
    Player pl;
    pl.id = *id;
    pl.name = *name;
    // Gives the readers a name and numeric position values before the first variable message for
    // this player arrives.
    pl.vars = {{"name", *name}, {"x", 0.0}, {"y", 0.0}, {"speed", 0.0}, {"direction", 0.0}};
    p.players.add(std::move(pl));
    p.actions.push(Action{kind == 0 ? action_player_login : action_player_enter, *id, {eng::Value(*name)}, {""}});
  } else if (kind == 1 || kind == 3) {
    if (known) {
      p.players.remove(*id);
    } else if (p.host.debug_mode()) {
      p.host.error_box("Player possibly logged out without calling cvn_logout, and is now stuck in the server.");
    }
    // Queued even for an unknown player. The record is already gone by now, so looking up this id
    // gives the defaults unless the player has been added again.
    p.actions.push(Action{kind == 1 ? action_player_logout : action_player_leave, *id, {}, {}});
  }
}

void receive_player_variable(Parts& p, const wire::Frame&, eng::Reader& r) {
  auto id = p.connection.dec.players.read(r);
  if (!id) return;
  auto pl = p.players.others.find(*id);
  if (pl == p.players.others.end()) {
    if (p.host.debug_mode())
      p.host.error_box("Server is sending corrupt player info (variables): Player does not exist (id = " +
                       std::to_string(*id) + ")");
    return;
  }
  // Uses the own_variable slot because the value was an own variable to its sender;
  // send_changed_variables picks the same slot when writing.
  auto rec = wire::read_variable(r, p.connection.dec.slot(wire::Slot::own_variable));
  if (!rec || !r.ok()) return;
  // Set on every receipt, even if the value is the same. This test and the debug line must stay
  // above the insert, which moves the name and value out of rec.
  if (rec->name == "image_index") pl->second.image_index_marker = true;
  if (p.host.debug_mode()) p.debug(pl->second.vars["name"].str() + " -> *" + rec->name + " = " + rec->value.str());
  pl->second.vars.insert_or_assign(std::move(rec->name), std::move(rec->value));
}

void receive_global_variable(Parts& p, const wire::Frame&, eng::Reader& r) {
  auto rec = wire::read_variable(r, p.connection.dec.slot(wire::Slot::global_variable));
  if (!rec || !r.ok()) return;
  if (p.host.debug_mode()) p.debug("Global var " + rec->name + ", " + std::to_string(rec->type));
  // A received global is not ours to send back: not marked changed.
  p.players.globals.values.insert_or_assign(std::move(rec->name), std::move(rec->value));
}

// Each case stores only after a successful read, so a message cut short leaves the previous value
// in place.
void receive_identity(Parts& p, const wire::Frame& f, eng::Reader& r) {
  Players& pl = p.players;
  switch (f.id) {
    case wire::s2c_player_id:
      if (auto v = wire::read_player_id(r)) pl.own_id = *v;
      return;
    case wire::s2c_own_name:
      if (auto v = wire::read_wire_string(r)) pl.own_name = *v;
      return;
    case wire::s2c_admin_rights: {
      uint8_t v = r.u8();
      if (r.ok()) pl.own_admininfo = v;
      return;
    }
    case wire::s2c_player_admin_rights: {
      auto pid = p.connection.dec.players.read(r);
      uint8_t v = r.u8();
      if (!pid || !r.ok()) return;
      auto other = pl.others.find(*pid);
      if (other != pl.others.end()) other->second.admininfo = v;
      else if (p.host.debug_mode()) p.host.error_box("Server is sending corrupt admin info");
      return;
    }
    case wire::s2c_master_player:
      if (auto v = p.connection.dec.players.read(r)) pl.master = *v;
      return;
  }
}

// -- Sending phase -----------------------------------------------------------------------

void send_changed_variables(Parts& p) {
  struct Phase {
    VariableStore& store;
    wire::Slot slot;
    uint8_t message;
  };
  const Phase phases[] = {{p.players.globals, wire::Slot::global_variable, wire::c2s_global_variable},
                          {p.players.own, wire::Slot::own_variable, wire::c2s_own_variable}};
  wire::FrameWriter& w = p.connection.writer;
  for (const Phase& ph : phases) {
    for (const std::string& name : ph.store.changed) {
      // The value is fetched now, not when it was marked, so a variable set several times since
      // the last send goes out with its latest value.
      auto v = ph.store.values.find(name);
      if (v == ph.store.values.end()) continue;
      if (ph.message == wire::c2s_own_variable && p.host.debug_mode())
        p.debug("Sending variable " + name + " = " + v->second.str());
      auto prec = ph.store.precision.find(name);
      // Every variable gets a frame of its own, from begin to send.
      w.begin();
      wire::write_variable(w, p.connection.enc.slot(ph.slot), name, v->second,
                           prec == ph.store.precision.end() ? wire::default_precision : prec->second);
      w.send(ph.message);
    }
    // Cleared only after the loop, which is still iterating over this container.
    ph.store.changed.clear();
  }
}

}  // namespace net
