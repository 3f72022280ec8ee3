// The game ini and the player ini: local copies of the service's two
// key/value stores. Reads answer from the copy; writes change the copy at
// once and go to the service only when the value is new or different.
//
//   keys        section + ">" + key
//   game ini    write, read, delete, exists (the connection guarded)
//   player ini  the same, unguarded
//   received    values, deletions and the limits
#include "engine/base/text.h"
#include "net/client_parts.h"

namespace net {

namespace {

constexpr const char* key_type_error = "GameINI: section & key should be string, but found one or more reals.";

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

// -- Shared steps ------------------------------------------------------------

void ini_write(Parts& p, IniCopies::Store which, const std::string& key, const eng::Value& v) {
  const bool game = which == IniCopies::Store::game;
  if (!store(p.ini.of(which), key, v)) return;
  wire::FrameWriter& w = p.connection.writer;
  w.begin();
  wire::write_variable(w, p.connection.enc.slot(game ? wire::Slot::game_ini : wire::Slot::player_ini), key, v,
                       wire::default_precision);
  w.send(game ? wire::c2s_game_ini_write : wire::c2s_player_ini_write);
}

void ini_delete(Parts& p, IniCopies::Store which, const std::string& key) {
  const bool game = which == IniCopies::Store::game;
  p.ini.of(which).erase(key);
  wire::write_wire_string(p.connection.writer.begin(), key);
  p.connection.writer.send(game ? wire::c2s_game_ini_delete : wire::c2s_player_ini_delete);
}

}  // namespace

// -- Game ini --------------------------------------------------------------------

int Client::cvn_ini_game_write(const eng::Value& section, const eng::Value& key, const eng::Value& v) {
  XServer_verify();
  if (!connected_or_fatal(*p_)) return 0;
  if (!texts(section, key)) {
    XServer_error(key_type_error);
    return 0;
  }
  ini_write(*p_, IniCopies::Store::game, ini_key(section, key), v);
  return 1;
}

std::optional<eng::Value> Client::cvn_ini_game_read(const eng::Value& section, const eng::Value& key) {
  XServer_verify();
  if (!texts(section, key)) {
    XServer_error(key_type_error);
    return std::nullopt;
  }
  // Built in place: GCC 12 misreads a moved-in Value as uninitialised.
  if (!connected_or_fatal(*p_)) return std::optional<eng::Value>(std::in_place, 0.0);
  return read(p_->ini.game, ini_key(section, key));
}

int Client::cvn_ini_game_delete(const eng::Value& section, const eng::Value& key) {
  XServer_verify();
  if (!texts(section, key)) {
    XServer_error(key_type_error);
    return 0;
  }
  if (!connected_or_fatal(*p_)) return 0;
  ini_delete(*p_, IniCopies::Store::game, ini_key(section, key));
  return 1;
}

int Client::cvn_ini_game_exists(const eng::Value& section, const eng::Value& key) const {
  return p_->ini.game.count(ini_key(section, key)) ? 1 : 0;
}

double Client::cvn_ini_game_size() const { return size_of(p_->ini.game); }
int Client::cvn_ini_game_size_limit() const { return p_->ini.game_limit; }

// -- Player ini ------------------------------------------------------------------

void Client::cvn_ini_player_write(const eng::Value& section, const eng::Value& key, const eng::Value& v) {
  XServer_verify();
  if (!texts(section, key)) return XServer_error(key_type_error);
  ini_write(*p_, IniCopies::Store::player, ini_key(section, key), v);
}

std::optional<eng::Value> Client::cvn_ini_player_read(const eng::Value& section, const eng::Value& key) {
  XServer_verify();
  if (!texts(section, key)) {
    XServer_error(key_type_error);
    return std::nullopt;
  }
  return read(p_->ini.player, ini_key(section, key));
}

void Client::cvn_ini_player_delete(const eng::Value& section, const eng::Value& key) {
  XServer_verify();
  if (!texts(section, key)) return XServer_error(key_type_error);
  ini_delete(*p_, IniCopies::Store::player, ini_key(section, key));
}

int Client::cvn_ini_player_exists(const eng::Value& section, const eng::Value& key) const {
  return p_->ini.player.count(ini_key(section, key)) ? 1 : 0;
}

double Client::cvn_ini_player_size() const { return size_of(p_->ini.player); }
int Client::cvn_ini_player_size_limit() const { return p_->ini.player_limit; }
uint32_t Client::cvn_info_login_count() const { return p_->ini.num_logins; }

// -- Received ----------------------------------------------------------------------

void receive_ini(Parts& p, const wire::Frame& f, eng::Reader& r) {
  const uint8_t id = f.id;
  switch (id) {
    case wire::s2c_game_ini_value:
    case wire::s2c_player_ini_value: {
      const bool game = id == wire::s2c_game_ini_value;
      auto rec = wire::read_variable(r, p.connection.dec.slot(game ? wire::Slot::game_ini : wire::Slot::player_ini));
      if (rec && r.ok()) (game ? p.ini.game : p.ini.player).insert_or_assign(rec->name, rec->value);
      return;
    }
    case wire::s2c_game_ini_delete:
    case wire::s2c_player_ini_delete:
      if (auto key = wire::read_wire_string(r)) (id == wire::s2c_game_ini_delete ? p.ini.game : p.ini.player).erase(*key);
      return;
    case wire::s2c_limits: {
      int32_t game = r.s32(), player = r.s32();
      uint32_t logins = r.u32();
      if (!r.ok()) return;
      p.ini.game_limit = game;
      p.ini.player_limit = player;
      p.ini.num_logins = logins;
      return;
    }
  }
}

}  // namespace net
