// Hostile input from one client: whatever it sends, the service keeps
// running and the others keep playing.
#include <gtest/gtest.h>

#include <random>

#include "tests/service/test_client.h"

namespace svc_test {
namespace {

// Builds raw frames and has a third client send them into the session Alice and Bob share. After
// each such sender, Alice sends a P2P message that Bob must receive, and the world must be left
// with two players. Frames go through the writer's own append_frame, so it is the id or payload
// that is wrong and not the framing; the two prefix cases build their bytes by hand. A frame
// merely arriving in pieces must not cost its sender the connection.
std::vector<uint8_t> frame(uint8_t id, std::vector<uint8_t> payload) {
  eng::Buffer b;
  wire::append_frame(b, id, payload);
  return std::vector<uint8_t>(b.data(), b.data() + b.tell());
}

struct Hostile : ::testing::Test {
  Loopback lb;
  TestClient* a = nullptr;
  TestClient* b = nullptr;
  void SetUp() override {
    a = &lb.connected("Alice");
    b = &lb.connected("Bob");
    a->create(17);
    lb.pump();
    b->join(a->session);
    lb.pump();
    a->take();
    b->take();
  }
  // Alice and Bob still talk to each other.
  void expect_others_fine() {
    // Target 0 is the sender's own session. The hostile client may have reached Bob with P2P of
    // its own, so the last message, sent here by Alice, is the one examined. The closing take()
    // keeps it from satisfying the next call.
    a->p2p(0, 3, {eng::Value(1)});
    lb.pump();
    EXPECT_FALSE(b->closed);
    ASSERT_NE(b->last(wire::s2c_p2p), nullptr);
    EXPECT_EQ(b->last(wire::s2c_p2p)->who, a->player_id);
    b->take();
  }
};

TEST_F(Hostile, MalformedOversizedAndTruncatedFramesCloseOnlyTheSender) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> huge_prefix = {0xff, 0xff, 0xff, 0xff, 0x01};  // a prefix no writer makes
  std::vector<uint8_t> oversized;
  {
    eng::Buffer buf;
    // Just the prefix and one id byte are sent, so the declared length alone must close the
    // connection, without waiting for 70000 bytes.
    wire::write_length_prefix(buf, 70000);  // above the 64 KiB cap
    oversized.assign(buf.data(), buf.data() + buf.tell());
    oversized.push_back(wire::c2s_p2p);
  }
  Case cases[] = {
      {"damaged length prefix", huge_prefix},
      {"oversized frame", oversized},
      {"p2p with values missing", frame(wire::c2s_p2p, {2, 6, 3})},
      {"p2p naming an unannounced player", frame(wire::c2s_p2p, {77, 6, 0})},
      {"record with an unannounced name", frame(wire::c2s_own_variable, {99, 1})},
      {"login cut short", frame(wire::c2s_login, {0, 200, 0, 'a'})},
      {"cache entry cut short", frame(wire::c2s_player_cache_entry, {5, 1})},
      {"position form cut short", frame(wire::c2s_own_position + 20, {1})},
      {"sync head cut short", frame(wire::c2s_sync_full, {1})},
  };
  for (const auto& k : cases) {
    // The index in the array, &k - cases, gives every sender its own name: M0, M1 and so on.
    TestClient& m = lb.connected(numbered("M", &k - cases));
    m.join(a->session);
    lb.pump();
    a->take();
    m.raw(k.bytes);
    lb.pump();
    EXPECT_TRUE(m.closed) << k.what;
    EXPECT_TRUE(m.fatal) << k.what;
    expect_others_fine();
    // The others were told it left.
    EXPECT_EQ(lb.relay().world().player_count(), 2u) << k.what;
  }
}

TEST_F(Hostile, AFrameSplitAcrossReadsIsNoViolation) {
  a->p2p(0, 9, {eng::Value("x")});  // prime the caches
  lb.pump();
  b->take();
  std::vector<uint8_t> whole = frame(wire::c2s_game_version, {0, 0, 0, 0, 0, 0, 0, 0});
  TestClient& m = lb.connected("Mallory");
  for (uint8_t byte : whole) m.raw(std::span<const uint8_t>(&byte, 1));
  lb.pump();
  EXPECT_FALSE(m.closed);
  expect_others_fine();
}

TEST_F(Hostile, RandomFramesNeverHurtTheOthers) {
  // A fixed seed repeats the same frames on every run, so a failing round can be reproduced.
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    TestClient& m = lb.connected(numbered("R", round));
    m.join(a->session);
    lb.pump();
    for (int i = 0; i < 30 && !m.closed; ++i) {
      std::vector<uint8_t> payload(rng() % 40);
      for (auto& x : payload) x = static_cast<uint8_t>(rng());
      uint8_t id = static_cast<uint8_t>(rng());
      // A logout would leave the rest of the round to a client outside the session.
      if (id == wire::c2s_logout) continue;
      m.raw(frame(id, payload));
      lb.pump();
    }
    // A sender that outlived its 30 frames would otherwise still count in the final total of two
    // players.
    if (!m.closed) lb.close(m);
    expect_others_fine();
  }
  EXPECT_EQ(lb.relay().world().player_count(), 2u);
}

}  // namespace
}  // namespace svc_test
