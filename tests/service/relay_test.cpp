// The relay driven in-process: login, sessions and their order, replay,
// relays, P2P targets, the game ini's rules, instances, logouts.
#include <gtest/gtest.h>

#include <algorithm>

#include "service/world.h"
#include "tests/service/test_client.h"

namespace svc_test {
namespace {

// Drives a whole relay in one process through the clients of a Loopback. A test queues requests,
// pump() carries them to the service and the answers back, and the test then reads what its
// clients recorded. of() and last() look into that record, while take() hands it over and empties
// it, so a check after take() sees just what came since. Tests with time limits move the clock
// with advance(), and some look straight into the relay's world for state that no client is sent.
std::vector<uint8_t> ids_of(const std::vector<Event>& ev) {
  std::vector<uint8_t> out;
  for (const auto& e : ev) out.push_back(e.id);
  return out;
}

// Three players in one hub, their events cleared.
struct Three : ::testing::Test {
  Loopback lb;
  TestClient* a = nullptr;
  TestClient* b = nullptr;
  TestClient* c = nullptr;
  void SetUp() override {
    a = &lb.connected("Alice");
    b = &lb.connected("Bob");
    c = &lb.connected("Carol");
    for (auto* x : {a, b, c}) x->take();
  }
  // a hosts a game session, b joins it, c stays in the hub.
  uint32_t host_and_join() {
    // The service picks the session id, so it can be read from the client only after the pump has
    // brought the answer; Bob's join needs it.
    a->create(17);
    lb.pump();
    uint32_t s = a->session;
    b->join(s);
    lb.pump();
    // Drops the notices of both moves, so tests can count events from zero.
    for (auto* x : {a, b, c}) x->take();
    return s;
  }
};

TEST(Handshake, AcceptsTheRightGameAndRefusesOthers) {
  Loopback lb;
  TestClient& good = lb.client(0);
  good.connect();
  lb.pump();
  ASSERT_FALSE(good.events().empty());
  EXPECT_EQ(good.events()[0].id, wire::s2c_accepted);
  EXPECT_FALSE(good.closed);

  // Two refusals: one client differs in the argument to client(), the other in the number given to
  // connect(). Both must be told it is fatal and be closed.
  TestClient& other_game = lb.client(7);
  other_game.connect();
  TestClient& old = lb.client(0);
  old.connect(2.13);
  lb.pump();
  for (auto* x : {&other_game, &old}) {
    EXPECT_TRUE(x->fatal);
    EXPECT_TRUE(x->closed);
  }
  // Bytes that never make a connection request are given up after a while.
  TestClient& early = lb.client(0);
  early.login("Eve");
  // Half the limit must leave the connection open. The full limit on top makes one and a half
  // times the limit, which must close it, while the client that finished its handshake stays.
  lb.advance(lb.settings.handshake_timeout_ms / 2);
  EXPECT_FALSE(early.closed);
  lb.advance(lb.settings.handshake_timeout_ms);
  EXPECT_TRUE(early.closed);
  EXPECT_FALSE(good.closed);
}

TEST(ServiceLogin, AnswersInOrderAndPlacesTheClientInAHub) {
  Loopback lb;
  // Put straight into the world before anyone connects, so the client can get this key only from
  // what its login sends.
  lb.relay().world().ini().put("settings>motd", svc::TypedValue{"hello", -1});
  TestClient& a = lb.client();
  a.connect();
  a.login("Alice");
  lb.pump();
  auto ids = ids_of(a.events());
  // accepted, player id, the game ini, the sync range, the result, then the move.
  auto at = [&](uint8_t id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
  // An id that never came counts as past the end, so the left side of each comparison has to be
  // present for it to hold. Every id but the last stands on the left once.
  EXPECT_LT(at(wire::s2c_player_id), at(wire::s2c_game_ini_value));
  EXPECT_LT(at(wire::s2c_game_ini_value), at(wire::s2c_sync_range));
  EXPECT_LT(at(wire::s2c_sync_range), at(wire::s2c_login_result));
  EXPECT_LT(at(wire::s2c_login_result), at(wire::s2c_session_list));
  EXPECT_LT(at(wire::s2c_session_list), at(wire::s2c_session_changed));
  EXPECT_EQ(a.last(wire::s2c_login_result)->a, 1u);
  EXPECT_EQ(a.ini["settings>motd"], eng::Value("hello"));
  EXPECT_EQ(a.ini["settings>version"], eng::Value(131));
  EXPECT_TRUE(svc::player_id_allowed(static_cast<svc::PlayerId>(a.player_id)));
  EXPECT_NE(a.session, 0u);
  const auto* list = a.last(wire::s2c_session_list);
  ASSERT_FALSE(list->sessions.empty());
  // The client's own hub comes first in the list, and its count of 1 already includes the
  // newcomer.
  EXPECT_EQ(list->sessions[0].id, a.session);
  EXPECT_EQ(list->sessions[0].type, 0);
  EXPECT_EQ(list->sessions[0].players, 1);
}

TEST(ServiceLogin, NameRules) {
  struct Case {
    const char* name;
    uint32_t code;  // 0 = accepted
  } cases[] = {
      {"Zed", 0},
      {"", 11},
      {"abcdefghijklmnopqrstu", 11},  // 21 characters
      {"abcdefghijklmnopqrst", 0},    // 20
      {"\xd0\x96\xd0\x96\xd0\x96", 0},  // Cyrillic counts by character
      {"bad\x01name", 11},
      {"a>b", 11},
      {"Guest_1234", 11},
      {"zed", 5},  // taken, ignoring case
  };
  // All rows share one service and their clients stay connected. The last row depends on it: "zed"
  // is refused with 5 because "Zed" from the first row is still logged in.
  Loopback lb;
  for (const auto& k : cases) {
    TestClient& c = lb.client();
    c.connect();
    c.login(k.name);
    lb.pump();
    const Event* r = c.last(wire::s2c_login_result);
    ASSERT_NE(r, nullptr) << k.name;
    if (k.code == 0) {
      EXPECT_EQ(r->a, 1u) << k.name;
    } else {
      EXPECT_EQ(r->a, 0u) << k.name;
      EXPECT_EQ(r->b, k.code) << k.name;
    }
  }
}

TEST(Ids, PlayerIdsSkipTheValuesAClientCouldMisread) {
  // From 2^53 on a double can no longer tell all neighbouring integers apart.
  for (svc::PlayerId bad : {0ull, 1ull, 1234ull, 65534ull, 65535ull, 1ull << 53}) EXPECT_FALSE(svc::player_id_allowed(bad));
  svc::Settings s;
  svc::World w(s, nullptr);
  // 70000 is more than the 65536 values that 16 bits hold, so distinct ids have to run past 65535,
  // and the check covers ids on both sides of that border.
  for (int i = 0; i < 70000; ++i) {
    auto& p = w.add_player(1, numbered("p", static_cast<long long>(i)));
    ASSERT_TRUE(svc::player_id_allowed(p.id)) << p.id;
  }
}

TEST_F(Three, EveryoneMeetsInTheHub) {
  // Carol logged in last: Alice and Bob each heard of her login.
  Loopback lb2;
  // A fresh service is used because the fixture's SetUp has already thrown away the events of its
  // own logins.
  auto& x = lb2.connected("X");
  x.take();
  auto& y = lb2.connected("Y");
  auto presence = x.of(wire::s2c_player_presence);
  // Field a holds the kind of presence. The tests here rely on 0 for a login, 1 for a logout, 2
  // for entering and 3 for leaving a session.
  ASSERT_EQ(presence.size(), 1u);
  EXPECT_EQ(presence[0].a, 0u);  // login
  EXPECT_EQ(presence[0].name, "Y");
  EXPECT_EQ(presence[0].who, y.player_id);
  // The newcomer sees the one already there as entered, never itself.
  auto seen = y.of(wire::s2c_player_presence);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].a, 2u);
  EXPECT_EQ(seen[0].who, x.player_id);
}

TEST_F(Three, CreateGivesAGameSessionAndAJoinKeepsTheOrderOfAMove) {
  a->create(17);
  lb.pump();
  EXPECT_GE(a->session, 256u);
  uint32_t s = a->session;
  for (auto* x : {a, b, c}) x->take();
  b->join(s);
  lb.pump();
  // The mover: leave notices, the list, enter notices, then the change.
  auto ev = b->take();
  std::vector<uint8_t> kinds;
  for (const auto& e : ev) {
    // Each event that matters becomes one letter, so a single string checks both order and number.
    // Carol's notice with a == 3 gives L and Alice's with 2 gives E; other events are passed over.
    if (e.id == wire::s2c_player_presence) kinds.push_back(static_cast<uint8_t>(e.a == 3 ? 'L' : 'E'));
    if (e.id == wire::s2c_session_list) kinds.push_back('S');
    if (e.id == wire::s2c_session_changed) kinds.push_back('C');
  }
  EXPECT_EQ(std::string(kinds.begin(), kinds.end()), "LSEC");  // Carol left behind, Alice found
  auto list = std::find_if(ev.begin(), ev.end(), [](auto& e) { return e.id == wire::s2c_session_list; });
  auto entry = std::find_if(list->sessions.begin(), list->sessions.end(), [&](auto& x) { return x.id == s; });
  ASSERT_NE(entry, list->sessions.end());
  EXPECT_EQ(entry->type, 17);
  // The count of 2 includes Bob himself, so the list sent in the middle of his move already shows
  // him in the new session.
  EXPECT_EQ(entry->players, 2);
  EXPECT_EQ(b->session, s);
  // The host hears Bob enter; Carol hears him leave.
  auto ap = a->of(wire::s2c_player_presence);
  ASSERT_EQ(ap.size(), 1u);
  EXPECT_EQ(ap[0].a, 2u);
  EXPECT_EQ(ap[0].who, b->player_id);
  auto cp = c->of(wire::s2c_player_presence);
  ASSERT_EQ(cp.size(), 1u);
  EXPECT_EQ(cp[0].a, 3u);
}

TEST_F(Three, AJoinThatCannotHappenNamesTheCurrentSession) {
  uint32_t hub = b->session;
  // No session has this id. The refusal still comes as a session change, naming the hub Bob is in,
  // so the request does not go unanswered.
  b->join(4000);
  lb.pump();
  ASSERT_NE(b->last(wire::s2c_session_changed), nullptr);
  EXPECT_EQ(b->last(wire::s2c_session_changed)->a, hub);
}

// A client leaving a round joins the first listed session of the hub type.
uint32_t first_waiting_session(const TestClient& x) {
  // The order of the list decides, and 0 means that no entry has type 0. The client must have
  // received a list before, since last() is used without a check.
  for (const auto& e : x.last(wire::s2c_session_list)->sessions)
    if (e.type == 0) return e.id;
  return 0;
}

TEST_F(Three, TheFirstListedWaitingSessionIsARealHub) {
  // Type 0 is also the type of the hubs, but the id of 256 or more shows that this is a game
  // session. Both lists checked below must still place hub 1 ahead of it.
  c->create(0);  // a session that poses as a hub
  lb.pump();
  ASSERT_GE(c->session, 256u);
  a->create(17);
  lb.pump();
  b->join(a->session);
  lb.pump();
  for (auto* x : {a, b}) EXPECT_EQ(first_waiting_session(*x), 1u);
}

TEST_F(Three, AJoinerGetsTheStoredVariablesAndLastPosition) {
  a->create(17);
  lb.pump();
  // Written while Alice is alone in her session, so Bob can learn these values only from what is
  // replayed at his join.
  a->own_variable("global.colour", 43);
  a->own_variable("global.hat", 105);
  a->own_variable("global.colour", 44);  // only the latest counts
  a->position(120, 80);
  lb.pump();
  b->take();
  b->join(a->session);
  lb.pump();
  auto ev = b->take();
  auto enter = std::find_if(ev.begin(), ev.end(), [&](auto& e) {
    return e.id == wire::s2c_player_presence && e.who == a->player_id;
  });
  ASSERT_NE(enter, ev.end());
  std::map<std::string, eng::Value> vars;
  bool pos = false;
  // The scan begins at Alice's enter notice. Anything sent about her before it would be missed, so
  // the test also demands that her state comes after the notice.
  for (auto it = enter; it != ev.end(); ++it) {
    if (it->id == wire::s2c_player_variable && it->who == a->player_id) vars[it->name] = it->value;
    if (it->id == wire::s2c_player_position_full && it->who == a->player_id) {
      pos = true;
      EXPECT_DOUBLE_EQ(it->pos.x, 120);
      EXPECT_DOUBLE_EQ(it->pos.y, 80);
    }
  }
  EXPECT_EQ(vars["global.colour"], eng::Value(44));
  EXPECT_EQ(vars["global.hat"], eng::Value(105));
  EXPECT_TRUE(pos);
}

TEST_F(Three, VariablesAndPositionsReachTheOtherMembersOnly) {
  host_and_join();
  a->own_variable("global.team", 1);
  a->position(10, 20);
  // This update marks x alone as changed. Bob must still end up with y at 20, which he has from
  // the full position before it, so the two have to arrive in order.
  a->position(11, 20, wire::dirty_x);
  lb.pump();
  EXPECT_TRUE(a->of(wire::s2c_player_variable).empty());
  EXPECT_TRUE(c->of(wire::s2c_player_variable).empty());
  auto v = b->of(wire::s2c_player_variable);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].who, a->player_id);
  EXPECT_EQ(v[0].name, "global.team");
  EXPECT_EQ(v[0].value, eng::Value(1));
  std::vector<wire::Pos4D> moves;
  for (const auto& e : b->events())
    if (wire::is_position_message(e.id)) moves.push_back(e.pos);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_DOUBLE_EQ(moves[1].x, 11);
  EXPECT_DOUBLE_EQ(moves[1].y, 20);
  for (const auto& e : c->events()) EXPECT_FALSE(wire::is_position_message(e.id));
}

