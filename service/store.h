// The lasting part of the service in SQLite: the game ini keys that outlive
// sessions, password accounts with their player ini and login count, and
// bans. Every statement binds its
// parameters; no text from a client is ever spliced into SQL.
//
// Reads for start-up run on the caller's thread. Everything else goes
// through a queue to one writer thread, in order, batched into
// transactions, so the event loop never waits for a commit. A batch that
// fails is logged, kept and tried again after retry_ms, never dropped
// silently; only at shutdown does a write that keeps failing give up, with
// a line saying how many were lost.
//
//   Store        opens (creating folders and tables) or runs in memory
//   start-up     ini_load, account_names, bans
//   queued       ini_put, ini_delete, set_banned, account_create, account_lookup,
//                player_ini_put, player_ini_delete, login_counted
//   flush        waits for what was queued
//   direct       account_find, account_set_flags, banned (tools and tests)
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/value.h"

struct sqlite3;

namespace svc {

struct StoredIni {
  std::string key;   // "section>key"
  eng::Value value;
  int type = -1;     // the type byte it arrived with, -1 unknown
};

struct Account {
  std::string name;                 // as registered
  std::vector<uint8_t> salt, hash;
  bool admin = false;
  bool banned = false;
  // Read with the account (account_lookup, account_find).
  std::vector<StoredIni> player_ini;
  uint32_t login_count = 0;  // logins counted so far
};

class Store {
 public:
  struct Options {
    int busy_timeout_ms = 2000;
    int64_t retry_ms = 1000;
  };
  // "" or ":memory:" keeps the data in memory only. Throws std::runtime_error
  // with a clear text when the file cannot be opened.
  explicit Store(const std::string& path);
  Store(const std::string& path, Options options);
  // Writes what is queued, then stops the writer.
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Lines about failed writes, from the writer thread; standard error when
  // none is set. Safe from any thread.
  void set_log(std::function<void(const std::string&)> log);

  // Start-up reads.
  std::vector<StoredIni> ini_load();
  std::vector<std::string> account_names();  // lower-cased
  std::vector<std::string> bans();           // lower-cased

  // Queued writes.
  void ini_put(const StoredIni& e);
  void ini_delete(const std::string& key);
  // Bans by name (lower-cased), for guests and accounts alike.
  void set_banned(const std::string& name, bool banned);
  // `done` runs on the writer thread once the row is committed; false when
  // the name was taken.
  void account_create(const Account& a, std::function<void(bool created)> done);
  // Read in queue order, so it sees every write queued before it.
  void account_lookup(const std::string& name, std::function<void(std::optional<Account>)> done);

  // An account's player ini and its login count, by the account's name.
  void player_ini_put(const std::string& account, const StoredIni& e);
  void player_ini_delete(const std::string& account, const std::string& key);
  void login_counted(const std::string& account);

  // Waits until everything queued so far is written (or given up at shutdown).
  void flush();
  size_t waiting();

  // The other tables' statements (service/sql.h): a write queued in order
  // with the rest, and a read after everything queued so far (start-up
  // loads, tools and tests).
  void write(std::function<void(sqlite3*)> apply);
  void read(const std::function<void(sqlite3*)>& f);

  // Direct access after a flush, for tools and tests. Accounts are looked
  // up by the name lower-cased.
  std::optional<Account> account_find(const std::string& name);
  void account_set_flags(const std::string& name, bool admin, bool banned);
  bool banned(const std::string& name);

 private:
  struct Op {
    std::function<void()> apply;  // runs inside the batch's transaction; may throw
    std::function<void()> done;   // after the commit
  };
  void queue(Op op);
  void writer();
  bool write_batch(std::vector<Op>& batch);
  void say(const std::string& line);
  void exec(const char* sql);
  std::optional<Account> find_now(const std::string& name);

  Options options_;
  sqlite3* db_ = nullptr;
  std::mutex db_mu_;  // the connection: the writer, and direct access
  std::mutex mu_;     // the queue and the counters
  std::condition_variable cv_, written_cv_;
  std::deque<Op> queue_;
  uint64_t queued_ = 0, written_ = 0;
  bool stop_ = false;
  std::function<void(const std::string&)> log_;
  std::thread writer_;
};

}  // namespace svc
