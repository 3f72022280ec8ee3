// SQLite store: schema, the lasting game ini keys, accounts.
//
//   Stmt        a prepared statement with bound parameters, finalised on scope exit
//   Store       open, schema
//   ini_*       load, upsert, delete
//   account_*   find, create, flags
#include "service/store.h"

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>

#include "engine/base/text.h"

namespace svc {

namespace {

class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db));
  }
  ~Stmt() { sqlite3_finalize(st_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  void bind(int i, const std::string& s) { sqlite3_bind_text(st_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT); }
  void bind(int i, double d) { sqlite3_bind_double(st_, i, d); }
  void bind(int i, int64_t v) { sqlite3_bind_int64(st_, i, v); }
  void bind_blob(int i, const std::vector<uint8_t>& b) {
    sqlite3_bind_blob(st_, i, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
  }
  void bind_null(int i) { sqlite3_bind_null(st_, i); }
  // True while a row is ready; throws on an error.
  bool step() {
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    if (rc == SQLITE_CONSTRAINT) { constraint_ = true; return false; }
    throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db_));
  }
  bool constraint_failed() const { return constraint_; }
  std::string text(int c) {
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(st_, c));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st_, c))) : std::string();
  }
  std::vector<uint8_t> blob(int c) {
    auto p = static_cast<const uint8_t*>(sqlite3_column_blob(st_, c));
    int n = sqlite3_column_bytes(st_, c);
    return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
  }
  double real(int c) { return sqlite3_column_double(st_, c); }
  int64_t integer(int c) { return sqlite3_column_int64(st_, c); }
  bool is_null(int c) { return sqlite3_column_type(st_, c) == SQLITE_NULL; }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
  bool constraint_ = false;
};

}  // namespace

Store::Store(const std::string& path) {
  std::string p = path.empty() ? ":memory:" : path;
  if (p != ":memory:") {
    std::error_code ec;
    auto dir = std::filesystem::path(p).parent_path();
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
  }
  if (sqlite3_open_v2(p.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    std::string err = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error("cannot open database " + p + ": " + err);
  }
  sqlite3_busy_timeout(db_, 2000);
  exec("PRAGMA journal_mode=WAL");
  exec("CREATE TABLE IF NOT EXISTS game_ini (key TEXT PRIMARY KEY, num REAL, txt TEXT, type INTEGER)");
  exec("CREATE TABLE IF NOT EXISTS accounts (name_key TEXT PRIMARY KEY, name TEXT NOT NULL,"
       " salt BLOB NOT NULL, hash BLOB NOT NULL, admin INTEGER NOT NULL DEFAULT 0,"
       " banned INTEGER NOT NULL DEFAULT 0)");
}

Store::~Store() { sqlite3_close(db_); }

void Store::exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string e = err ? err : "unknown error";
    sqlite3_free(err);
    throw std::runtime_error("database: " + e);
  }
}

std::vector<StoredIni> Store::ini_load() {
  std::vector<StoredIni> out;
  Stmt s(db_, "SELECT key, num, txt, type FROM game_ini ORDER BY key");
  while (s.step()) {
    StoredIni e;
    e.key = s.text(0);
    e.value = s.is_null(2) ? eng::Value(s.real(1)) : eng::Value(s.text(2));
    e.type = static_cast<int>(s.integer(3));
    out.push_back(std::move(e));
  }
  return out;
}

void Store::ini_put(const StoredIni& e) {
  Stmt s(db_, "INSERT INTO game_ini (key, num, txt, type) VALUES (?1, ?2, ?3, ?4)"
              " ON CONFLICT(key) DO UPDATE SET num = ?2, txt = ?3, type = ?4");
  s.bind(1, e.key);
  if (e.value.is_number()) {
    s.bind(2, e.value.num());
    s.bind_null(3);
  } else {
    s.bind_null(2);
    s.bind(3, e.value.text());
  }
  s.bind(4, static_cast<int64_t>(e.type));
  s.step();
}

void Store::ini_delete(const std::string& key) {
  Stmt s(db_, "DELETE FROM game_ini WHERE key = ?1");
  s.bind(1, key);
  s.step();
}

std::optional<Account> Store::account_find(const std::string& name) {
  Stmt s(db_, "SELECT name, salt, hash, admin, banned FROM accounts WHERE name_key = ?1");
  s.bind(1, eng::to_lower(name));
  if (!s.step()) return std::nullopt;
  Account a;
  a.name = s.text(0);
  a.salt = s.blob(1);
  a.hash = s.blob(2);
  a.admin = s.integer(3) != 0;
  a.banned = s.integer(4) != 0;
  return a;
}

bool Store::account_create(const Account& a) {
  Stmt s(db_, "INSERT INTO accounts (name_key, name, salt, hash, admin, banned) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  s.bind(1, eng::to_lower(a.name));
  s.bind(2, a.name);
  s.bind_blob(3, a.salt);
  s.bind_blob(4, a.hash);
  s.bind(5, static_cast<int64_t>(a.admin));
  s.bind(6, static_cast<int64_t>(a.banned));
  s.step();
  return !s.constraint_failed();
}

void Store::account_set_flags(const std::string& name, bool admin, bool banned) {
  Stmt s(db_, "UPDATE accounts SET admin = ?2, banned = ?3 WHERE name_key = ?1");
  s.bind(1, eng::to_lower(name));
  s.bind(2, static_cast<int64_t>(admin));
  s.bind(3, static_cast<int64_t>(banned));
  s.step();
}

}  // namespace svc