TEST_F(Three, GlobalsReachEveryOtherClientAndComeAtLogin) {
  host_and_join();
  a->global_variable("round", 3);
  // Refused for its size, so "round" stays the one global each client receives, and the refusal
  // shows up in the log.
  a->global_variable("motd", std::string(5000, 'v'));  // over the value cap
  lb.pump();
  EXPECT_TRUE(a->of(wire::s2c_global_variable).empty());
  // Carol sits in the hub, outside the sender's session, and still gets the value; a player's own
  // variable would stop at the session's members.
  for (auto* x : {b, c}) {
    auto g = x->of(wire::s2c_global_variable);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].name, "round");
    EXPECT_EQ(g[0].value, eng::Value(3));
  }
  EXPECT_TRUE(std::any_of(lb.log.begin(), lb.log.end(), [](auto& l) { return l.find("refused global") != l.npos; }));
  // A login gets them between the game ini and the sync range.
  auto& d = lb.connected("Dave");
  auto ids = ids_of(d.events());
  auto at = [&](uint8_t id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
  ASSERT_NE(d.last(wire::s2c_global_variable), nullptr);
  EXPECT_EQ(d.last(wire::s2c_global_variable)->value, eng::Value(3));
  EXPECT_LT(at(wire::s2c_game_ini_value), at(wire::s2c_global_variable));
  EXPECT_LT(at(wire::s2c_global_variable), at(wire::s2c_sync_range));
}

