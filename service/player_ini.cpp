// The player ini: each player's own keys, capped like the game ini. A
// password account keeps its keys in the store and gets them back at every
// login; a name login's keys last for that login only, since names are not
// owned and the next player of that name must not read them.
//
//   writes     on_player_ini_write, on_player_ini_delete
//   rules      player_ini_allowed, and the refused writer's copy put back
//   login      send_player_ini (the account's keys), send_limits
// (Its two senders stand beside the game ini's in relay.cpp.)
#include "engine/base/text.h"
#include "service/conn.h"

namespace svc {

namespace {

size_t entry_bytes(const std::string& key, const TypedValue& v) { return key.size() + value_bytes(v.value); }

}  // namespace

// -- Writes ----------------------------------------------------------------------------

void Relay::on_player_ini_write(Conn& c, uint8_t, eng::Reader& r) {
  auto rec = wire::read_variable(r, c.dec().slot(wire::Slot::player_ini));
  if (!rec) return r.fail();
  Player* p = world_.player(c.player);
  if (!p) return;
  TypedValue v{rec->value, rec->type};
  std::string why;
  if (!player_ini_allowed(*p, rec->name, &v, why)) return player_ini_refused(c, *p, rec->name, why);
  auto it = p->ini.find(rec->name);
  if (it != p->ini.end()) p->ini_bytes -= entry_bytes(it->first, it->second);
  p->ini_bytes += entry_bytes(rec->name, v);
  p->ini.insert_or_assign(rec->name, v);
  if (p->ini_lasting && store_) store_->player_ini_put(p->name, StoredIni{rec->name, v.value, v.type});
}

void Relay::on_player_ini_delete(Conn& c, uint8_t, eng::Reader& r) {
  auto key = wire::read_wire_string(r);
  if (!key) return r.fail();
  Player* p = world_.player(c.player);
  if (!p) return;
  auto it = p->ini.find(*key);
  if (it == p->ini.end()) return;
  p->ini_bytes -= entry_bytes(it->first, it->second);
  p->ini.erase(it);
  if (p->ini_lasting && store_) store_->player_ini_delete(p->name, *key);
}

// -- Rules ----------------------------------------------------------------------------------

bool Relay::player_ini_allowed(const Player& p, const std::string& key, const TypedValue* v, std::string& why) {
  if (key.empty() || key.size() > settings_.max_ini_key_bytes) { why = "key size"; return false; }
  if (!v) return true;
  if (value_bytes(v->value) > settings_.max_ini_value_bytes) { why = "value size"; return false; }
  auto old = p.ini.find(key);
  const size_t was = old == p.ini.end() ? 0 : entry_bytes(key, old->second);
  if (p.ini_bytes + entry_bytes(key, *v) - was > settings_.max_player_ini_bytes) {
    why = "the player ini is full";
    return false;
  }
  if (old == p.ini.end() && p.ini.size() >= settings_.max_player_ini_keys) { why = "too many keys"; return false; }
  return true;
}

// The writer's copy already holds the refused change: the stored value (or
// its absence) goes back.
void Relay::player_ini_refused(Conn& c, const Player& p, const std::string& key, const std::string& why) {
  refuse(c, "player ini changes", "'" + eng::utf8_cut_bytes(key, 60) + "': " + why);
  auto it = p.ini.find(key);
  if (it != p.ini.end()) send_player_ini_value(c, key, it->second);
  else send_player_ini_delete(c, key);
}

// -- Login -----------------------------------------------------------------------------------

// An account's keys come from its row; a name login starts empty. Keys the
// caps no longer allow (lowered since they were stored) stay in the store
// but are not loaded.
void Relay::send_player_ini(Conn& c, Player& p, const Accounts::LoginFacts* facts) {
  p.ini.clear();
  p.ini_bytes = 0;
  p.ini_lasting = facts != nullptr;
  p.login_count = facts ? facts->login_count + 1 : 1;
  if (!facts) return;
  if (store_) store_->login_counted(p.name);
  for (const StoredIni& e : facts->player_ini) {
    TypedValue v{e.value, e.type};
    std::string why;
    if (!player_ini_allowed(p, e.key, &v, why)) continue;
    p.ini_bytes += entry_bytes(e.key, v);
    p.ini.insert_or_assign(e.key, v);
    send_player_ini_value(c, e.key, v);
  }
}

// The two ini byte caps and the login count.
void Relay::send_limits(Conn& c, const Player& p) {
  eng::Buffer& b = begin(c).build();
  b.write_s32(static_cast<int32_t>(settings_.max_ini_bytes));
  b.write_s32(static_cast<int32_t>(settings_.max_player_ini_bytes));
  b.write_u32(p.login_count);
  send(c, wire::s2c_limits);
}

}  // namespace svc
