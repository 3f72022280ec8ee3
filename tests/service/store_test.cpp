// What lasts: the game ini's lasting keys and accounts in SQLite, the
// settings from flags and the config file.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "service/accounts.h"
#include "service/settings.h"
#include "service/store.h"
#include "tests/service/test_client.h"

namespace svc_test {
namespace {

// A database file of its own for one test. Declare it before any Store on its path: locals are
// destroyed in reverse order, so the Store closes the database before the destructor here deletes
// the files.
struct TempDb {
  std::filesystem::path path;
  TempDb() {
    path = std::filesystem::temp_directory_path() /
           ("airlock-svc-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db");
    // Clears what a run that died before its destructor may have left, so the test starts with no
    // rows. Removing a file that does not exist is not an error.
    std::filesystem::remove(path);
  }
  ~TempDb() {
    // The empty suffix is the database itself; the other two are the side files SQLite keeps next
    // to it in write-ahead mode.
    for (const char* ext : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + ext);
  }
};

TEST(Store, LastingKeysSurviveARestartAndSessionKeysDoNot) {
  TempDb db;
  {
    // The inner scope is the first run of the service. At its end the Loopback goes first, then
    // the Store it points to, so the file is closed before the second Store opens it.
    svc::Store store(db.path.string());
    Loopback lb({}, &store);
    auto& a = lb.connected("Alice");
    a.create(17);
    lb.pump();
    a.ini_write("stats>rounds", 140);
    // The quotes and the semicolon would end or break a statement built by pasting the key into
    // SQL. Reading the value back under the very same key shows that the key was handled as data.
    a.ini_write("stats>O'Brien\"; DROP TABLE game_ini; --", "quoted");
    a.ini_write(std::to_string(a.session) + ">players", 8);
    lb.pump();
  }
  svc::Store store(db.path.string());
  Loopback lb({}, &store);
  auto& b = lb.connected("Bob");
  EXPECT_EQ(b.ini["stats>rounds"], eng::Value(140));
  EXPECT_EQ(b.ini["stats>O'Brien\"; DROP TABLE game_ini; --"], eng::Value("quoted"));
  for (const auto& [k, v] : b.ini) EXPECT_EQ(k.find(">players"), std::string::npos) << k;
}

// The writer thread keeps the order of a burst: the last write of a key
// wins, and a delete after writes deletes.
TEST(Store, AQueuedBurstIsWrittenInOrder) {
  TempDb db;
  {
    svc::Store store(db.path.string());
    // 3000 writes over 100 keys give each key 30 values, and key j gets its last one at i = 2900 +
    // j.
    for (int i = 0; i < 3000; ++i) store.ini_put({numbered("burst>k", i % 100), eng::Value(i), -1});
    store.ini_delete("burst>k7");
    store.ini_put({"burst>k8", eng::Value("text at last"), -1});
  }  // the destructor writes what waits
  svc::Store store(db.path.string());
  std::map<std::string, eng::Value> rows;
  for (auto& e : store.ini_load()) rows[e.key] = e.value;
  // 100 keys less the deleted k7. The size and the count come before the lookups with [], which
  // would insert a missing key.
  EXPECT_EQ(rows.size(), 99u);
  EXPECT_EQ(rows.count("burst>k7"), 0u);
  EXPECT_EQ(rows["burst>k8"], eng::Value("text at last"));
  // For example k42 must hold 2942, its write from the last round. Keys 7 and 8 are left out
  // because the loop's values for them were deleted or replaced.
  for (int j : {0, 1, 42, 99}) EXPECT_EQ(rows[numbered("burst>k", j)], eng::Value(2900 + j)) << j;
}

// A write that fails (here: another connection holds the database) is
// logged and kept, and goes in once the database takes it.
TEST(Store, AFailedWriteIsLoggedAndTriedAgain) {
  TempDb db;
  svc::Store store(db.path.string(), svc::Store::Options{10, 20});
  // Guards the log lines, since the store may call the log function from its writer thread while
  // the test thread searches them.
  std::mutex mu;
  std::vector<std::string> log;
  store.set_log([&](const std::string& l) {
    std::lock_guard<std::mutex> lock(mu);
    log.push_back(l);
  });
  store.ini_put({"a>b", eng::Value(1), -1});
  // Gets the first value written before the lock is taken, so that only the second write is held
  // up, as the expected "1 writes kept" needs.
  store.flush();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db.path.string().c_str(), &other), SQLITE_OK);
  // From here until the COMMIT below, no other connection can write to the database.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  store.ini_put({"a>b", eng::Value(2), -1});
  auto failed = [&] {
    std::lock_guard<std::mutex> lock(mu);
    return std::any_of(log.begin(), log.end(), [](const std::string& l) {
      return l.find("database write failed") != std::string::npos && l.find("1 writes kept") != std::string::npos;
    });
  };
  // Waits for the log line for up to 500 x 10 ms, about five seconds, and stops as soon as it
  // appears.
  for (int i = 0; i < 500 && !failed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(failed());
  // Nothing was changed in this transaction, so the COMMIT only releases the lock. The flush after
  // it lets the kept write reach the table before the rows are read.
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  store.flush();
  auto rows = store.ini_load();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].value, eng::Value(2));
}