// Every newcomer gets the stored variables of everyone already there, so a
// few players with many large variables must not make that replay too big
// for the newcomer's output queue.
TEST(ServiceLogin, AHubOfHeavyPlayersStillTakesNewcomers) {
  Loopback lb;
  for (int i = 0; i < 5; ++i) {
    auto& heavy = lb.connected(numbered("heavy", i));
    // 256 values of 1000 characters make 256000 bytes for one player and 1280000 for all five,
    // before their names are counted.
    for (int k = 0; k < 256; ++k) heavy.own_variable(numbered("v", k), std::string(1000, 'x'));
    lb.pump();
  }
  auto& late = lb.connected("late");
  EXPECT_FALSE(late.closed);
  ASSERT_NE(late.last(wire::s2c_session_changed), nullptr);
  size_t bytes = 0;
  for (const auto& e : late.of(wire::s2c_player_variable)) bytes += e.name.size() + e.value.text().size();
  // Names and values count together against a cap per player, so five players may cost a newcomer
  // at most five times that cap.
  EXPECT_LE(bytes, 5 * lb.settings.max_variable_bytes);
}

TEST_F(Three, NamesThatWouldImpersonateAreRefused) {
  host_and_join();
  a->own_variable("name", "Bob");
  a->own_variable("x", "100");
  a->own_variable("room", 3);
  lb.pump();
  // A refusal drops just that one variable: "room", written after the two refused names on the
  // same connection, still arrives.
  auto v = b->of(wire::s2c_player_variable);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].name, "room");
}

