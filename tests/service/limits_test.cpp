// The service under abuse, in-process: names, rates and their refusal
// lines, the login time-out, the bounded share of frames per read,
// coalesced session lists and the order around a password check.
#include <gtest/gtest.h>

#include <algorithm>

#include "service/accounts.h"
#include "service/conn.h"
#include "service/store.h"
#include "service/world.h"
#include "tests/service/test_client.h"

namespace svc_test {
namespace {

size_t lines_with(const std::vector<std::string>& log, const std::string& part) {
  return static_cast<size_t>(
      std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

TEST(Names, NeedAVisibleCharacterAndNoHiddenOnes) {
  struct Case {
    const char* name;
    bool allowed;
  } cases[] = {
      {"Alice", true},
      {"Al ice", true},
      {"\xd0\x90lice", true},          // a Cyrillic look-alike stays allowed
      {"e\xcc\x81", true},             // a letter with its combining accent
      {" ", false},
      {"\xc2\xa0\xe3\x80\x80", false},  // no-break space, ideographic space
      {"\xe2\x80\x8b", false},          // zero-width space alone
      {"Al\xe2\x80\x8bice", false},     // ... or inside a name
      {"\xef\xbb\xbf" "Alice", false},  // byte-order mark
      {"Alice\xe2\x80\xae", false},     // right-to-left override
      {"\xe2\x81\xa6x", false},         // left-to-right isolate
      {"\xe3\x85\xa4", false},          // Hangul filler
      {"\xcc\x81\xcc\x81", false},      // combining marks alone
      {"\xe2\xa0\x80", false},          // blank braille pattern
  };
  for (const auto& k : cases) EXPECT_EQ(svc::name_allowed(k.name), k.allowed) << k.name;
  Loopback lb;
  auto& a = lb.connected("\xe2\x80\x8b\xe2\x80\x8b");
  ASSERT_NE(a.last(wire::s2c_login_result), nullptr);
  EXPECT_EQ(a.last(wire::s2c_login_result)->b, static_cast<uint32_t>(wire::login_invalid_name));
}

// A flood over the P2P rate is dropped and logged as a count, while players
// of another session keep talking; one that stays far over is closed.
TEST(Rates, AFloodIsDroppedAndCountedWhileOthersTalk) {
  svc::Settings s;
  s.max_p2p_per_second = 50;
  Loopback lb(s);
  auto& flooder = lb.connected("Mallory");
  auto& sink = lb.connected("Sam");
  flooder.create(17);
  lb.pump();
  sink.join(flooder.session);
  auto& b1 = lb.connected("Bob");
  auto& b2 = lb.connected("Beth");
  b1.create(17);
  lb.pump();
  b2.join(b1.session);
  lb.pump();
  for (auto* x : {&flooder, &sink, &b1, &b2}) x->take();

  for (int i = 0; i < 1000; ++i) flooder.p2p(0, 3, {eng::Value(i)});
  b1.p2p(0, 9, {eng::Value("still here")});
  lb.pump();
  EXPECT_EQ(sink.of(wire::s2c_p2p).size(), 50u);  // the bucket's worth
  ASSERT_EQ(b2.of(wire::s2c_p2p).size(), 1u);
  EXPECT_EQ(b2.of(wire::s2c_p2p)[0].a, 9u);
  lb.advance(1000);
  EXPECT_EQ(lines_with(lb.log, "refused 950 p2p from conn 1 (Mallory) in the last second"), 1u);
  EXPECT_LE(lines_with(lb.log, "refused"), 2u);  // the first with its reason, then the count
  EXPECT_FALSE(flooder.closed);

  // Far over in each of over_limit_seconds seconds in a row: closed.
  for (int sec = 0; sec < s.over_limit_seconds; ++sec) {
    for (int i = 0; i < 200; ++i) flooder.p2p(0, 3, {});
    lb.pump();
    lb.advance(1000);
  }
  EXPECT_TRUE(flooder.fatal);
  EXPECT_TRUE(flooder.closed);
  EXPECT_FALSE(b1.closed);
}

// Each rate by itself: the bucket's worth passes, the rest is dropped, and
// the bucket fills again with time.
TEST(Rates, EachLimitLetsItsBucketThroughAndRefills) {
  struct Case {
    const char* what;
    void (*tune)(svc::Settings&);
    void (*send)(TestClient&, int i);
    size_t (*count)(TestClient& sender, TestClient& other);
    size_t allowed;
  } cases[] = {
      {"p2p to -1", [](svc::Settings& s) { s.max_p2p_outside_per_second = 5; },
       [](TestClient& c, int) { c.p2p(-1, 2, {300}); },
       [](TestClient&, TestClient& o) { return o.of(wire::s2c_p2p).size(); }, 5},
      {"lasting ini writes", [](svc::Settings& s) { s.max_lasting_ini_writes_per_second = 4; },
       [](TestClient& c, int i) { c.ini_write("scores>k", i); },
       [](TestClient&, TestClient& o) { return o.of(wire::s2c_game_ini_value).size(); }, 4},
      {"logins", [](svc::Settings& s) { s.max_logins_per_minute = 3; },
       [](TestClient& c, int) {
         c.logout();
         c.login("Zed");
       },
       [](TestClient& c, TestClient&) { return c.of(wire::s2c_login_result).size(); }, 3},
      // Over the rate a move is answered with the current session.
      {"session moves", [](svc::Settings& s) { s.max_session_moves_per_minute = 5; },
       [](TestClient& c, int) { c.create(17); },
       [](TestClient& c, TestClient&) { return c.of(wire::s2c_session_list).size(); }, 5},
      // The cache entry announcing the target takes one of the 20.
      {"frames over the frame rate", [](svc::Settings& s) { s.max_frames_per_second = 20; },
       [](TestClient& c, int) { c.p2p(0, 4, {}); },
       [](TestClient& c, TestClient&) { return c.of(wire::s2c_p2p).size(); }, 19},
  };
  for (const auto& k : cases) {
    svc::Settings s;
    k.tune(s);
    Loopback lb(s);
    auto& c = lb.client();
    c.connect();
    auto& other = lb.connected("Olga");
    other.create(17);  // outside the sender's hub
    lb.pump();
    if (std::string(k.what) != "logins") c.login("Zed");
    lb.pump();
    // Frames the set-up used count against the frame bucket: start it full.
    lb.advance(1000);
    for (auto* x : {&c, &other}) x->take();
    for (int i = 0; i < 30; ++i) k.send(c, i);
    lb.pump();
    EXPECT_EQ(k.count(c, other), k.allowed) << k.what;
    EXPECT_EQ(lines_with(lb.log, std::string("refused ") + k.what + " from"), 1u) << k.what;
    for (int t = 0; t < 6; ++t) lb.advance(10'000);  // pings answered all along
    for (auto* x : {&c, &other}) x->take();
    k.send(c, 100);
    lb.pump();
    EXPECT_EQ(k.count(c, other), 1u) << k.what << " after the refill";
  }
}

TEST(LoginTimeout, DropsAConnectionThatNeverLogsInWhateverItsPings) {
  svc::Settings s;
  s.login_timeout_ms = 30'000;
  Loopback lb(s);
  auto& idle = lb.client();
  idle.connect();
  auto& player = lb.connected("Alice");
  auto& later = lb.connected("Bob");
  lb.advance(10'000);
  later.logout();  // its clock starts at the logout
  lb.pump();
  for (int t = 0; t < 19; ++t) lb.advance(1000);  // pings answered all along
  EXPECT_FALSE(idle.closed);
  lb.advance(2000);
  EXPECT_TRUE(idle.closed);
  EXPECT_FALSE(idle.fatal);  // a plain close: the game connects again to log in
  EXPECT_FALSE(later.closed);
  EXPECT_FALSE(player.closed);
  lb.advance(10'000);
  EXPECT_TRUE(later.closed);
  EXPECT_FALSE(player.closed);
  EXPECT_EQ(lines_with(lb.log, "not logged in in time"), 2u);
}

// A transport that only records, so the test steps the relay by hand.
struct Recorder : svc::Transport {
  std::map<svc::ConnId, std::vector<uint8_t>> out;
  void send(svc::ConnId c, std::span<const uint8_t> b) override { out[c].insert(out[c].end(), b.begin(), b.end()); }
  void close(svc::ConnId) override {}
  void post(std::function<void()> f) override { f(); }
};

// One read hands over at most max_frames_per_read frames; another
// connection's frames are served before the rest.
TEST(FramesPerRead, ABurstWaitsItsTurnBehindOthers) {
  svc::Settings s;
  s.max_frames_per_read = 4;
  Recorder t;
  svc::Relay relay(s, nullptr, t, {});
  std::vector<std::unique_ptr<TestClient>> clients;
  auto make = [&](svc::ConnId id, const char* name) -> TestClient& {
    clients.push_back(std::make_unique<TestClient>([&relay, id](std::span<const uint8_t> b) {
      relay.received(id, b, 0);
      while (relay.busy(id)) relay.resume(id, 0);  // set-up: all at once
    }));
    relay.opened(id, name, 0);
    clients.back()->connect();
    clients.back()->login(name);
    return *clients.back();
  };
  TestClient& a = make(1, "Alice");
  TestClient& b = make(2, "Bob");
  auto feed = [&] {
    for (auto& [id, bytes] : t.out) clients[id - 1]->feed(bytes);
    t.out.clear();
  };
  feed();
  for (auto* x : {&a, &b}) x->take();

  // Ten P2P messages from Alice in one read, behind the cache entry that
  // announces their target: that entry is one of the first four frames.
  wire::FrameWriter w;
  wire::EncoderCaches enc;
  for (int i = 0; i < 10; ++i) wire::send_p2p(w, enc.players, 0, 1, {});
  relay.received(1, w.pending(), 0);
  EXPECT_TRUE(relay.busy(1));
  b.p2p(0, 2, {});  // Bob's message comes between Alice's shares
  relay.resume(1, 0);
  while (relay.busy(1)) relay.resume(1, 0);
  feed();
  std::vector<uint32_t> ids;
  for (const auto& e : b.of(wire::s2c_p2p)) ids.push_back(e.a);
  std::vector<uint32_t> want{1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(ids, want);
}

// Churn in a hub sends an observer a few lists, and the last one it gets
// shows the state as it ends.
TEST(SessionLists, ChurnIsCoalescedAndEndsAtTheNewestState) {
  svc::Settings s;
  s.list_push_interval_ms = 250;
  s.max_session_moves_per_minute = 1000;
  Loopback lb(s);
  auto& watcher = lb.connected("Wanda");
  auto& churner = lb.connected("Chad");
  watcher.take();
  for (int i = 0; i < 50; ++i) {
    churner.create(17);
    lb.pump();
    churner.join(1);
    lb.pump();
  }
  churner.create(17);  // ends in a game session of its own
  lb.pump();
  // The churner's own answers stay whole: every move has its list.
  EXPECT_EQ(churner.of(wire::s2c_session_list).size(), churner.of(wire::s2c_session_changed).size());
  for (int t = 0; t < 5; ++t) lb.advance(100);
  auto lists = watcher.of(wire::s2c_session_list);
  EXPECT_LE(lists.size(), 3u);
  ASSERT_FALSE(lists.empty());
  const auto& last = lists.back().sessions;
  auto game = std::find_if(last.begin(), last.end(), [&](const SessionEntry& e) { return e.id == churner.session; });
  ASSERT_NE(game, last.end());
  EXPECT_EQ(game->players, 1u);
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(last[0].id, watcher.session);
  EXPECT_EQ(last[0].players, 1u);  // the watcher alone in its hub now
  EXPECT_EQ(last.size(), 2u);      // the hub and the one game session left
}

// A password login waits for its hash; what the client sent after it is
// handled after it, in order, and other clients are served meanwhile.
TEST(PasswordLogin, LaterMessagesKeepTheirOrderBehindTheHash) {
  svc::Store store("");
  svc::Settings s;
  s.accounts = true;
  Loopback lb(s, &store);
  auto& a = lb.client();
  a.connect();
  a.register_account("Alice", "secret1", "secret1", "a@b.example");
  svc::Accounts acc(s, &store, {});
  a.login_password("Alice", acc.client_digest("secret1", "Alice"));
  a.create(17);  // needs the login: handled only after it
  lb.pump();
  ASSERT_NE(a.last(wire::s2c_register_result), nullptr);
  EXPECT_EQ(a.last(wire::s2c_register_result)->a, 1u);
  ASSERT_NE(a.last(wire::s2c_login_result), nullptr);
  EXPECT_EQ(a.last(wire::s2c_login_result)->a, 1u);
  EXPECT_GE(a.session, svc::first_game_session);
  auto ev = a.events();
  auto at = [&](uint8_t id) {
    return std::find_if(ev.begin(), ev.end(), [&](const Event& e) { return e.id == id; }) - ev.begin();
  };
  EXPECT_LT(at(wire::s2c_register_result), at(wire::s2c_login_result));
  EXPECT_EQ(lb.relay().jobs_in_flight(), 0u);
}

}  // namespace
}  // namespace svc_test