// A version raised past the configuration (by a client of an older
// service) would turn every client away for good: the start puts the
// configured one back, above or below.
TEST(Store, TheConfiguredVersionReplacesTheStoredOneAtStart) {
  TempDb db;
  // One stored version above the configured 131 and one below it, so that a rule that merely took
  // the larger or the smaller of the two would fail.
  for (double stored : {140.0, 120.0}) {
    {
      svc::Store store(db.path.string());
      store.ini_put({"settings>version", eng::Value(stored), -1});
    }
    svc::Store store(db.path.string());
    Loopback lb({}, &store);
    auto& a = lb.connected("Alice");
    EXPECT_EQ(a.ini["settings>version"], eng::Value(131)) << stored;
    // The client's copy shows only what the service hands out; flushing and reading the rows
    // checks that the stored value was replaced too.
    store.flush();
    for (const auto& e : store.ini_load())
      if (e.key == "settings>version") EXPECT_EQ(e.value, eng::Value(131)) << stored;
  }
  svc::Settings s;
  s.newest_version = 150;
  Loopback lb(s);
  auto& a = lb.connected("Alice");
  EXPECT_EQ(a.ini["settings>version"], eng::Value(150));
}

TEST(Accounts, OffUnlessConfigured) {
  svc::Store store("");
  Loopback lb({}, &store);
  auto& a = lb.client();
  a.connect();
  a.register_account("Alice", "secret1", "secret1", "a@b.example");
  a.login_password("Alice", "whatever");
  lb.pump();
  EXPECT_EQ(a.last(wire::s2c_register_result)->a, 0u);
  EXPECT_EQ(a.last(wire::s2c_login_result)->b, 2u);  // no such account
}

TEST(Accounts, RegisterThenPasswordLoginWithAFailureLimit) {
  svc::Store store("");
  svc::Settings s;
  s.accounts = true;
  s.login_salt_b = "saltB";
  s.max_failed_logins = 2;
  s.lockout_ms = s.silence_timeout_ms / 2;  // one jump of the clock, short of a silent client's drop
  Loopback lb(s, &store);
  auto& a = lb.client();
  a.connect();
  struct Case {
    const char *name, *pass, *again, *mail;
    uint32_t code;
  } cases[] = {
      {"Al", "secret1", "secret1", "a@b.example", 6},
      {"Alice", "secret1", "secret2", "a@b.example", 2},
      {"Alice", "short", "short", "a@b.example", 7},
      {"Alice", "secret1", "secret1", "nomail", 3},
      {"Alice", "secret1", "secret1", "a@b.example", 1},
      {"alice", "secret1", "secret1", "a@b.example", 4},
  };
  for (const auto& k : cases) {
    a.register_account(k.name, k.pass, k.again, k.mail);
    lb.pump();
    EXPECT_EQ(a.last(wire::s2c_register_result)->a, k.code) << k.name << " " << k.pass;
  }
  auto row = store.account_find("Alice");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->salt.size(), 16u);
  std::string stored(row->hash.begin(), row->hash.end());
  EXPECT_EQ(stored.find("secret1"), std::string::npos);

  // Built from the same settings as the service, so its digests use the same login salts. The
  // digest depends on the name as well as the password.
  svc::Accounts acc(s, &store, {});
  std::string good = acc.client_digest("secret1", "Alice");
  a.login("Alice");  // a name login of an account needs the password
  lb.pump();
  EXPECT_EQ(a.last(wire::s2c_login_result)->b, 1u);
  // Two wrong digests use up max_failed_logins = 2, so the right one sent next is refused as well.
  // All three are handled in one pump, and last() shows the answer to the third.
  a.login_password("Alice", acc.client_digest("wrong", "Alice"));
  a.login_password("Alice", acc.client_digest("wrong", "Alice"));
  a.login_password("Alice", good);  // held back after two failures
  lb.pump();
  EXPECT_EQ(a.last(wire::s2c_login_result)->b, 3u);
  lb.advance(s.lockout_ms + 1);
  a.login_password("Alice", good);
  lb.pump();
  EXPECT_EQ(a.last(wire::s2c_login_result)->a, 1u);
  // The digest is kept out of the log like the password, since sending it is enough to log in.
  for (const auto& line : lb.log) {
    EXPECT_EQ(line.find("secret1"), std::string::npos) << line;
    EXPECT_EQ(line.find(good), std::string::npos) << line;
  }
}

