// Inside the relay: the state of the service features the game never calls
// (highscores, achievements, statistics, friends, teams, versus, package
// chat, uploads, data updates, data blocks) and their lasting tables. Not
// part of the service's interface.
//
//   escaped        a client's text made safe for one log line
//   Highscores     each configured list, ordered, with its entries by name
//   AccountData    an account's reached achievements and statistic values
//   Friends        user ids and the requests each way
//   DataBlock      one block's bytes and who holds its lock
//   FeatureState   all of it, loaded from the store at start; every change
//                  is written through the store's writer thread
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "service/conn.h"

namespace svc {

// Control characters, DEL and backslashes as \xNN; the rest (UTF-8) stays.
std::string escaped(const std::string& text);

struct HighscoreEntry {
  std::string name;
  double score = 0;
  uint64_t seq = 0;  // submit order: the earlier of equal scores ranks first
};

struct HighscoreOrder {
  bool high = true;
  bool operator()(const HighscoreEntry& a, const HighscoreEntry& b) const {
    if (a.score != b.score) return high ? a.score > b.score : a.score < b.score;
    return a.seq < b.seq;
  }
};

struct HighscoreList {
  HighscoreListDef def;
  std::set<HighscoreEntry, HighscoreOrder> entries;
  std::unordered_map<std::string, std::vector<std::set<HighscoreEntry, HighscoreOrder>::iterator>> by_name;
  explicit HighscoreList(HighscoreListDef d) : def(std::move(d)), entries(HighscoreOrder{def.high}) {}
};

struct AccountData {
  std::set<uint32_t> reached;
  std::map<uint32_t, double> values;
};

struct FriendUser {
  uint32_t id = 0;
  std::string name;
};

struct DataBlock {
  std::vector<uint8_t> bytes;
  ConnId lock = 0;  // the connection holding the lock, 0 nobody
};

// What one logged-in player has of the features while logged in.
struct LoginFeatures {
  bool account = false;
  std::string key;  // the name key
  AccountData data;  // a name login's own, for this login only
};

// What one connection has, logged in or not.
struct ConnFeatures {
  bool team_only = false;
  Bucket chat;
  std::map<std::pair<uint8_t, int32_t>, ResourceUpload> uploads;  // by kind and index
  int32_t policy_a = 0;
  uint8_t policy_b = 0;
};

struct Relay::FeatureState {
  FeatureState(const Settings& settings, Store* store);

  const Settings& settings;
  Store* store;
  std::map<uint32_t, HighscoreList> lists;
  uint64_t next_seq = 1;
  std::unordered_map<std::string, AccountData> accounts;  // by name key
  std::unordered_map<std::string, FriendUser> users;      // by name key
  std::map<uint32_t, std::string> user_keys;              // user id -> name key
  std::set<std::pair<std::string, std::string>> requests;  // (from, to) name keys
  std::map<int32_t, DataBlock> blocks;
  std::map<std::string, int32_t> data_versions;
  std::unordered_map<PlayerId, LoginFeatures> logins;
  std::unordered_map<ConnId, ConnFeatures> conns;
  std::map<SessionId, std::map<uint8_t, float>> team_scores;
  struct Versus {
    int64_t ends_ms = 0;
    int64_t next_time_ms = 0;
  };
  std::map<SessionId, Versus> versus;
  std::unordered_map<std::string, int64_t> timed_bans;  // name key -> until (monotonic ms)

  // Lasting tables.
  void store_entry(uint32_t list, const HighscoreEntry& e, bool replace);
  void store_reached(const std::string& account, uint32_t id);
  void store_value(const std::string& account, uint32_t id, double v);
  void store_user(const std::string& key, const FriendUser& u);
  void store_request(const std::string& from, const std::string& to);
  void store_block(int32_t id, const std::vector<uint8_t>& bytes);
  // Adds an entry in memory (the store is the caller's business).
  const HighscoreEntry& add_entry(HighscoreList& l, HighscoreEntry e);
  void drop_name(HighscoreList& l, const std::string& key);
  // The user id of an account, made on first need.
  FriendUser& user(const std::string& key, const std::string& name);
  bool friends(const std::string& a, const std::string& b) const {
    return requests.count({a, b}) && requests.count({b, a});
  }
  std::vector<std::string> friends_of(const std::string& key) const;

 private:
  void load();
};

// The block size cap: a block and its message fit one frame.
constexpr size_t max_block_bytes = 16 * 1024;
constexpr size_t highscores_pushed = 100;

}  // namespace svc
