// SQLite store: schema, start-up reads, the writer thread and its queue.
//
//   Stmt        a prepared statement with bound parameters, finalised on scope exit
//   Store       open, schema, shutdown
//   start-up    ini_load, account_names, bans
//   queue       the writes and lookups, flush
//   writer      batches in transactions, retried on failure
//   direct      account_find, account_set_flags, banned
#include "service/store.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "engine/base/text.h"
#include "service/sql.h"

namespace svc {


Store::Store(const std::string& path) : Store(path, Options{}) {}

Store::Store(const std::string& path, Options options) : options_(options) {
  // SQLite would open an empty name as a temporary database on disk, so an empty path is turned
  // into the in-memory name first.
  std::string p = path.empty() ? ":memory:" : path;
  if (p != ":memory:") {
    // The result in ec is not looked at: a folder that could not be made shows up as the open
    // error below. A bare file name has no parent and skips this step.
    std::error_code ec;
    auto dir = std::filesystem::path(p).parent_path();
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
  }
  if (sqlite3_open_v2(p.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // A failed open can still hand back a connection, and its message must be copied before the
    // close. The pointer is null when SQLite could not even allocate it, and closing null does
    // nothing.
    std::string err = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error("cannot open database " + p + ": " + err);
  }
  sqlite3_busy_timeout(db_, options_.busy_timeout_ms);
  exec("PRAGMA journal_mode=WAL");
  // IF NOT EXISTS leaves a table in an existing file as it is, so changing a column in these
  // statements affects new databases only.
  exec("CREATE TABLE IF NOT EXISTS game_ini (key TEXT PRIMARY KEY, num REAL, txt TEXT, type INTEGER)");
  exec("CREATE TABLE IF NOT EXISTS accounts (name_key TEXT PRIMARY KEY, name TEXT NOT NULL,"
       " salt BLOB NOT NULL, hash BLOB NOT NULL, admin INTEGER NOT NULL DEFAULT 0,"
       " banned INTEGER NOT NULL DEFAULT 0)");
  exec("CREATE TABLE IF NOT EXISTS bans (name_key TEXT PRIMARY KEY)");
  exec("CREATE TABLE IF NOT EXISTS player_ini (name_key TEXT NOT NULL, key TEXT NOT NULL, num REAL, txt TEXT,"
       " type INTEGER, PRIMARY KEY (name_key, key))");
  exec("CREATE TABLE IF NOT EXISTS account_logins (name_key TEXT PRIMARY KEY, count INTEGER NOT NULL)");
  // Started last, because the writer uses the open connection and the tables as soon as it runs.
  writer_ = std::thread([this] { writer(); });
}

Store::~Store() {
  {
    // The flag is set under the lock so the writer cannot miss the wake-up between testing its
    // condition and going to sleep. The join then has to come before the close, since the writer
    // still drains the queue through db_.
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  writer_.join();
  sqlite3_close(db_);
}

void Store::exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string e = err ? err : "unknown error";
    sqlite3_free(err);
    throw std::runtime_error("database: " + e);
  }
}

void Store::set_log(std::function<void(const std::string&)> log) {
  std::lock_guard<std::mutex> lock(mu_);
  log_ = std::move(log);
}

// Takes mu_ itself, so no caller may hold it. The callback is copied and run unlocked, which lets
// it call back into the queue, but one replaced by set_log may still be finishing a line.
void Store::say(const std::string& line) {
  std::function<void(const std::string&)> log;
  {
    std::lock_guard<std::mutex> lock(mu_);
    log = log_;
  }
  if (log) log(line);
  else std::fprintf(stderr, "corvane-service: %s\n", line.c_str());
}

// Start-up --------------------------------------------------------------------

std::vector<StoredIni> Store::ini_load() {
  // The writer is already running by now, so even start-up reads take the connection lock. They do
  // not flush, so writes still in the queue are not seen.
  std::lock_guard<std::mutex> lock(db_mu_);
  std::vector<StoredIni> out;
  Stmt s(db_, "SELECT key, num, txt, type FROM game_ini ORDER BY key");
  while (s.step()) {
    StoredIni e;
    e.key = s.text(0);
    // A null txt marks a number. Empty text is stored as an empty string, not null, so it comes
    // back as text.
    e.value = s.is_null(2) ? eng::Value(s.real(1)) : eng::Value(s.text(2));
    e.type = static_cast<int>(s.integer(3));
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<std::string> Store::account_names() {
  std::lock_guard<std::mutex> lock(db_mu_);
  std::vector<std::string> out;
  Stmt s(db_, "SELECT name_key FROM accounts");
  while (s.step()) out.push_back(s.text(0));
  return out;
}

std::vector<std::string> Store::bans() {
  std::lock_guard<std::mutex> lock(db_mu_);
  std::vector<std::string> out;
  Stmt s(db_, "SELECT name_key FROM bans");
  while (s.step()) out.push_back(s.text(0));
  return out;
}

// Queue -----------------------------------------------------------------------

void Store::queue(Op op) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    queue_.push_back(std::move(op));
    // Counted under the same lock as the push, so flush can take queued_ as the exact position of
    // the last op.
    ++queued_;
  }
  cv_.notify_all();
}

void Store::ini_put(const StoredIni& e) {
  // The entry is captured by value because the op runs later on the writer thread, and again if
  // its batch is retried.
  queue({[this, e] {
           Stmt s(db_, "INSERT INTO game_ini (key, num, txt, type) VALUES (?1, ?2, ?3, ?4)"
                       " ON CONFLICT(key) DO UPDATE SET num = ?2, txt = ?3, type = ?4");
           s.bind(1, e.key);
           if (e.value.is_number()) {
             s.bind(2, e.value.num());
             // The unused column is cleared explicitly: when a key goes from 7 to "red", num
             // becomes null and txt "red", and the reads tell the kind by txt alone.
             s.bind_null(3);
           } else {
             s.bind_null(2);
             s.bind(3, e.value.text());
           }
           s.bind(4, static_cast<int64_t>(e.type));
           s.step();
         },
         {}});
}

void Store::ini_delete(const std::string& key) {
  queue({[this, key] {
           Stmt s(db_, "DELETE FROM game_ini WHERE key = ?1");
           s.bind(1, key);
           s.step();
         },
         {}});
}

void Store::player_ini_put(const std::string& account, const StoredIni& e) {
  queue({[this, name_key = eng::to_lower(account), e] {
           Stmt s(db_, "INSERT INTO player_ini (name_key, key, num, txt, type) VALUES (?1, ?2, ?3, ?4, ?5)"
                       " ON CONFLICT(name_key, key) DO UPDATE SET num = ?3, txt = ?4, type = ?5");
           s.bind(1, name_key);
           s.bind(2, e.key);
           if (e.value.is_number()) {
             s.bind(3, e.value.num());
             s.bind_null(4);
           } else {
             s.bind_null(3);
             s.bind(4, e.value.text());
           }
           s.bind(5, static_cast<int64_t>(e.type));
           s.step();
         },
         {}});
}

void Store::player_ini_delete(const std::string& account, const std::string& key) {
  queue({[this, name_key = eng::to_lower(account), key] {
           Stmt s(db_, "DELETE FROM player_ini WHERE name_key = ?1 AND key = ?2");
           s.bind(1, name_key);
           s.bind(2, key);
           s.step();
         },
         {}});
}

void Store::login_counted(const std::string& account) {
  // The increment is part of the batch's transaction, so a rollback undoes it and a retry does not
  // count the login twice.
  queue({[this, name_key = eng::to_lower(account)] {
           Stmt s(db_, "INSERT INTO account_logins (name_key, count) VALUES (?1, 1)"
                       " ON CONFLICT(name_key) DO UPDATE SET count = count + 1");
           s.bind(1, name_key);
           s.step();
         },
         {}});
}

void Store::set_banned(const std::string& name, bool banned) {
  // Repeating a ban or lifting one that does not exist changes nothing and is no error.
  queue({[this, key = eng::to_lower(name), banned] {
           Stmt s(db_, banned ? "INSERT OR IGNORE INTO bans (name_key) VALUES (?1)"
                              : "DELETE FROM bans WHERE name_key = ?1");
           s.bind(1, key);
           s.step();
         },
         {}});
}

void Store::account_create(const Account& a, std::function<void(bool)> done) {
  // Shared by the two callbacks: apply fills it inside the transaction, done reads it after the
  // commit. A taken name only sets the statement's constraint flag instead of throwing, so the
  // other writes in the batch still commit.
  auto created = std::make_shared<bool>(false);
  queue({[this, a, created] {
           Stmt s(db_, "INSERT INTO accounts (name_key, name, salt, hash, admin, banned)"
                       " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
           s.bind(1, eng::to_lower(a.name));
           s.bind(2, a.name);
           s.bind_blob(3, a.salt);
           s.bind_blob(4, a.hash);
           s.bind(5, static_cast<int64_t>(a.admin));
           s.bind(6, static_cast<int64_t>(a.banned));
           s.step();
           *created = !s.constraint_failed();
         },
         [done = std::move(done), created] {
           if (done) done(*created);
         }});
}

void Store::account_lookup(const std::string& name, std::function<void(std::optional<Account>)> done) {
  auto found = std::make_shared<std::optional<Account>>();
  // Runs on the writer's connection inside the batch, so it also sees earlier writes of the same
  // batch that are not committed yet.
  queue({[this, name, found] { *found = find_now(name); },
         [done = std::move(done), found] {
           if (done) done(std::move(*found));
         }});
}

// Waits for the count at the time of the call, so later writes do not prolong it. Ops are counted
// after their done callbacks, so those have run too when a batch succeeds. Calling this from apply
// or done would block forever, as the writer would wait for itself.
void Store::flush() {
  std::unique_lock<std::mutex> lock(mu_);
  uint64_t target = queued_;
  written_cv_.wait(lock, [&] { return written_ >= target; });
}

// Leaves out the batch the writer has already taken, so zero does not mean everything is written;
// flush answers that.
size_t Store::waiting() {
  std::lock_guard<std::mutex> lock(mu_);
  return queue_.size();
}

// Writer ----------------------------------------------------------------------

// Takes what is queued (up to a batch), writes it in one transaction, and
// on failure keeps it at the front and tries again after retry_ms. At
// shutdown a batch that failed three times in a row is given up, loudly.
void Store::writer() {
  constexpr size_t kBatch = 512;
  int failures = 0;
  std::vector<Op> batch;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mu_);
      cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      // Tested after the wait and without regard to stop_, so a stopping writer first empties the
      // queue: 1300 waiting ops go out as 512, 512 and 276.
      if (queue_.empty()) return;  // stopping with nothing left
      while (!queue_.empty() && batch.size() < kBatch) {
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
    }
    if (write_batch(batch)) {
      failures = 0;
      // Neither mutex is held here, so a callback may queue more work. It must not throw, since
      // nothing on this thread would catch it.
      for (auto& op : batch)
        if (op.done) op.done();
      std::lock_guard<std::mutex> lock(mu_);
      written_ += batch.size();
      batch.clear();
      written_cv_.notify_all();
      continue;
    }
    ++failures;
    std::unique_lock<std::mutex> lock(mu_);
    // Failures from before the shutdown count as well: after two of them, one more while stopping
    // gives up.
    if (stop_ && failures >= 3) {
      size_t lost = batch.size() + queue_.size();
      // say() locks mu_ itself, so it has to be released around the call.
      lock.unlock();
      say("database: gave up at shutdown, " + std::to_string(lost) + " writes lost");
      lock.lock();
      // Lost ops count as written so that flush returns; their done callbacks are not run.
      written_ += lost;
      queue_.clear();
      batch.clear();
      written_cv_.notify_all();
      return;
    }
    // Back to the front, in order, for the next try.
    for (auto it = batch.rbegin(); it != batch.rend(); ++it) queue_.push_front(std::move(*it));
    // The ops left here are moved-from and empty. The next round appends to batch, so they must go
    // before it starts.
    batch.clear();
    // Stopping ends the wait at once, so the last tries at shutdown follow each other without the
    // delay.
    cv_.wait_for(lock, std::chrono::milliseconds(options_.retry_ms), [&] { return stop_; });
  }
}