// Targets 0 and -2 are expected to reach the same players here, both members of the session
// including the sender. -1 reaches Carol, who is outside it, and a player id reaches that player
// alone.
TEST_F(Three, P2PByEveryTargetKind) {
  host_and_join();
  struct Case {
    int64_t target;
    bool to_a, to_b, to_c;
  } cases[] = {
      {0, true, true, false},
      {-2, true, true, false},
      {-1, false, false, true},
      {0, true, true, false},  // placeholder replaced below for player ids
  };
  // Bob's id is handed out at login, so this row can be filled in only at run time.
  cases[3] = {b->player_id, false, true, false};
  for (const auto& k : cases) {
    a->p2p(k.target, 6, {eng::Value("Bob"), eng::Value(2.5)});
    lb.pump();
    for (auto [cl, want] : {std::pair{a, k.to_a}, {b, k.to_b}, {c, k.to_c}}) {
      // Taking the events empties each record, so a message for one target cannot count for the
      // next.
      auto got = cl->take();
      auto p = std::find_if(got.begin(), got.end(), [](auto& e) { return e.id == wire::s2c_p2p; });
      EXPECT_EQ(p != got.end(), want) << "target " << k.target;
      if (p == got.end()) continue;
      EXPECT_EQ(p->who, a->player_id);  // the sender is the connection's player
      EXPECT_EQ(p->a, 6u);
      ASSERT_EQ(p->values.size(), 2u);
      EXPECT_EQ(p->values[0], eng::Value("Bob"));
      EXPECT_EQ(p->values[1], eng::Value(2.5));
    }
  }
  // A player id outside the sender's session reaches nobody.
  a->p2p(c->player_id, 6, {});
  lb.pump();
  EXPECT_TRUE(c->of(wire::s2c_p2p).empty());
}

