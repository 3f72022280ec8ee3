// Password accounts, off unless configured. What the client proves at login
// is its digest of password, name and login salt B; the service keeps only a
// per-account salt and an Argon2id hash of that digest, compares in constant
// time and holds an account back after repeated failures.
//
// The event loop never hashes and never reads the database: the names of
// the accounts are known from the start, a row is read by the store's
// writer thread, and Argon2id runs on a worker thread of its own. Answers
// come back through the Post given at construction, on the loop's thread.
//
//   Hasher                 the worker thread
//   Accounts::exists       by name, from memory
//   register_check/_account   the register message's checks, then the hash and the row
//   login_allowed/check_login a password login's lock-out, then the row and the hash
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "service/store.h"
#include "service/world.h"

namespace svc {

class Store;
struct Settings;

// Register result codes.
enum RegisterCode : uint8_t {
  register_off = 0,  // not offered here; the client says so
  register_ok = 1,
  register_password_mismatch = 2,
  register_mail_invalid = 3,
  register_name_taken = 4,
  register_name_too_short = 6,
  register_password_too_short = 7,
  register_name_invalid = 8,
};

// Runs f on the loop's thread; safe from any thread.
using Post = std::function<void(std::function<void()>)>;

// One worker thread working off jobs in order. Jobs still queued when it is
// destroyed are dropped (their answers would find no loop).
class Hasher {
 public:
  Hasher();
  ~Hasher();
  void submit(std::function<void()> job);
  // Lets the running job finish and drops the rest; then submit does nothing.
  void stop();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool stop_ = false;
  std::thread thread_;
};

class Accounts {
 public:
  Accounts(const Settings& settings, Store* store, Post post);
  ~Accounts();
  bool enabled() const;

  bool exists(const std::string& name) const;

  // The checks that need no hash; register_ok when the registration may go
  // on. Then register_account hashes on the worker, writes the row through
  // the store and answers on the loop.
  RegisterCode register_check(const std::string& name, const std::string& password,
                              const std::string& password_again, const std::string& mail) const;
  void register_account(const std::string& name, const std::string& password, std::function<void(RegisterCode)> done);

  // 255 (not a login result code) for success, else a login result code.
  static constexpr uint8_t login_accepted = 255;
  // login_accepted unless the account is held back after failures.
  uint8_t login_allowed(const std::string& name, int64_t now_ms) const;
  // What an accepted login brings from its row: the admin flag, the
  // player ini and the logins counted before this one.
  struct LoginFacts {
    bool admin = false;
    std::vector<StoredIni> player_ini;
    uint32_t login_count = 0;
  };
  // Reads the row, hashes on the worker and answers on the loop with the
  // code and, when accepted, the row's facts; failures count towards the
  // lock-out.
  void check_login(const std::string& name, const std::string& digest_b, int64_t now_ms,
                   std::function<void(uint8_t code, LoginFacts facts)> done);

  // The digest the client sends for a password (exposed for tests).
  std::string client_digest(const std::string& password, const std::string& name) const;

 private:
  struct Attempts {
    int failures = 0;
    int64_t locked_until = 0;
  };
  // What the other threads check before they touch this object.
  struct Life {
    std::mutex mu;
    bool alive = true;
  };
  template <class F>
  static void guarded(const std::shared_ptr<Life>& life, F&& f);
  void counted(const std::string& key, bool ok, int64_t now_ms);

  const Settings& settings_;
  Store* store_;
  Post post_;
  std::unordered_set<std::string> names_;    // name keys of the accounts
  std::unordered_set<std::string> pending_;  // registrations under way
  std::unordered_map<std::string, Attempts> attempts_;
  std::shared_ptr<Life> life_ = std::make_shared<Life>();
  Hasher hasher_;
};

}  // namespace svc
