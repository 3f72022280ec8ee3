// The game ini and the player ini: local copies of the service's two
// key/value stores. Reads answer from the copy; writes change the copy at
// once and go to the service only when the value is new or different.
//
//   keys        section + ">" + key
//   game ini    write, read, delete, exists (the connection guarded)
//   player ini  the same, unguarded
//   received    values, deletions and the limits (receive.cpp dispatches)
#include "engine/base/text.h"
#include "net/net.h"

namespace net {

namespace {

constexpr const char* kKeyTypeError = "GameINI: section & key should be string, but found one or more reals.";

std::string ini_key(const eng::Value& section, const eng::Value& key) { return section.str() + ">" + key.str(); }

bool texts(const eng::Value& a, const eng::Value& b) { return a.is_text() && b.is_text(); }

// A value of the other kind, or another value, is a change.
bool store(std::map<std::string, eng::Value>& copy, const std::string& key, const eng::Value& v) {
  auto [it, added] = copy.try_emplace(key, v);
  if (added) return true;
  bool changed = !(it->second == v);
  it->second = v;
  return changed;
}

eng::Value read(const std::map<std::string, eng::Value>& copy, const std::string& key) {
  auto it = copy.find(key);
  return it == copy.end() ? eng::Value("") : it->second;
}

// What the copy holds, against the service's limits: a number counts 8, a
// text its characters, and every key its characters.
double size_of(const std::map<std::string, eng::Value>& copy) {
  double n = 0;
  for (const auto& [k, v] : copy)
    n += static_cast<double>(eng::utf8_length(k) + (v.is_number() ? 8 : eng::utf8_length(v.text())));
  return n;
}

}  // namespace

// -- Shared steps ------------------------------------------------------------

void Client::ini_write(IniStore which, const std::string& key, const eng::Value& v) {
  const bool game = which == IniStore::game;
  if (!store(game ? ini_game_ : ini_player_, key, v)) return;
  writer_.begin();
  wire::write_variable(writer_, enc_.slot(game ? wire::Slot::game_ini : wire::Slot::player_ini), key, v,
                       wire::default_precision);
  writer_.send(game ? wire::c2s_game_ini_write : wire::c2s_player_ini_write);
}

void Client::ini_delete(IniStore which, const std::string& key) {
  const bool game = which == IniStore::game;
  (game ? ini_game_ : ini_player_).erase(key);
  wire::write_wire_string(XServer_preparesend(), key);
  XServer_send(game ? wire::c2s_game_ini_delete : wire::c2s_player_ini_delete);
}

// -- Game ini --------------------------------------------------------------------

int Client::cvn_ini_game_write(const eng::Value& section, const eng::Value& key, const eng::Value& v) {
  XServer_verify();
  if (!connected_or_fatal()) return 0;
  if (!texts(section, key)) {
    XServer_error(kKeyTypeError);
    return 0;
  }
  ini_write(IniStore::game, ini_key(section, key), v);
  return 1;
}

std::optional<eng::Value> Client::cvn_ini_game_read(const eng::Value& section, const eng::Value& key) {
  XServer_verify();
  if (!texts(section, key)) {
    XServer_error(kKeyTypeError);
    return std::nullopt;
  }
  // Built in place: GCC 12 misreads a moved-in Value as uninitialised.
  if (!connected_or_fatal()) return std::optional<eng::Value>(std::in_place, 0.0);
  return read(ini_game_, ini_key(section, key));
}

int Client::cvn_ini_game_delete(const eng::Value& section, const eng::Value& key) {
  XServer_verify();
  if (!texts(section, key)) {
    XServer_error(kKeyTypeError);
    return 0;
  }
  if (!connected_or_fatal()) return 0;
  ini_delete(IniStore::game, ini_key(section, key));
  return 1;
}

int Client::cvn_ini_game_exists(const eng::Value& section, const eng::Value& key) const {
  return ini_game_.count(ini_key(section, key)) ? 1 : 0;
}

double Client::cvn_ini_game_size() const { return size_of(ini_game_); }

// -- Player ini ------------------------------------------------------------------

void Client::cvn_ini_player_write(const eng::Value& section, const eng::Value& key, const eng::Value& v) {
  XServer_verify();
  if (!texts(section, key)) return XServer_error(kKeyTypeError);
  ini_write(IniStore::player, ini_key(section, key), v);
}

std::optional<eng::Value> Client::cvn_ini_player_read(const eng::Value& section, const eng::Value& key) {
  XServer_verify();
  if (!texts(section, key)) {
    XServer_error(kKeyTypeError);
    return std::nullopt;
  }
  return read(ini_player_, ini_key(section, key));
}

void Client::cvn_ini_player_delete(const eng::Value& section, const eng::Value& key) {
  XServer_verify();
  if (!texts(section, key)) return XServer_error(kKeyTypeError);
  ini_delete(IniStore::player, ini_key(section, key));
}

int Client::cvn_ini_player_exists(const eng::Value& section, const eng::Value& key) const {
  return ini_player_.count(ini_key(section, key)) ? 1 : 0;
}

double Client::cvn_ini_player_size() const { return size_of(ini_player_); }

// -- Received ----------------------------------------------------------------------

void Client::receive_ini(uint8_t id, eng::Reader& r) {
  switch (id) {
    case wire::s2c_game_ini_value:
    case wire::s2c_player_ini_value: {
      const bool game = id == wire::s2c_game_ini_value;
      auto rec = wire::read_variable(r, dec_.slot(game ? wire::Slot::game_ini : wire::Slot::player_ini));
      if (rec && r.ok()) (game ? ini_game_ : ini_player_).insert_or_assign(rec->name, rec->value);
      return;
    }
    case wire::s2c_game_ini_delete:
    case wire::s2c_player_ini_delete:
      if (auto key = wire::read_wire_string(r)) (id == wire::s2c_game_ini_delete ? ini_game_ : ini_player_).erase(*key);
      return;
    case wire::s2c_limits: {
      int32_t game = r.s32(), player = r.s32();
      uint32_t logins = r.u32();
      if (!r.ok()) return;
      ini_game_limit_ = game;
      ini_player_limit_ = player;
      num_logins_ = logins;
      return;
    }
  }
}

}  // namespace net