TEST_F(Three, GameIniRules) {
  uint32_t s = host_and_join();
  // The section before the ">" is the session's id, which ties the key to that session: session
  // 256 would give "256>players".
  std::string own = std::to_string(s) + ">players";
  a->ini_write(own, 10);
  lb.pump();
  EXPECT_EQ(b->ini[own], eng::Value(10));
  EXPECT_EQ(c->ini[own], eng::Value(10));  // every client's copy
  EXPECT_TRUE(a->of(wire::s2c_game_ini_value).empty());  // no echo

  // Carol is not a member: refused, and her copy is put back.
  c->ini_write(own, 99);
  lb.pump();
  EXPECT_EQ(c->ini[own], eng::Value(10));
  // Looking with count() first keeps operator[] from inserting an empty value. If Alice's copy
  // lacks the key, the check passes as unchanged.
  EXPECT_EQ(a->ini.count(own) ? a->ini[own] : eng::Value(10), eng::Value(10));
  c->ini_delete(own);
  lb.pump();
  // A refused delete brings the value back to Carol, and Bob's copy shows that the delete was not
  // passed on.
  EXPECT_EQ(c->ini[own], eng::Value(10));
  EXPECT_EQ(b->ini[own], eng::Value(10));

  // The version is the configuration's: a client's write, lower or higher,
  // or its delete is refused and its copy put back.
  for (double v : {130.0, 132.0, 1e9}) {
    c->ini_write("settings>version", v);
    lb.pump();
    EXPECT_EQ(c->ini["settings>version"], eng::Value(131)) << v;
    // Another client's copy is checked as well, since a refused write must not be passed on before
    // it is put back.
    EXPECT_EQ(a->ini["settings>version"], eng::Value(131)) << v;
  }
  c->ini_delete("settings>version");
  lb.pump();
  EXPECT_EQ(c->ini["settings>version"], eng::Value(131));
  EXPECT_EQ(b->ini["settings>version"], eng::Value(131));

  // Sizes are capped.
  c->ini_write(std::string("misc>").append(300, 'k'), 1);
  c->ini_write("misc>big", std::string(5000, 'v'));
  lb.pump();
  EXPECT_EQ(a->ini.count("misc>big"), 0u);
  // The key had no earlier value, so putting the copy back means removing it from the writer too.
  EXPECT_EQ(c->ini.count("misc>big"), 0u);
}

