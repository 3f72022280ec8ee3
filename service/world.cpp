// The domain model: name and id rules, the game ini, sync ranges, players
// and sessions.
//
//   rules        names, player ids, session sections
//   GameIni      entries with per-section counts; lasting keys in the store
//   SyncRanges   handing out ranges
//   World        players, hubs and game sessions, membership
#include "service/world.h"

#include <algorithm>

#include "engine/base/text.h"
#include "service/settings.h"
#include "service/store.h"

namespace svc {

// Rules ----------------------------------------------------------------------

namespace {

// Characters that draw nothing and move nothing, or turn the text around
// it: a name holding one could pass for another name, or for none.
bool hidden_character(char32_t c) {
  return c == 0x00ad || c == 0x034f || c == 0x061c || c == 0x115f || c == 0x1160 || c == 0x17b4 || c == 0x17b5 ||
         c == 0x180e || (c >= 0x200b && c <= 0x200f) || (c >= 0x202a && c <= 0x202e) ||
         (c >= 0x2060 && c <= 0x206f) || c == 0x3164 || (c >= 0xfe00 && c <= 0xfe0f) || c == 0xfeff ||
         c == 0xffa0 || (c >= 0xfff0 && c <= 0xfffb) || (c >= 0x1d173 && c <= 0x1d17a) ||
         (c >= 0xe0000 && c <= 0xe0fff);
}

// Blank but allowed between visible characters.
bool blank_character(char32_t c) {
  return c == 0x20 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x202f || c == 0x205f ||
         c == 0x2800 || c == 0x3000;
}

// Marks that sit on the character before them draw nothing on their own.
bool combining_mark(char32_t c) {
  return (c >= 0x0300 && c <= 0x036f) || (c >= 0x1ab0 && c <= 0x1aff) || (c >= 0x1dc0 && c <= 0x1dff) ||
         (c >= 0x20d0 && c <= 0x20ff) || (c >= 0xfe20 && c <= 0xfe2f);
}

}  // namespace

bool name_allowed(const std::string& name) {
  if (name.empty() || !eng::utf8_valid(name)) return false;
  size_t len = eng::utf8_length(name);
  if (len < 1 || len > 20) return false;
  if (name.find('>') != std::string::npos) return false;
  if (name.rfind("Guest_", 0) == 0) return false;
  bool visible = false;
  for (char32_t c : eng::utf8_decode(name)) {
    if (c < 0x20 || (c >= 0x7f && c < 0xa0)) return false;
    if (c == 0x2028 || c == 0x2029 || hidden_character(c)) return false;
    if (!blank_character(c) && !combining_mark(c)) visible = true;
  }
  // Look-alike letters stay allowed: the game shows names as they are.
  return visible;
}

std::string name_key(const std::string& name) { return eng::to_lower(name); }

bool player_id_allowed(PlayerId id) {
  if (id <= 1 || id >= (PlayerId{1} << 53)) return false;
  return id != 1234 && id != 65534 && id != 65535;
}

std::optional<SessionId> session_section(const std::string& section) {
  if (section.empty() || section.size() > 5 || section[0] == '0') return std::nullopt;
  uint32_t v = 0;
  for (char c : section) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  if (v < 1 || v > last_session) return std::nullopt;
  return v;
}

TypedValue* Player::var(const std::string& n) {
  for (auto& [k, v] : vars)
    if (k == n) return &v;
  return nullptr;
}

// GameIni --------------------------------------------------------------------

std::pair<std::string, std::string> GameIni::split(const std::string& ini_key) {
  size_t gt = ini_key.find('>');
  if (gt == std::string::npos) return {"", ini_key};
  return {ini_key.substr(0, gt), ini_key.substr(gt + 1)};
}

// A session's keys die with the session, so only the others are kept on disk.
bool GameIni::lasting(const std::string& key) const { return !session_section(split(key).first); }

void GameIni::load() {
  if (!store_) return;
  for (auto& e : store_->ini_load()) {
    if (!lasting(e.key)) {
      store_->ini_delete(e.key);  // left over from a run that stopped mid-session
      continue;
    }
    put(e.key, TypedValue{e.value, e.type});
  }
}

const GameIni::Entry* GameIni::find(const std::string& key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

size_t GameIni::section_size(const std::string& section) const {
  auto it = section_counts_.find(section);
  return it == section_counts_.end() ? 0 : it->second;
}

size_t GameIni::entry_bytes(const std::string& key, const TypedValue& v) {
  return key.size() + (v.value.is_number() ? 8 : v.value.text().size());
}

void GameIni::put(const std::string& key, const TypedValue& v) {
  auto [it, added] = entries_.try_emplace(key);
  bool last = lasting(key);
  size_t old_bytes = added ? 0 : entry_bytes(key, it->second.value);
  bytes_ = bytes_ - old_bytes + entry_bytes(key, v);
  if (last) lasting_bytes_ = lasting_bytes_ - old_bytes + entry_bytes(key, v);
  it->second.value = v;
  if (added) {
    ++section_counts_[split(key).first];
    if (last) ++lasting_count_;
  }
  if (store_ && last) store_->ini_put(StoredIni{key, v.value, v.type});
}

bool GameIni::erase(const std::string& key) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return false;
  size_t gone = entry_bytes(key, it->second.value);
  bytes_ -= gone;
  if (lasting(key)) {
    lasting_bytes_ -= gone;
    --lasting_count_;
  }
  entries_.erase(it);
  std::string section = split(key).first;
  auto c = section_counts_.find(section);
  if (c != section_counts_.end() && --c->second == 0) section_counts_.erase(c);
  if (store_ && lasting(key)) store_->ini_delete(key);
  return true;
}

std::vector<std::string> GameIni::keys_of(const std::string& section) const {
  std::vector<std::string> out;
  std::string prefix = section + ">";
  for (auto it = entries_.lower_bound(prefix); it != entries_.end() && it->first.starts_with(prefix); ++it)
    out.push_back(it->first);
  return out;
}

// SyncRanges -----------------------------------------------------------------

int SyncRanges::take(const std::set<int>& avoid) {
  int best = -1;
  for (int r = 0; r < range_count; ++r) {
    if (avoid.count(r)) continue;
    if (best < 0 || holders_[static_cast<size_t>(r)] < holders_[static_cast<size_t>(best)]) best = r;
    if (holders_[static_cast<size_t>(best)] == 0) break;
  }
  // Only a hub can seat more than 65; its members announce no instances (the
  // game syncs them in rounds), so sharing there harms nobody.
  if (best < 0) best = 0;
  ++holders_[static_cast<size_t>(best)];
  return best;
}

void SyncRanges::give_back(int range) {
  if (range >= 0 && range < range_count && holders_[static_cast<size_t>(range)] > 0) --holders_[static_cast<size_t>(range)];
}

// World ----------------------------------------------------------------------

World::World(const Settings& settings, Store* store) : settings_(settings) {
  ini_.attach(store);
  ini_.load();
}

Player* World::player(PlayerId id) {
  auto it = players_.find(id);
  return it == players_.end() ? nullptr : &it->second;
}

Player* World::player_by_name(const std::string& name) {
  auto it = by_name_.find(name_key(name));
  return it == by_name_.end() ? nullptr : player(it->second);
}

PlayerId World::next_player_id() {
  do ++last_player_id_;
  while (!player_id_allowed(last_player_id_));
  return last_player_id_;
}

Player& World::add_player(ConnId conn, const std::string& name) {
  PlayerId id = next_player_id();
  Player& p = players_[id];
  p.id = id;
  p.conn = conn;
  p.name = name;
  by_name_[name_key(name)] = id;
  return p;
}

void World::remove_player(PlayerId id) {
  Player* p = player(id);
  if (!p) return;
  ranges_.give_back(p->range);
  by_name_.erase(name_key(p->name));
  players_.erase(id);
}

Session* World::session(SessionId id) {
  auto it = sessions_.find(id);
  return it == sessions_.end() ? nullptr : &it->second;
}

Session* World::hub_with_room() {
  for (auto& [id, s] : sessions_) {
    if (!s.hub()) break;
    if (s.members.size() < max_hub_members) return &s;
  }
  for (SessionId id = 1; id < first_game_session; ++id) {
    if (!session_id_free(id)) continue;
    Session& s = sessions_[id];
    s.id = id;
    s.type = hub_type;
    return &s;
  }
  return nullptr;
}

// An id is free while no session has it and no key of its section remains, so
// a new session never inherits an old one's keys.
bool World::session_id_free(SessionId id) const {
  return !sessions_.count(id) && ini_.section_size(std::to_string(id)) == 0;
}

Session* World::create_session(uint8_t type, const std::string& tag) {
  constexpr SessionId span = last_session - first_game_session + 1;
  for (SessionId n = 0; n < span; ++n) {
    SessionId id = first_game_session + (last_game_session_ - first_game_session + 1 + n) % span;
    if (!session_id_free(id)) continue;
    last_game_session_ = id;
    Session& s = sessions_[id];
    s.id = id;
    s.type = type;
    s.tag = tag;
    return &s;
  }
  return nullptr;
}

void World::enter(Player& p, Session& s) {
  s.members.push_back(p.id);
  s.former_members.insert(p.id);
  p.session = s.id;
}

std::optional<SessionId> World::leave(Player& p) {
  Session* s = session(p.session);
  p.session = 0;
  if (!s) return std::nullopt;
  auto& m = s->members;
  m.erase(std::remove(m.begin(), m.end(), p.id), m.end());
  // Hub 1 always stays, so a fresh service lists a waiting session.
  if (!m.empty() || s->id == 1) return std::nullopt;
  SessionId gone = s->id;
  sessions_.erase(gone);
  instances_.erase(gone);
  return gone;
}

}  // namespace svc
