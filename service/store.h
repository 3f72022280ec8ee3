// The lasting part of the service in SQLite: the game ini keys that outlive
// sessions, and password accounts. Every statement binds its parameters;
// no text from a client is ever spliced into SQL.
//
//   Store        opens (creating folders and tables) or runs in memory
//   ini_*        the lasting game ini keys
//   account_*    salt + Argon2id hash per account, admin and ban flags
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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
};

class Store {
 public:
  // "" or ":memory:" keeps the data in memory only. Throws std::runtime_error
  // with a clear text when the file cannot be opened.
  explicit Store(const std::string& path);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  std::vector<StoredIni> ini_load();
  void ini_put(const StoredIni& e);
  void ini_delete(const std::string& key);

  // Accounts are looked up by the name lower-cased.
  std::optional<Account> account_find(const std::string& name);
  bool account_create(const Account& a);  // false when the name is taken
  void account_set_flags(const std::string& name, bool admin, bool banned);

 private:
  void exec(const char* sql);
  sqlite3* db_ = nullptr;
};

}  // namespace svc
