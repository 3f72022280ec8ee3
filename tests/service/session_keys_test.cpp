// A game session's keys come from its host, an invitation goes out only in
// its sender's name to the player it names, and a private session takes only
// the players invited to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/service/test_client.h"

namespace svc_test {
namespace {

// Alice creates a game session and Bob joins it; Carol and Dave wait in the hub.
struct SessionKeyRules : ::testing::Test {
  Loopback lb;
  TestClient* a = nullptr;
  TestClient* b = nullptr;
  TestClient* c = nullptr;
  TestClient* d = nullptr;
  uint32_t session = 0;
  void SetUp() override {
    a = &lb.connected("Alice");
    b = &lb.connected("Bob");
    c = &lb.connected("Carol");
    d = &lb.connected("Dave");
    a->create(17);
    lb.pump();
    session = a->session;
    b->join(session);
    lb.pump();
    for (auto* x : {a, b, c, d}) x->take();
  }
  std::string key(const char* name) const { return std::to_string(session) + ">" + name; }
  // What Carol's copy (a bystander's) holds; absent as "".
  eng::Value stored(const char* name) { return c->ini.count(key(name)) ? c->ini[key(name)] : eng::Value(""); }
  void write(TestClient* who, const char* name, const eng::Value& v) {
    who->ini_write(key(name), v);
    lb.pump();
  }
};

TEST_F(SessionKeyRules, BeforeHostnameOnlyTheCreatorWrites) {
  write(b, "players", 12);
  EXPECT_EQ(stored("players"), eng::Value(""));
  EXPECT_EQ(b->ini.count(key("players")), 0u);  // put back: deleted again
  write(b, "hostname", "Bob");  // nobody named yet: still the creator's to name
  EXPECT_EQ(stored("hostname"), eng::Value(""));
  EXPECT_EQ(b->ini.count(key("hostname")), 0u);
  write(a, "players", 8);
  EXPECT_EQ(stored("players"), eng::Value(8));
}

TEST_F(SessionKeyRules, HostnameHoldsOnlyTheWritersOwnName) {
  write(a, "hostname", "Bob");
  EXPECT_EQ(stored("hostname"), eng::Value(""));
  write(a, "hostname", 7);
  EXPECT_EQ(stored("hostname"), eng::Value(""));
  write(a, "hostname", "aLICE");  // case ignored
  EXPECT_EQ(stored("hostname"), eng::Value("aLICE"));
}

TEST_F(SessionKeyRules, WhileTheHostIsThereOnlyTheHostWrites) {
  write(a, "players", 8);
  write(a, "hostname", "Alice");
  // Bob renames the host to himself: refused, his copy put back.
  write(b, "hostname", "Bob");
  EXPECT_EQ(stored("hostname"), eng::Value("Alice"));
  EXPECT_EQ(b->ini[key("hostname")], eng::Value("Alice"));
  write(b, "players", 12);
  EXPECT_EQ(stored("players"), eng::Value(8));
  EXPECT_EQ(b->ini[key("players")], eng::Value(8));
  b->ini_delete(key("players"));
  lb.pump();
  EXPECT_EQ(b->ini[key("players")], eng::Value(8));
  write(a, "lightdistance", 370);
  EXPECT_EQ(stored("lightdistance"), eng::Value(370));
}

TEST_F(SessionKeyRules, WhenTheHostHasGoneAMemberTakesOver) {
  write(a, "hostname", "Alice");
  a->logout();
  lb.pump();
  write(b, "private", 0);  // not named yet
  EXPECT_EQ(stored("private"), eng::Value(""));
  write(b, "hostname", "Bob");
  EXPECT_EQ(stored("hostname"), eng::Value("Bob"));
  write(b, "private", 0);
  EXPECT_EQ(stored("private"), eng::Value(0));
}

TEST_F(SessionKeyRules, AnInvitationReachesOnlyTheNamedPlayerInItsSendersName) {
  struct Case {
    const char* name;
    std::vector<eng::Value> values;
    bool to_carol, to_dave;
  } cases[] = {
      {"good", {"Alice", "Carol", 300}, true, false},
      {"names compared ignoring case", {"alice", "cAROL", 300}, true, false},
      {"posing as another inviter", {"Bob", "Carol", 300}, false, false},
      {"no invited name", {"Alice"}, false, false},
      {"an inviter that is a number", {1, "Carol", 300}, false, false},
      {"a member is not outside", {"Alice", "Bob", 300}, false, false},
  };
  for (const Case& k : cases) {
    a->p2p(-1, 4, k.values);
    lb.pump();
    EXPECT_EQ(!c->of(wire::s2c_p2p).empty(), k.to_carol) << k.name;
    EXPECT_EQ(!d->of(wire::s2c_p2p).empty(), k.to_dave) << k.name;
    EXPECT_TRUE(b->of(wire::s2c_p2p).empty()) << k.name;
    for (auto* x : {a, b, c, d}) x->take();
  }
  // Other messages to -1 still reach everyone outside.
  a->p2p(-1, 2, {300});
  lb.pump();
  EXPECT_FALSE(c->of(wire::s2c_p2p).empty());
  EXPECT_FALSE(d->of(wire::s2c_p2p).empty());
}

// While "private" is 1 the service itself keeps the session to the players
// a member invited to it and to its former members; everyone else's join is
// answered with the session they are in.
TEST_F(SessionKeyRules, APrivateSessionTakesOnlyInvitedPlayersAndFormerMembers) {
  write(a, "hostname", "Alice");
  write(a, "private", 1);
  const uint32_t hub = c->session;
  auto joins = [&](TestClient* who) {
    who->join(session);
    lb.pump();
    const bool in = who->session == session;
    for (auto* x : {a, b, c, d}) x->take();
    return in;
  };
  EXPECT_FALSE(joins(c)) << "not invited";
  EXPECT_EQ(c->session, hub);
  a->p2p(-1, 4, {"Alice", "Carol", static_cast<double>(session) + 1});  // another session's
  lb.pump();
  EXPECT_FALSE(joins(c)) << "invited elsewhere";
  a->p2p(-1, 4, {"Alice", "Dave", static_cast<double>(session)});
  lb.pump();
  EXPECT_FALSE(joins(c)) << "another was invited";
  EXPECT_TRUE(joins(d)) << "invited by the host";
  b->p2p(-1, 4, {"Bob", "Carol", static_cast<double>(session)});  // any member may invite
  lb.pump();
  EXPECT_TRUE(joins(c)) << "invited by a member";

  // A former member comes back; a stranger still may not.
  TestClient& e = lb.connected("Erin");
  b->join(hub);
  lb.pump();
  EXPECT_TRUE(joins(b)) << "a former member";
  e.join(session);
  lb.pump();
  EXPECT_NE(e.session, session);

  // Made public again, it takes anyone.
  write(a, "private", 0);
  e.join(session);
  lb.pump();
  EXPECT_EQ(e.session, session);
}

}  // namespace
}  // namespace svc_test
