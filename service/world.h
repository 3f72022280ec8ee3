// The service's domain model, free of sockets and bytes: players, sessions,
// the game ini, sync ranges and synced instances, with the rules that keep
// them sound. The protocol layer asks the world and writes the messages.
//
//   name rules      who may log in under which name
//   ids             player ids and session ids that the client can never misread
//   Player/Session  the records
//   GameIni         every key in memory, the lasting ones also in the store
//   SyncRanges      1000 wire ids per client, disjoint wherever they can meet
//   World           the whole state of one service
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/value.h"

namespace svc {

class Store;
struct Settings;

using ConnId = uint64_t;
using PlayerId = uint64_t;
using SessionId = uint32_t;

constexpr uint8_t hub_type = 0;
// Game sessions start above every list position the client could mistake
// them for, and above the hub ids.
constexpr SessionId first_game_session = 256;
constexpr SessionId last_session = 65535;  // the join and change messages carry 16 bits
constexpr size_t max_hub_members = 255;
constexpr size_t max_session_members = 255;  // the list's count byte
constexpr size_t max_list_entries = 255;

// 1 to 20 characters, at least one of them visible; no control characters,
// no zero-width characters, byte-order marks or direction controls, no ">"
// and no "Guest_" prefix (the game shows names without that prefix, so it
// would impersonate a guest).
bool name_allowed(const std::string& name);
// The key under which names are unique: the name lower-cased.
std::string name_key(const std::string& name);

// Player ids skip 0 and 1 and the values a P2P target or a 16-bit field could
// be taken for (1234, 65534, 65535), and stay below 2^53 so a double holds
// them exactly.
bool player_id_allowed(PlayerId id);

// A value as it arrived: kept with its type byte so that it goes out again in
// the same class, whatever the recipient's caches hold.
struct TypedValue {
  eng::Value value;
  int type = -1;  // -1: choose the shortest form when writing
};

struct Position {
  double x = 0, y = 0, speed = 0, direction = 0;
  bool known = false;  // a position arrived since login
};

struct Player {
  PlayerId id = 0;
  ConnId conn = 0;
  std::string name;
  SessionId session = 0;
  int range = -1;  // index into the sync ranges
  bool admin = false;
  // Own variables in the order they first arrived, for the replay to joiners.
  std::vector<std::pair<std::string, TypedValue>> vars;
  size_t var_bytes = 0;  // names and values of vars together
  Position pos;
  // The player ini. A password account's is the account's (read at login,
  // written through to the store); a name login's lasts for that login.
  std::map<std::string, TypedValue> ini;
  size_t ini_bytes = 0;  // keys and values together
  bool ini_lasting = false;
  uint32_t login_count = 1;
  TypedValue* var(const std::string& name);
};

struct Session {
  SessionId id = 0;
  uint8_t type = 0;
  std::string tag;
  std::vector<PlayerId> members;  // in order of arrival
  PlayerId creator = 0;           // the player who created it (game sessions)
  // Who may join while its key "private" is 1: the players a member invited
  // to it (an invitation relayed to them), and everyone who was a member.
  std::set<PlayerId> invited, former_members;
  bool hub() const { return id < first_game_session; }
};

// The section of a session's keys is the session id in decimal; this reads
// such a section back (no sign, no leading zero, 1-65535).
std::optional<SessionId> session_section(const std::string& section);

class GameIni {
 public:
  struct Entry {
    TypedValue value;
  };
  // Splits "section>key" at the first ">".
  static std::pair<std::string, std::string> split(const std::string& ini_key);

  void attach(Store* store) { store_ = store; }
  void load();  // the lasting keys from the store
  const std::map<std::string, Entry>& entries() const { return entries_; }
  const Entry* find(const std::string& key) const;
  size_t size() const { return entries_.size(); }
  // Bytes of every key and value together (a number counts 8).
  size_t bytes() const { return bytes_; }
  // The same for the lasting keys alone (those outside session sections).
  size_t lasting_size() const { return lasting_count_; }
  size_t lasting_bytes() const { return lasting_bytes_; }
  bool lasting(const std::string& key) const;
  static size_t entry_bytes(const std::string& key, const TypedValue& v);
  size_t section_size(const std::string& section) const;
  void put(const std::string& key, const TypedValue& v);
  bool erase(const std::string& key);
  // Every key of the section, in key order.
  std::vector<std::string> keys_of(const std::string& section) const;

 private:
  std::map<std::string, Entry> entries_;
  std::unordered_map<std::string, size_t> section_counts_;
  size_t bytes_ = 0;
  size_t lasting_count_ = 0;
  size_t lasting_bytes_ = 0;
  Store* store_ = nullptr;
};

// The client numbers its synced instances start + 0 .. start + 999 in 16
// bits, so 65 disjoint ranges exist. Each logged-in player holds one; while
// free ones remain nobody shares, and beyond that a range is shared only by
// players who never sit in one session together (checked on every move).
class SyncRanges {
 public:
  static constexpr int range_count = 65;
  static constexpr int range_width = 1000;
  static uint16_t start(int range) { return static_cast<uint16_t>(range * range_width); }
  static uint16_t max(int range) { return static_cast<uint16_t>(range * range_width + range_width - 1); }
  // A range held by nobody, else the least held one not in `avoid`.
  int take(const std::set<int>& avoid);
  void give_back(int range);
  int holders(int range) const { return holders_[static_cast<size_t>(range)]; }

 private:
  std::array<int, range_count> holders_{};
};

struct Instance {
  PlayerId owner = 0;
  uint8_t kind = 0;  // the sync message id that announced it
};

class World {
 public:
  World(const Settings& settings, Store* store);

  const Settings& settings() const { return settings_; }
  GameIni& ini() { return ini_; }
  SyncRanges& ranges() { return ranges_; }

  // Players.
  Player* player(PlayerId id);
  Player* player_by_name(const std::string& name);
  size_t player_count() const { return players_.size(); }
  const std::map<PlayerId, Player>& players() const { return players_; }
  Player& add_player(ConnId conn, const std::string& name);
  void remove_player(PlayerId id);

  // Sessions.
  Session* session(SessionId id);
  const std::map<SessionId, Session>& sessions() const { return sessions_; }
  // A hub with room, made when all are full; nullptr when no hub id is left.
  Session* hub_with_room();
  // A new game session; nullptr when every id is taken.
  Session* create_session(uint8_t type, const std::string& tag);
  // Moves membership only; the protocol layer tells the clients.
  void enter(Player& p, Session& s);
  // Takes the player out of its session. Returns the emptied session's id
  // when it was a game session (or spare hub) that is now gone.
  std::optional<SessionId> leave(Player& p);

  // Instances, by session and wire id.
  std::map<uint16_t, Instance>& instances(SessionId s) { return instances_[s]; }
  void drop_instances(SessionId s) { instances_.erase(s); }

  // Shared globals of the whole game.
  std::vector<std::pair<std::string, TypedValue>>& globals() { return globals_; }

 private:
  PlayerId next_player_id();
  bool session_id_free(SessionId id) const;

  const Settings& settings_;
  GameIni ini_;
  SyncRanges ranges_;
  std::map<PlayerId, Player> players_;
  std::unordered_map<std::string, PlayerId> by_name_;
  std::map<SessionId, Session> sessions_;
  std::map<SessionId, std::map<uint16_t, Instance>> instances_;
  std::vector<std::pair<std::string, TypedValue>> globals_;
  PlayerId last_player_id_ = 1;
  SessionId last_game_session_ = first_game_session - 1;
};

}  // namespace svc
