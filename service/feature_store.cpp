// The features' state and its lasting tables: created with the store's
// schema, loaded whole at start (so the loop never reads the database), and
// written through the store's writer thread in the order of the changes.
//
//   schema, load   highscores, achievements reached, statistic values,
//                  friend users and requests, data blocks
//   writes         one queued statement per change
//   memory         highscore entries by rank and by name, user ids, friends
//   escaped        client texts for the log
#include <cstdio>

#include "engine/base/text.h"
#include "service/features.h"
#include "service/sql.h"
#include "service/store.h"

namespace svc {

namespace {

// Each statement is IF NOT EXISTS because load runs them all at each start; for the same reason, a
// column edited here does not reach a table that already exists. highscores has no unique key on
// (list, name_key), so one name may hold several rows in a list, while the other tables rely on
// their keys to settle repeated writes.
constexpr const char* schema[] = {
    "CREATE TABLE IF NOT EXISTS highscores (seq INTEGER PRIMARY KEY, list INTEGER NOT NULL,"
    " name_key TEXT NOT NULL, name TEXT NOT NULL, score REAL NOT NULL)",
    "CREATE INDEX IF NOT EXISTS highscores_by_name ON highscores (list, name_key)",
    "CREATE TABLE IF NOT EXISTS achievements_reached (account TEXT NOT NULL, id INTEGER NOT NULL,"
    " PRIMARY KEY (account, id))",
    "CREATE TABLE IF NOT EXISTS statistic_values (account TEXT NOT NULL, id INTEGER NOT NULL,"
    " value REAL NOT NULL, PRIMARY KEY (account, id))",
    "CREATE TABLE IF NOT EXISTS friend_users (name_key TEXT PRIMARY KEY, id INTEGER NOT NULL UNIQUE,"
    " name TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS friend_requests (from_key TEXT NOT NULL, to_key TEXT NOT NULL,"
    " PRIMARY KEY (from_key, to_key))",
    "CREATE TABLE IF NOT EXISTS data_blocks (id INTEGER PRIMARY KEY, bytes BLOB NOT NULL)",
};

void run(sqlite3* db, const char* sql) {
  Stmt s(db, sql);
  s.step();
}

}  // namespace

Relay::FeatureState::FeatureState(const Settings& s, Store* st) : settings(s), store(st) {
  // The lists must exist before load runs, since load keeps only the rows whose list id it finds
  // here. Each list's set takes its sort direction from the definition.
  for (const auto& d : settings.features.highscore_lists) lists.try_emplace(d.id, d);
  data_versions = settings.features.data_versions;
  if (store) load();
}

void Relay::FeatureState::load() {
  store->read([&](sqlite3* db) {
    for (const char* sql : schema) run(db, sql);
    Stmt h(db, "SELECT seq, list, name, score FROM highscores ORDER BY seq");
    while (h.step()) {
      const auto seq = static_cast<uint64_t>(h.integer(0));
      // Counted before the list check, so rows of lists no longer configured raise it too: seq is
      // the primary key across all lists. Rows with seq 3 and 7 leave next_seq at 8.
      next_seq = std::max(next_seq, seq + 1);
      auto it = lists.find(static_cast<uint32_t>(h.integer(1)));
      // A row of an unconfigured list is skipped but not deleted, so it loads again once its list
      // is configured.
      if (it != lists.end()) add_entry(it->second, HighscoreEntry{h.text(2), h.real(3), seq});
    }
    Stmt a(db, "SELECT account, id FROM achievements_reached");
    while (a.step()) accounts[a.text(0)].reached.insert(static_cast<uint32_t>(a.integer(1)));
    Stmt v(db, "SELECT account, id, value FROM statistic_values");
    while (v.step()) accounts[v.text(0)].values[static_cast<uint32_t>(v.integer(1))] = v.real(2);
    Stmt u(db, "SELECT name_key, id, name FROM friend_users");
    while (u.step()) {
      FriendUser fu{static_cast<uint32_t>(u.integer(1)), u.text(2)};
      // Both maps must be filled: user() finds accounts by name key and takes the next free id
      // from the end of user_keys.
      user_keys[fu.id] = u.text(0);
      users[u.text(0)] = fu;
    }
    Stmt r(db, "SELECT from_key, to_key FROM friend_requests");
    while (r.step()) requests.emplace(r.text(0), r.text(1));
    Stmt b(db, "SELECT id, bytes FROM data_blocks");
    while (b.step()) blocks[static_cast<int32_t>(b.integer(0))].bytes = b.blob(1);
  });
}

// -- Writes ----------------------------------------------------------------------

void Relay::FeatureState::store_entry(uint32_t list, const HighscoreEntry& e, bool replace) {
  if (!store) return;
  // The statement runs later on the writer thread, so it captures copies and never touches the
  // maps in memory.
  store->write([list, e, replace, key = name_key(e.name)](sqlite3* db) {
    // Removes every row of the name in this list, the lasting counterpart of drop_name.
    if (replace) {
      Stmt d(db, "DELETE FROM highscores WHERE list = ?1 AND name_key = ?2");
      d.bind(1, static_cast<int64_t>(list));
      d.bind(2, key);
      d.step();
    }
    Stmt s(db, "INSERT INTO highscores (seq, list, name_key, name, score) VALUES (?1, ?2, ?3, ?4, ?5)");
    s.bind(1, static_cast<int64_t>(e.seq));
    s.bind(2, static_cast<int64_t>(list));
    s.bind(3, key);
    s.bind(4, e.name);
    s.bind(5, e.score);
    s.step();
  });
}

void Relay::FeatureState::store_reached(const std::string& account, uint32_t id) {
  if (!store) return;
  store->write([account, id](sqlite3* db) {
    Stmt s(db, "INSERT OR IGNORE INTO achievements_reached (account, id) VALUES (?1, ?2)");
    s.bind(1, account);
    s.bind(2, static_cast<int64_t>(id));
    s.step();
  });
}

void Relay::FeatureState::store_value(const std::string& account, uint32_t id, double v) {
  if (!store) return;
  store->write([account, id, v](sqlite3* db) {
    // ?3 appears twice but is bound once, serving both the insert and the update.
    Stmt s(db, "INSERT INTO statistic_values (account, id, value) VALUES (?1, ?2, ?3)"
               " ON CONFLICT(account, id) DO UPDATE SET value = ?3");
    s.bind(1, account);
    s.bind(2, static_cast<int64_t>(id));
    s.bind(3, v);
    s.step();
  });
}

void Relay::FeatureState::store_user(const std::string& key, const FriendUser& u) {
  if (!store) return;
  store->write([key, u](sqlite3* db) {
    // The first row for a name key or id stays, matching user(), which never changes an existing
    // entry.
    Stmt s(db, "INSERT OR IGNORE INTO friend_users (name_key, id, name) VALUES (?1, ?2, ?3)");
    s.bind(1, key);
    s.bind(2, static_cast<int64_t>(u.id));
    s.bind(3, u.name);
    s.step();
  });
}

void Relay::FeatureState::store_request(const std::string& from, const std::string& to) {
  if (!store) return;
  store->write([from, to](sqlite3* db) {
    Stmt s(db, "INSERT OR IGNORE INTO friend_requests (from_key, to_key) VALUES (?1, ?2)");
    s.bind(1, from);
    s.bind(2, to);
    s.step();
  });
}

void Relay::FeatureState::store_block(int32_t id, const std::vector<uint8_t>& bytes) {
  if (!store) return;
  store->write([id, bytes](sqlite3* db) {
    // Only the bytes last; the lock is not stored, so a loaded block starts with nobody holding
    // it.
    Stmt s(db, "INSERT INTO data_blocks (id, bytes) VALUES (?1, ?2) ON CONFLICT(id) DO UPDATE SET bytes = ?2");
    s.bind(1, static_cast<int64_t>(id));
    s.bind_blob(2, bytes);
    s.step();
  });
}

// -- Memory ---------------------------------------------------------------------------

const HighscoreEntry& Relay::FeatureState::add_entry(HighscoreList& l, HighscoreEntry e) {
  // Taken before the move below, which may leave e.name empty.
  const std::string key = name_key(e.name);
  auto it = l.entries.insert(std::move(e)).first;
  // A set's iterators stay valid until their own element is erased, so they can be kept here. The
  // entry's seq must be unused: for an equal score and seq, insert returns the existing entry,
  // which would then be listed twice.
  l.by_name[key].push_back(it);
  return *it;
}

void Relay::FeatureState::drop_name(HighscoreList& l, const std::string& key) {
  auto it = l.by_name.find(key);
  if (it == l.by_name.end()) return;
  // The entries go first, because the iterators to them live in the by_name element erased next.
  for (auto e : it->second) l.entries.erase(e);
  l.by_name.erase(it);
}

FriendUser& Relay::FeatureState::user(const std::string& key, const std::string& name) {
  auto it = users.find(key);
  if (it != users.end()) return it->second;
  // user_keys is ordered by id, so its last key is the highest: ids 1, 2 and 5 give 6, and the
  // first user gets 1.
  uint32_t id = user_keys.empty() ? 1 : user_keys.rbegin()->first + 1;
  FriendUser& u = users[key] = FriendUser{id, name};
  user_keys[id] = key;
  store_user(key, u);
  return u;
}

std::vector<std::string> Relay::FeatureState::friends_of(const std::string& key) const {
  std::vector<std::string> out;
  // Requests sort by sender, then receiver, and the empty string sorts first, so this starts at
  // key's first request. A friend needs a request each way: with (a,b), (a,c) and (b,a),
  // friends_of("a") gives only b.
  for (auto it = requests.lower_bound({key, ""}); it != requests.end() && it->first == key; ++it)
    if (requests.count({it->second, key})) out.push_back(it->second);
  return out;
}

std::string escaped(const std::string& text) {
  std::string out;
  // Unsigned, because where char is signed the UTF-8 bytes from 128 up would be negative and pass
  // the < 32 test.
  for (unsigned char ch : text) {
    // Escaping the backslash too keeps the output unambiguous: a newline becomes \x0A, while a
    // typed \x0A becomes \x5Cx0A.
    if (ch < 32 || ch == 127 || ch == '\\') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", ch);
      out += buf;
    } else {
      out.push_back(static_cast<char>(ch));
    }
  }
  return out;
}

}  // namespace svc
