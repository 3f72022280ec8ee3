// Accounts: registration checks, Argon2id hashing, the login check with
// its failure limit.
#include "service/accounts.h"

#include <sodium.h>

#include "engine/base/text.h"
#include "net/wire/wire.h"
#include "service/settings.h"
#include "service/store.h"

namespace svc {

namespace {

constexpr size_t salt_bytes = crypto_pwhash_SALTBYTES;
constexpr size_t hash_bytes = 32;

bool hash_digest(const std::string& digest, const std::vector<uint8_t>& salt, std::vector<uint8_t>& out) {
  out.assign(hash_bytes, 0);
  return crypto_pwhash(out.data(), out.size(), digest.data(), digest.size(), salt.data(),
                       crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                       crypto_pwhash_ALG_ARGON2ID13) == 0;
}

bool mail_valid(const std::string& mail) {
  size_t at = mail.find('@');
  return at != std::string::npos && at > 0 && mail.find('.', at) != std::string::npos &&
         mail.back() != '.' && mail.size() <= 254;
}

}  // namespace

Accounts::Accounts(const Settings& settings, Store* store) : settings_(settings), store_(store) {
  if (settings_.accounts && sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
}

bool Accounts::enabled() const { return settings_.accounts && store_ != nullptr; }

bool Accounts::exists(const std::string& name) { return enabled() && store_->account_find(name).has_value(); }

bool Accounts::is_admin(const std::string& name) {
  if (!enabled()) return false;
  auto a = store_->account_find(name);
  return a && a->admin;
}

std::string Accounts::client_digest(const std::string& password, const std::string& name) const {
  return wire::sha512_hex(password + name + settings_.login_salt_b);
}

RegisterCode Accounts::register_account(const std::string& name, const std::string& password,
                                        const std::string& password_again, const std::string& mail) {
  if (!enabled()) return register_off;
  if (!name_allowed(name)) return register_name_invalid;
  if (eng::utf8_length(name) < 4) return register_name_too_short;
  if (password != password_again) return register_password_mismatch;
  if (eng::utf8_length(password) < 6 || password.size() > 255) return register_password_too_short;
  if (!mail_valid(mail)) return register_mail_invalid;
  if (store_->account_find(name)) return register_name_taken;
  Account a;
  a.name = name;
  a.salt.resize(salt_bytes);
  randombytes_buf(a.salt.data(), a.salt.size());
  if (!hash_digest(client_digest(password, name), a.salt, a.hash)) return register_off;
  // The mail address is checked for form only and not kept: nothing here
  // ever writes to it.
  return store_->account_create(a) ? register_ok : register_name_taken;
}

uint8_t Accounts::check_login(const std::string& name, const std::string& digest_b, int64_t now_ms) {
  auto a = store_->account_find(name);
  if (!a) return wire::login_no_account;
  if (a->banned) return wire::login_banned_game;
  Attempts& at = attempts_[name_key(name)];
  if (at.locked_until > now_ms) return wire::login_wrong_password;
  std::vector<uint8_t> h;
  bool ok = hash_digest(digest_b, a->salt, h) && h.size() == a->hash.size() &&
            sodium_memcmp(h.data(), a->hash.data(), h.size()) == 0;
  if (ok) {
    attempts_.erase(name_key(name));
    return login_accepted;
  }
  if (++at.failures >= settings_.max_failed_logins) {
    at.failures = 0;
    at.locked_until = now_ms + settings_.lockout_ms;
  }
  return wire::login_wrong_password;
}

}  // namespace svc
