// Password accounts, off unless configured. What the client proves at login
// is its digest of password, name and login salt B; the service keeps only a
// per-account salt and an Argon2id hash of that digest, compares in constant
// time and holds an account back after repeated failures.
//
//   Accounts::enabled      the setting
//   register_account       the register message's checks and the new row
//   check_login            a password login's digest against the stored hash
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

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

class Accounts {
 public:
  Accounts(const Settings& settings, Store* store);
  bool enabled() const;

  bool exists(const std::string& name);
  bool is_admin(const std::string& name);
  RegisterCode register_account(const std::string& name, const std::string& password,
                                const std::string& password_again, const std::string& mail);
  // 255 (not a login result code) for success, else a login result code.
  static constexpr uint8_t login_accepted = 255;
  uint8_t check_login(const std::string& name, const std::string& digest_b, int64_t now_ms);

  // The digest the client sends for a password (exposed for tests).
  std::string client_digest(const std::string& password, const std::string& name) const;

 private:
  struct Attempts {
    int failures = 0;
    int64_t locked_until = 0;
  };
  const Settings& settings_;
  Store* store_;
  std::unordered_map<std::string, Attempts> attempts_;
};

}  // namespace svc
