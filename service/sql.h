// A prepared SQLite statement with bound parameters, finalised on scope
// exit; private to the service's storage files. No text from a client is
// ever spliced into SQL: every value goes through bind().
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace svc {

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


}  // namespace svc
