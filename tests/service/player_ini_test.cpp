// The player ini at the service: an account's keys come back at its next
// login after the game ini, a name login's do not; the caps refuse and put
// back; a write before login is dropped; s2c_limits follows the pushes.
#include <gtest/gtest.h>

#include "service/accounts.h"
#include "service/store.h"
#include "tests/service/test_client.h"

namespace svc_test {
namespace {

// The position of the first event of each id, for order checks.
size_t first_of(const std::vector<Event>& events, uint8_t id) {
  // An absent id yields the size, past every real position. In a "less than" check the left id
  // must therefore be present, while a missing right id goes unnoticed and needs a check of its
  // own.
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i].id == id) return i;
  return events.size();
}

TEST(PlayerIni, AnAccountsKeysReturnAtItsNextLogin) {
  svc::Store store("");
  svc::Settings s;
  s.accounts = true;
  Loopback lb(s, &store);
  auto& a = lb.client();
  a.connect();
  a.register_account("Alice", "secret1", "secret1", "a@b.example");
  lb.pump();
  ASSERT_EQ(a.last(wire::s2c_register_result)->a, 1u);
  svc::Accounts acc(s, &store, {});
  // The client logs in with a digest, not the password; a separate Accounts over the same settings
  // computes it from password and name.
  const std::string digest = acc.client_digest("secret1", "Alice");
  a.login_password("Alice", digest);
  lb.pump();
  ASSERT_EQ(a.last(wire::s2c_login_result)->a, 1u);
  EXPECT_EQ(a.last(wire::s2c_limits)->value, eng::Value(1));
  a.ini_write("global>motd", "hi");
  a.player_ini_write("save>level", 3);
  // The quote and the SQL text must come back unchanged as plain data, and the account lookup at
  // the end must still succeed.
  a.player_ini_write("save>name", "Al'); DROP TABLE accounts;--");
  a.player_ini_write("save>gone", 1);
  // Deleted before the logout, so this key must be missing from the exact map compared after the
  // second login.
  a.player_ini_delete("save>gone");
  lb.pump();
  a.logout();
  lb.pump();
  store.flush();
  // With its copy and its events emptied, whatever the client holds next was sent by the second
  // login.
  a.player_ini.clear();
  a.take();
  a.login_password("Alice", digest);
  lb.pump();
  ASSERT_EQ(a.last(wire::s2c_login_result)->a, 1u);
  EXPECT_EQ(a.player_ini, (std::map<std::string, eng::Value>{{"save>level", 3},
                                                              {"save>name", "Al'); DROP TABLE accounts;--"}}));
  const auto events = a.events();
  EXPECT_LT(first_of(events, wire::s2c_game_ini_value), first_of(events, wire::s2c_player_ini_value));
  // This fails if the player ini never came, but would pass without any limits, hence the null
  // check that follows.
  EXPECT_LT(first_of(events, wire::s2c_player_ini_value), first_of(events, wire::s2c_limits));
  const Event* limits = a.last(wire::s2c_limits);
  ASSERT_NE(limits, nullptr);
  EXPECT_EQ(limits->a, s.max_ini_bytes);
  EXPECT_EQ(limits->b, s.max_player_ini_bytes);
  EXPECT_EQ(limits->value, eng::Value(2));
  EXPECT_TRUE(store.account_find("Alice"));
}

TEST(PlayerIni, ANameLoginsKeysAreNotTheNextPlayersOfThatName) {
  Loopback lb;
  auto& a = lb.client();
  a.connect();
  a.login("Ann");
  lb.pump();
  EXPECT_EQ(a.last(wire::s2c_limits)->value, eng::Value(1));
  a.player_ini_write("save>level", 3);
  lb.pump();
  // The first Ann has to be gone before the second logs in, because a name in use is refused.
  lb.close(a);
  auto& b = lb.client();
  b.connect();
  b.login("Ann");
  lb.pump();
  ASSERT_EQ(b.last(wire::s2c_login_result)->a, 1u);
  EXPECT_TRUE(b.player_ini.empty());
  EXPECT_EQ(b.last(wire::s2c_limits)->value, eng::Value(1));
}

TEST(PlayerIni, OverItsCapsARefusedWriteIsPutBackAndTheConnectionStays) {
  svc::Settings s;
  s.max_player_ini_keys = 2;
  s.max_player_ini_bytes = 64;
  Loopback lb(s);
  auto& a = lb.client();
  a.connect();
  a.player_ini_write("early>key", 1);  // before login: dropped unanswered
  lb.pump();
  EXPECT_TRUE(a.of(wire::s2c_player_ini_value).empty());
  EXPECT_TRUE(a.of(wire::s2c_player_ini_delete).empty());
  EXPECT_FALSE(a.closed);
  // Starts the copy empty, so the exact comparisons below see just the keys written after login.
  a.player_ini.clear();
  a.login("Ann");
  lb.pump();
  a.player_ini_write("a>one", 1);
  a.player_ini_write("a>two", 2);
  lb.pump();
  struct Case {
    const char* what;
    std::string key;
    eng::Value value;
  };
  const Case cases[] = {
      {"a third key", "a>three", 3},
      {"the bytes cap", "a>two", std::string(60, 'x')},
      {"a key too long", std::string(200, 'k'), 1},
      {"a value too long", "a>one", std::string(2000, 'v')},
  };
  for (const auto& c : cases) {
    a.player_ini_write(c.key, c.value);
    lb.pump();
    // Putting back means two things: a refused new key disappears again, and a refused change
    // returns to the old value, so "a>two" is 2 and not missing.
    EXPECT_EQ(a.player_ini, (std::map<std::string, eng::Value>{{"a>one", 1}, {"a>two", 2}}))
        << c.what;
  }
  EXPECT_FALSE(a.closed);
  // Shows that the refused writes used up none of the room: an existing key can still change with
  // both key slots taken.
  a.player_ini_write("a>two", 22);  // a change within the caps
  lb.pump();
  EXPECT_FALSE(a.closed);
  EXPECT_EQ(a.player_ini["a>two"], eng::Value(22));
}

}  // namespace
}  // namespace svc_test