// Keys outside session sections outlive the service's runs; however many a
// client writes, hosts keep room for their session keys.
TEST(GameIni, LastingKeysNeverCrowdOutSessionKeys) {
  svc::Settings s;
  s.max_ini_keys = 8;
  s.max_lasting_ini_keys = 4;  // "settings>version" is one of them
  Loopback lb(s);
  auto& host = lb.connected("Alice");
  auto& other = lb.connected("Carol");
  for (int i = 0; i < 10; ++i) other.ini_write(numbered("junk>", i), i);
  lb.pump();
  size_t junk = 0;
  for (const auto& [key, v] : host.ini) junk += key.starts_with("junk>");
  // Of the four lasting places "settings>version" holds one, so three of the ten junk keys fit.
  // The total of 8 then leaves exactly four places, which the host's four session keys fill below.
  EXPECT_EQ(junk, 3u);
  host.create(17);
  lb.pump();
  std::string sec = std::to_string(host.session);
  for (const char* k : {">players", ">imposters", ">private", ">inprogress"}) host.ini_write(sec + k, 1);
  lb.pump();
  for (const char* k : {">players", ">imposters", ">private", ">inprogress"})
    EXPECT_EQ(other.ini.count(sec + k), 1u) << k;
  // Their room comes back when lasting keys go.
  other.ini_delete("junk>0");
  // The delete has to come first: with "junk>0" gone the lasting keys drop from four to three and
  // the total from eight to seven, which makes room for this one.
  other.ini_write("junk>9", 9);
  lb.pump();
  EXPECT_EQ(host.ini.count("junk>9"), 1u);
}

TEST_F(Three, ASessionsKeysAreDeletedWhenItEmpties) {
  uint32_t s = host_and_join();
  std::string sec = std::to_string(s);
  a->ini_write(sec + ">players", 10);
  a->ini_write(sec + ">hostname", "Alice");
  a->ini_write("settings>lasting", 1);
  lb.pump();
  // Bob leaves for the hub but Alice remains, so the session's keys must still be there after this
  // pump. Her logout then empties the session, and that is what deletes them.
  b->join(c->session);
  c->logout();  // logged out but connected: its copy must still follow
  lb.pump();
  EXPECT_EQ(c->ini.count(sec + ">players"), 1u);  // one member left
  a->logout();
  lb.pump();
  for (auto* x : {b, c}) {
    EXPECT_EQ(x->ini.count(sec + ">players"), 0u);
    EXPECT_EQ(x->ini.count(sec + ">hostname"), 0u);
    // A key outside the session's section is not touched by the clean-up.
    EXPECT_EQ(x->ini.count("settings>lasting"), 1u);
  }
  EXPECT_EQ(lb.relay().world().session(s), nullptr);
  // The next session gets a new id.
  b->create(17);
  lb.pump();
  // Keys are named after the session id, so a reused id would make any leftover key look like one
  // of the new session's.
  EXPECT_NE(b->session, s);
}

