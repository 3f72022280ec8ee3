// Own variables, shared globals and the readers of other players.
//
//   own variables   change detection; "x", "y", "speed", "direction" go to
//                   the own position's dirty bits instead
//   shared globals  changed when their text form changes
//   other players   readers by id, by arrival position, by name
#include "engine/base/text.h"
#include "net/net.h"

namespace net {

// -- Own variables -------------------------------------------------------------

void Client::cvn_self_set(const std::string& name, const eng::Value& v) {
  XServer_verify();
  if (v.is_number()) set_own_real(name, v.num());
  else set_own_string(name, v.text());
}

void Client::cvn_self_set_precision(const std::string& name, double precision) {
  own_.precision[name] = precision;
}

void Client::set_own_real(const std::string& name, double v) {
  struct PositionPart {
    const char* name;
    double OwnPosition::*field;
    int bit;
  };
  static constexpr PositionPart kParts[] = {{"x", &OwnPosition::x, 1},
                                            {"y", &OwnPosition::y, 2},
                                            {"speed", &OwnPosition::speed, 4},
                                            {"direction", &OwnPosition::direction, 8}};
  for (const auto& p : kParts) {
    if (name != p.name) continue;
    if (own_position_.*p.field != v) own_position_.dirty |= p.bit;
    own_position_.*p.field = v;
    return;
  }
  // A stored text that reads as no number counts as different.
  own_.set(name, v, [v](const eng::Value& old) {
    std::optional<double> n = old.is_number() ? std::optional<double>(old.num()) : eng::parse_number(old.text());
    return n && *n == v;
  });
}

void Client::set_own_string(const std::string& name, const std::string& v) {
  own_.set(name, v, [&v](const eng::Value& old) { return old.str() == v; });
}

// -- Shared globals ------------------------------------------------------------

void Client::cvn_global_set(const std::string& name, const eng::Value& v) {
  XServer_verify();
  set_global(name, v);
}

// Two values with the same text form count as equal: 1.001 and 1.002 both
// read "1", and so do the number 1 and the text "1".
void Client::set_global(const std::string& name, const eng::Value& v) {
  globals_.set(name, v, [&v](const eng::Value& old) { return old.str() == v.str(); });
}

eng::Value Client::cvn_global_get(const std::string& name) {
  XServer_verify();
  auto it = globals_.values.find(name);
  return it == globals_.values.end() ? eng::Value(0) : it->second;
}

double Client::cvn_global_get_real(const std::string& name) const {
  auto it = globals_.values.find(name);
  return it != globals_.values.end() && it->second.is_number() ? it->second.num() : 0;
}

std::string Client::cvn_global_get_string(const std::string& name) const {
  auto it = globals_.values.find(name);
  return it != globals_.values.end() && it->second.is_text() ? it->second.text() : "";
}

int Client::cvn_global_isreal(const std::string& name) const {
  auto it = globals_.values.find(name);
  return it == globals_.values.end() || it->second.is_number();
}

// -- Other players -------------------------------------------------------------

PlayerId Client::cvn_other_find(int64_t position) const {
  if (position < 0 || position >= cvn_other_count()) return 0;
  return player_order_[static_cast<size_t>(position)];
}

// Never the own player: the service does not announce it, so the own name is
// not among the records.
PlayerId Client::cvn_other_find_by_name(const std::string& name) const {
  const std::string wanted = eng::to_lower(name);
  for (PlayerId id : player_order_) {
    const eng::Value* n = other_var(id, "name");
    if (n && eng::to_lower(n->str()) == wanted) return id;
  }
  return -1;
}

const eng::Value* Client::other_var(PlayerId id, const std::string& name) const {
  auto p = players_.find(id);
  if (p == players_.end()) return nullptr;
  auto v = p->second.vars.find(name);
  return v == p->second.vars.end() ? nullptr : &v->second;
}

eng::Value Client::cvn_other_get(PlayerId id, const std::string& name) {
  XServer_verify();
  const eng::Value* v = other_var(id, name);
  return v ? *v : eng::Value(0);
}

double Client::cvn_other_get_real(PlayerId id, const std::string& name) const {
  const eng::Value* v = other_var(id, name);
  return v && v->is_number() ? v->num() : 0;
}

std::string Client::cvn_other_get_string(PlayerId id, const std::string& name) const {
  const eng::Value* v = other_var(id, name);
  return v && v->is_text() ? v->text() : "";
}

int Client::cvn_other_isreal(PlayerId id, const std::string& name) const {
  const eng::Value* v = other_var(id, name);
  return !v || v->is_number();
}

int Client::cvn_other_exists(PlayerId id, const std::string& name) const { return other_var(id, name) ? 1 : 0; }

int Client::cvn_other_admin_rights(PlayerId id) const {
  auto p = players_.find(id);
  return p == players_.end() ? 0 : p->second.admininfo;
}

// Nothing ever marks a player changed; kept for callers that ask.
int Client::cvn_other_has_changed(PlayerId) const { return 0; }

int Client::XServer_other_index_changed(PlayerId id) {
  auto p = players_.find(id);
  if (p == players_.end()) return 0;
  int was = p->second.image_index_marker;
  p->second.image_index_marker = false;
  return was;
}

}  // namespace net
