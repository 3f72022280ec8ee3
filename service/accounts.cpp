// Accounts: the worker thread, registration checks, Argon2id hashing, the
// login check with its failure limit.
#include "service/accounts.h"

#include <sodium.h>

#include <memory>

#include "engine/base/text.h"
#include "net/wire/wire.h"
#include "service/settings.h"
#include "service/store.h"

namespace svc {

namespace {

constexpr size_t salt_bytes = crypto_pwhash_SALTBYTES;
constexpr size_t hash_bytes = 32;

// Takes the client's digest, not the password. The salt must hold crypto_pwhash_SALTBYTES bytes,
// because libsodium reads that many without being told a length. Limits and algorithm are part of
// the result: change them and the hashes already stored no longer match. False means the hash
// could not be computed, for instance for want of memory.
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

// Hasher ----------------------------------------------------------------------

Hasher::Hasher() {
  thread_ = std::thread([this] {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(mu_);
        // The condition is tested before sleeping and after each wake, so neither a job queued
        // early nor a spurious wake is lost or misread.
        cv_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
        // Checked before the queue, so stopping wins over jobs still waiting.
        if (stop_) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      // Runs with mu_ released; otherwise submit would block its caller for the length of a hash.
      job();
    }
  });
}

Hasher::~Hasher() { stop(); }

// Waits for the running job, so it must not be called from a job: the thread would join itself. A
// second call finds nothing to join, which lets the destructor follow an explicit stop.
void Hasher::stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Hasher::submit(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stop_) return;
    jobs_.push_back(std::move(job));
  }
  cv_.notify_all();
}

// Accounts --------------------------------------------------------------------

Accounts::Accounts(const Settings& settings, Store* store, Post post)
    : settings_(settings), store_(store), post_(std::move(post)) {
  // sodium_init gives 1 when the library was already started, so only a negative result is a
  // failure.
  if (settings_.accounts && sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
  // The names go in as the store gives them, while lookups use name_key(name); the store must
  // therefore return keys in that form.
  if (enabled())
    for (auto& n : store_->account_names()) names_.insert(std::move(n));
}

// Answers still on their way from the other threads find it gone and stop.
Accounts::~Accounts() {
  {
    // Waits for a guarded call in progress. The lock must be released before hasher_.stop(), or a
    // running job waiting in guarded would keep the join from ever ending.
    std::lock_guard<std::mutex> lock(life_->mu);
    life_->alive = false;
  }
  hasher_.stop();
}

// Runs f on the calling (writer or worker) thread while this object stands.
template <class F>
void Accounts::guarded(const std::shared_ptr<Life>& life, F&& f) {
  // Held for the whole of f, and not recursive: f must not call guarded again.
  std::lock_guard<std::mutex> lock(life->mu);
  if (life->alive) f();
}

bool Accounts::enabled() const { return settings_.accounts && store_ != nullptr; }

bool Accounts::exists(const std::string& name) const { return enabled() && names_.count(name_key(name)); }

std::string Accounts::client_digest(const std::string& password, const std::string& name) const {
  // The name goes in as given, not as its key. Order and bytes must equal what the client hashes,
  // or no login matches the stored row.
  return wire::sha512_hex(password + name + settings_.login_salt_b);
}

RegisterCode Accounts::register_check(const std::string& name, const std::string& password,
                                      const std::string& password_again, const std::string& mail) const {
  if (!enabled()) return register_off;
  if (!name_allowed(name)) return register_name_invalid;
  if (eng::utf8_length(name) < 4) return register_name_too_short;
  if (password != password_again) return register_password_mismatch;
  // The minimum counts characters, the maximum bytes; both give the same code.
  if (eng::utf8_length(password) < 6 || password.size() > 255) return register_password_too_short;
  if (!mail_valid(mail)) return register_mail_invalid;
  if (names_.count(name_key(name)) || pending_.count(name_key(name))) return register_name_taken;
  return register_ok;
}

// The name is held while the hash runs, so a second registration of it is
// refused at once. The mail address is checked for form only and not kept:
// nothing here ever writes to it.
void Accounts::register_account(const std::string& name, const std::string& password,
                                std::function<void(RegisterCode)> done) {
  std::string key = name_key(name);
  pending_.insert(key);
  auto finish = [this, life = life_, key, done](RegisterCode code) {
    guarded(life, [&] {
      post_([this, key, done, code] {
        // Released on every outcome, so a name whose registration failed can be tried again.
        pending_.erase(key);
        if (code == register_ok) names_.insert(key);
        done(code);
      });
    });
  };
  // The digest is made here on the caller's thread; the job holds copies and the store pointer and
  // reaches this object only through finish.
  hasher_.submit([store = store_, name, digest = client_digest(password, name), finish] {
    Account a;
    a.name = name;
    a.salt.resize(salt_bytes);
    randombytes_buf(a.salt.data(), a.salt.size());
    if (!hash_digest(digest, a.salt, a.hash)) return finish(register_off);
    store->account_create(a, [finish](bool created) { finish(created ? register_ok : register_name_taken); });
  });
}

uint8_t Accounts::login_allowed(const std::string& name, int64_t now_ms) const {
  auto it = attempts_.find(name_key(name));
  // The hold ends at the very millisecond of locked_until.
  return it != attempts_.end() && it->second.locked_until > now_ms ? wire::login_wrong_password : login_accepted;
}

void Accounts::check_login(const std::string& name, const std::string& digest_b, int64_t now_ms,
                           std::function<void(uint8_t, LoginFacts)> done) {
  std::string key = name_key(name);
  auto answer = [this, life = life_, key, now_ms, done](uint8_t code, LoginFacts facts) {
    guarded(life, [&] {
      post_([this, key, now_ms, done, code, facts = std::move(facts)]() mutable {
        // Only a right or wrong password counts; a missing or banned account leaves no entry in
        // attempts_. Counting comes before done, so done already sees the new state.
        if (code == login_accepted || code == wire::login_wrong_password) counted(key, code == login_accepted, now_ms);
        done(code, std::move(facts));
      });
    });
  };
  store_->account_lookup(name, [this, life = life_, digest_b, answer](std::optional<Account> a) {
    // These answers stay outside guarded below, since answer takes the same mutex itself.
    if (!a) return answer(wire::login_no_account, {});
    if (a->banned) return answer(wire::login_banned_game, {});
    guarded(life, [&] {
      hasher_.submit([a = std::move(*a), digest_b, answer]() mutable {
        std::vector<uint8_t> h;
        // Lengths are compared first, so sodium_memcmp cannot read past a shorter stored hash. A
        // hash that fails to compute also answers as a wrong password.
        bool ok = hash_digest(digest_b, a.salt, h) && h.size() == a.hash.size() &&
                  sodium_memcmp(h.data(), a.hash.data(), h.size()) == 0;
        if (!ok) return answer(wire::login_wrong_password, {});
        answer(login_accepted, LoginFacts{a.admin, std::move(a.player_ini), a.login_count});
      });
    });
  });
}

void Accounts::counted(const std::string& key, bool ok, int64_t now_ms) {
  if (ok) {
    attempts_.erase(key);
    return;
  }
  Attempts& at = attempts_[key];
  // With a limit of 3, the third failure sets the hold and restarts the count at 0, so three more
  // are needed for the next one. A success erases the entry.
  if (++at.failures >= settings_.max_failed_logins) {
    at.failures = 0;
    at.locked_until = now_ms + settings_.lockout_ms;
  }
}

}  // namespace svc