TEST_F(Three, SyncRangesNeverOverlapAndComeAgainAtLogin) {
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  for (auto* x : {a, b, c}) {
    // SetUp discarded the range from the first login, so the one found below must come from this
    // second login.
    x->logout();
    x->login(x == a ? "Alice" : x == b ? "Bob" : "Carol");
  }
  lb.pump();
  for (auto* x : {a, b, c}) {
    const Event* r = x->last(wire::s2c_sync_range);
    ASSERT_NE(r, nullptr);
    // Both ends belong to the range, so a difference of 999 means 1000 ids.
    EXPECT_EQ(r->b - r->a, 999u);
    ranges.push_back({r->a, r->b});
  }
  // Once sorted by their start, comparing neighbours is enough. 1000 to 1999 followed by 2000 to
  // 2999 passes, while a shared end such as 1999 to 2998 fails.
  std::sort(ranges.begin(), ranges.end());
  for (size_t i = 1; i < ranges.size(); ++i) EXPECT_GT(ranges[i].first, ranges[i - 1].second);
}

TEST_F(Three, InstancesAreRelayedHandedOverAndDestroyed) {
  host_and_join();
  // A player's range number times 1000 is its first id. Range 3 would own 3000 to 3999, so wid
  // would be 3001, and the second sync below, at 4000, falls just outside and must not reach Bob.
  uint16_t start = static_cast<uint16_t>(lb.relay().world().player(static_cast<svc::PlayerId>(a->player_id))->range * 1000);
  uint16_t wid = static_cast<uint16_t>(start + 1);
  a->sync_full(wid, 300, 200, "colour", 44);
  a->sync_full(static_cast<uint16_t>(start + 1000), 0, 0, "colour", 1);  // outside its range
  lb.pump();
  auto got = b->of(wire::s2c_sync_full);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].who, a->player_id);
  EXPECT_EQ(got[0].a, wid);
  EXPECT_EQ(got[0].name, "colour");
  EXPECT_EQ(got[0].values.at(0), eng::Value(44));
  EXPECT_TRUE(a->of(wire::s2c_sync_full).empty());
  EXPECT_TRUE(c->of(wire::s2c_sync_full).empty());

  b->handover(wid);
  lb.pump();
  // Both the old and the new owner are told, so Bob learns from the answer that his request was
  // granted.
  for (auto* x : {a, b}) {
    const Event* o = x->last(wire::s2c_instance_owner);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->a, wid);
    EXPECT_EQ(o->who, b->player_id);
  }
  // The id still lies in Alice's range; it is the handover before it that lets Bob's destroy go
  // through to her.
  b->sync_destroy(wid);
  lb.pump();
  ASSERT_NE(a->last(wire::s2c_sync_destroy), nullptr);
  EXPECT_EQ(a->last(wire::s2c_sync_destroy)->a, wid);
}

TEST_F(Three, LogoutTellsTheOthersAndTheConnectionLogsInAgain) {
  host_and_join();
  b->logout();
  lb.pump();
  auto p = a->of(wire::s2c_player_presence);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].a, 1u);
  // Read before Bob logs in again, while his client still holds the id that logged out.
  EXPECT_EQ(p[0].who, b->player_id);
  b->login("Bob");
  lb.pump();
  // The old login has given up the name, otherwise "Bob" would be refused as taken.
  EXPECT_EQ(b->last(wire::s2c_login_result)->a, 1u);
  EXPECT_FALSE(b->closed);
}

TEST_F(Three, AHangUpIsALogout) {
  host_and_join();
  // No logout is sent and no pump follows, so the close itself must bring Alice the notice, with
  // the same kind 1 as a logout.
  lb.close(*b);
  auto p = a->of(wire::s2c_player_presence);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].a, 1u);
  EXPECT_EQ(lb.relay().world().player_count(), 2u);
}