// All or nothing: true means the whole batch is committed, false that it was rolled back or never
// begun, with the ops still in place to be run again.
bool Store::write_batch(std::vector<Op>& batch) {
  std::string error;
  {
    // Held for the whole transaction, because direct reads share this connection and would
    // otherwise see uncommitted rows. It is released before the failure is logged.
    std::lock_guard<std::mutex> lock(db_mu_);
    try {
      // Takes the write lock up front, so waiting for another process happens here and not halfway
      // through the ops.
      exec("BEGIN IMMEDIATE");
      try {
        for (auto& op : batch) op.apply();
        exec("COMMIT");
        return true;
      } catch (...) {
        // Calls SQLite directly since exec() would throw on a failed rollback and hide the first
        // error. The inner try keeps this from running when BEGIN itself failed.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
      }
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
  say("database write failed (" + error + "): " + std::to_string(batch.size()) +
      " writes kept, trying again in " + std::to_string(options_.retry_ms) + " ms");
  return false;
}

// Other tables ----------------------------------------------------------------

void Store::write(std::function<void(sqlite3*)> apply) {
  queue({[this, apply = std::move(apply)] { apply(db_); }, {}});
}

void Store::read(const std::function<void(sqlite3*)>& f) {
  // Flushing comes before locking: the writer needs db_mu_ to finish, so the other order would
  // deadlock. For the same reason f must not call methods of the store that flush or lock.
  flush();
  std::lock_guard<std::mutex> lock(db_mu_);
  f(db_);
}

// Direct ----------------------------------------------------------------------

std::optional<Account> Store::find_now(const std::string& name) {
  // Takes no lock: the caller holds db_mu_, either the writer within a batch or account_find.
  Stmt s(db_, "SELECT name, salt, hash, admin, banned FROM accounts WHERE name_key = ?1");
  s.bind(1, eng::to_lower(name));
  if (!s.step()) return std::nullopt;
  Account a;
  a.name = s.text(0);
  a.salt = s.blob(1);
  a.hash = s.blob(2);
  a.admin = s.integer(3) != 0;
  a.banned = s.integer(4) != 0;
  Stmt ini(db_, "SELECT key, num, txt, type FROM player_ini WHERE name_key = ?1 ORDER BY key");
  ini.bind(1, eng::to_lower(name));
  while (ini.step()) {
    StoredIni e;
    e.key = ini.text(0);
    e.value = ini.is_null(2) ? eng::Value(ini.real(1)) : eng::Value(ini.text(2));
    e.type = static_cast<int>(ini.integer(3));
    a.player_ini.push_back(std::move(e));
  }
  Stmt logins(db_, "SELECT count FROM account_logins WHERE name_key = ?1");
  logins.bind(1, eng::to_lower(name));
  // An account without a row here has not been counted yet and keeps the default of 0.
  if (logins.step()) a.login_count = static_cast<uint32_t>(logins.integer(0));
  return a;
}

std::optional<Account> Store::account_find(const std::string& name) {
  flush();
  std::lock_guard<std::mutex> lock(db_mu_);
  return find_now(name);
}

void Store::account_set_flags(const std::string& name, bool admin, bool banned) {
  flush();
  std::lock_guard<std::mutex> lock(db_mu_);
  // An unknown name matches no row and is passed over silently.
  Stmt s(db_, "UPDATE accounts SET admin = ?2, banned = ?3 WHERE name_key = ?1");
  s.bind(1, eng::to_lower(name));
  s.bind(2, static_cast<int64_t>(admin));
  s.bind(3, static_cast<int64_t>(banned));
  s.step();
}

bool Store::banned(const std::string& name) {
  flush();
  std::lock_guard<std::mutex> lock(db_mu_);
  // Looks only at the bans table; the banned flag on an account is separate and does not count
  // here.
  Stmt s(db_, "SELECT 1 FROM bans WHERE name_key = ?1");
  s.bind(1, eng::to_lower(name));
  return s.step();
}

}  // namespace svc