TEST(Accounts, OnlyAdminsKickAndBan) {
  svc::Store store("");
  svc::Settings s;
  s.accounts = true;
  Loopback lb(s, &store);
  auto& boss = lb.client();
  boss.connect();
  boss.register_account("Boss", "secret1", "secret1", "b@b.example");
  lb.pump();
  // Set straight in the store, after the account exists and before Boss logs in.
  store.account_set_flags("Boss", true, false);
  svc::Accounts acc(s, &store, {});
  boss.login_password("Boss", acc.client_digest("secret1", "Boss"));
  auto& bob = lb.connected("Bob");
  auto& eve = lb.connected("Eve");
  eve.admin_kick(bob.player_id, "bye");  // no rights
  lb.pump();
  // Checked before Boss kicks, because afterwards Bob would have a kick message either way.
  EXPECT_EQ(bob.last(wire::s2c_kick), nullptr);
  boss.admin_kick(bob.player_id, "bye");
  lb.pump();
  ASSERT_NE(bob.last(wire::s2c_kick), nullptr);
  EXPECT_EQ(bob.last(wire::s2c_kick)->name, "bye");
  EXPECT_FALSE(bob.closed);  // the connection stays
  EXPECT_EQ(lb.relay().world().player_by_name("Bob"), nullptr);
}

TEST(ServiceSettings, FlagsWinOverTheConfigFile) {
  auto dir = std::filesystem::temp_directory_path() / "airlock-svc-config";
  std::filesystem::create_directories(dir);
  auto file = dir / "service.conf";
  {
    std::FILE* f = std::fopen(file.string().c_str(), "w");
    std::fputs("# test\nport = 4000\ngame-id = 9\naccounts = on\n", f);
    std::fclose(f);
  }
  auto r = svc::parse_args({"--config", file.string(), "--port", "0", "--db", ""});
  ASSERT_EQ(r.error, "");
  // The flag's 0 replaces the file's 4000, so zero counts as a given value and not as unset. The
  // game id and accounts, given only in the file, come through from there.
  EXPECT_EQ(r.settings.port, 0);
  EXPECT_EQ(r.settings.game_id, 9);
  EXPECT_TRUE(r.settings.accounts);
  EXPECT_EQ(r.settings.db_path, "");
  // Above 65535, the highest port number there is.
  EXPECT_FALSE(svc::parse_args({"--port", "70000"}).error.empty());
  EXPECT_FALSE(svc::parse_args({"--bogus", "1"}).error.empty());
  EXPECT_TRUE(svc::parse_args({"--help"}).help);
  auto d = svc::parse_args({});
  EXPECT_EQ(d.settings.port, 25500);
  EXPECT_EQ(d.settings.host, "127.0.0.1");
  EXPECT_NE(d.settings.db_path.find("airlock"), std::string::npos);
  // Accounts with salts no client holds are refused; without accounts the
  // salts mean nothing and pass.
  auto salted = svc::parse_args({"--accounts", "--login-salt-b", "other"});
  EXPECT_NE(salted.error.find("login-salt-b differs from the client's"), std::string::npos) << salted.error;
  EXPECT_EQ(svc::parse_args({"--login-salt-a", "other"}).error, "");
  EXPECT_EQ(svc::parse_args({"--accounts"}).error, "");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace svc_test