TEST(Hubs, AFullHubOverflowsIntoAnotherAndJoinsToItAreRefused) {
  Loopback lb;
  std::vector<TestClient*> cs;
  // The loop runs one past the limit: max_hub_members clients fill hub 1 and the last one has to
  // be placed elsewhere.
  for (size_t i = 0; i <= svc::max_hub_members; ++i) cs.push_back(&lb.connected(numbered("p", static_cast<long long>(i))));
  EXPECT_EQ(cs.front()->session, 1u);
  uint32_t second = cs.back()->session;
  EXPECT_NE(second, 1u);
  // Hub ids stay below 256, where the game sessions begin.
  EXPECT_LT(second, 256u);
  EXPECT_EQ(lb.relay().world().session(1)->members.size(), svc::max_hub_members);
  cs.back()->join(1);  // full
  lb.pump();
  EXPECT_EQ(cs.back()->last(wire::s2c_session_changed)->a, second);
  // Someone leaving the spare hub is offered it before the full one.
  auto& late = lb.connected("late");
  // Hub 1 is still full, so this client joins the spare hub too. When it leaves, one member
  // remains there, which keeps that hub in the list.
  EXPECT_EQ(late.session, second);
  late.create(17);
  lb.pump();
  EXPECT_EQ(first_waiting_session(late), second);
  // Once the spare hub empties it goes, and the lists say so.
  cs.front()->create(17);
  lb.pump();
  cs.back()->join(1);
  lb.pump();
  EXPECT_EQ(cs.back()->session, 1u);
  EXPECT_EQ(lb.relay().world().session(second), nullptr);
}

TEST(Ping, AClientThatFallsSilentIsLoggedOut) {
  Loopback lb;
  auto& gone = lb.connected("Alice");
  auto& live = lb.connected("Bob");
  gone.answer_pings = false;
  live.take();
  // With a timeout of, say, 30 s and a ping every 10 s the loop advances three times. The silent
  // client must still be there when exactly the timeout has passed, and one more interval closes
  // it.
  for (int64_t t = 0; t < lb.settings.silence_timeout_ms; t += lb.settings.ping_interval_ms) {
    lb.advance(lb.settings.ping_interval_ms);
    EXPECT_FALSE(gone.closed) << t;
  }
  lb.advance(lb.settings.ping_interval_ms);
  EXPECT_TRUE(gone.closed);
  EXPECT_FALSE(live.closed);  // it answered every ping
  auto p = live.of(wire::s2c_player_presence);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].a, 1u);
  EXPECT_EQ(p[0].who, gone.player_id);
}

TEST(Ping, CarriesTheMeasuredRoundTripInThreeMillisecondUnits) {
  struct Case {
    int64_t rtt_ms;
    // The id tells which half the byte n is in. 30 ms is 30 / 3 = 10. 767 ms is 255 after rounding
    // down, the most a byte holds. 798 ms is 266, sent as s2c_ping_high with 266 - 256 = 10.
    uint8_t id, n;
  } cases[] = {{30, wire::s2c_ping, 10}, {767, wire::s2c_ping, 255}, {798, wire::s2c_ping_high, 10}};
  for (const auto& k : cases) {
    Loopback lb;
    auto& a = lb.connected("Alice");
    // With automatic answers off, the test sends the pong itself, after the clock has moved by
    // exactly the round trip it wants measured.
    a.answer_pings = false;
    lb.advance(lb.settings.ping_interval_ms);  // the first ping
    ASSERT_NE(a.last(wire::s2c_ping), nullptr);
    lb.advance(k.rtt_ms);
    a.pong();
    a.take();
    lb.advance(lb.settings.ping_interval_ms);  // the next one carries the measure
    ASSERT_FALSE(a.events().empty());
    EXPECT_EQ(a.events().back().id, k.id) << k.rtt_ms;
    EXPECT_EQ(a.events().back().a, k.n) << k.rtt_ms;
  }
}

}  // namespace
}  // namespace svc_test
