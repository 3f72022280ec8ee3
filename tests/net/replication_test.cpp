// Positions and instance sync against the scripted peer: the own-position
// send and its skips, received positions and their hostile forms, the sync
// announcement's bytes, received syncs with their copies, the record
// routines, and every decided mend.
#include <gtest/gtest.h>

#include "tests/net/fakes.h"

namespace nettest {
namespace {

// missing_kind is left out of the kinds SetUp gives the host, so a sync that names it asks for a
// kind the host does not have.
constexpr int body_kind = 10, knife_kind = 11, missing_kind = 99;
constexpr int64_t own_id = 5000, bob_id = 6000;

std::vector<Sent> of(const std::vector<Sent>& out, uint8_t id) {
  std::vector<Sent> r;
  for (const auto& m : out)
    if (m.id == id) r.push_back(m);
  return r;
}

// Each bool adds 0 or 1, so the sum is the number of position messages, whatever their form.
size_t positions_in(const std::vector<Sent>& out) {
  size_t n = 0;
  for (const auto& m : out) n += wire::is_position_message(m.id);
  return n;
}

// Each test starts with Ann logged in, Bob present with his room variable at 7, and the wire id
// range 2000 to 2999 granted. The helpers make the peer send messages; r.serve() then lets the
// client take them in and moves its smoothing on. The r.sent() calls collect what the client sent
// since the previous call.
class Replication : public ::testing::Test {
 protected:
  void SetUp() override {
    r.host.kinds.insert({body_kind, knife_kind});
    r.set_up();
    r.log_in("Ann", own_id);
    r.peer.presence(0, bob_id, "Bob");
    r.peer.variable(bob_id, "room", 7);
    range(2000);
    r.serve();
    // Discards what the login produced, so that a test counts only its own messages.
    r.sent();
  }
  void range(uint16_t start) {
    auto& b = r.peer.begin();
    b.write_u16(start);
    // The end is inclusive, which gives 1000 ids. The sum is an int and the cast wraps it: start
    // 65000 makes 65999, which goes out as 463.
    b.write_u16(static_cast<uint16_t>(start + 999));
    r.peer.send(wire::s2c_sync_range);
  }
  // Bob's position message of the given form and payload bytes.
  void position(uint8_t form, std::initializer_list<uint8_t> payload, int64_t who = bob_id) {
    // The payload goes out unchecked after the player index, so a test can send a form with too
    // few or too many bytes.
    r.peer.begin();
    r.peer.player_index(who);
    for (uint8_t b : payload) r.peer.w.build().write_u8(b);
    r.peer.send(static_cast<uint8_t>(wire::s2c_player_position + form));
  }
  // Bob announces an instance (sync message id) with variables.
  void sync_from_bob(uint8_t id, uint16_t wire_id, int kind, wire::Pos4D pos,
                     const std::vector<std::pair<std::string, eng::Value>>& vars = {}) {
    wire::SyncHeader h;
    h.wire_id = wire_id;
    h.object_index = static_cast<uint32_t>(kind);
    h.pos = pos;
    // Taken from the list itself, so the header agrees with the variables written after it.
    h.variable_count = static_cast<int>(vars.size());
    r.peer.begin();
    r.peer.player_index(bob_id);
    const bool once = id == wire::s2c_sync_once || id == wire::s2c_sync_once_alt;
    // The header's layout flag has to follow the message id: false for the two once messages, true
    // for the others. A failed ASSERT_EQ returns from this helper only, so the test would run on
    // without the message having been sent.
    ASSERT_EQ(wire::write_sync_header(r.peer.w.build(), h, !once), wire::Error::none);
    for (const auto& [n, v] : vars)
      wire::write_variable(r.peer.w, r.peer.enc.slot(wire::Slot::sync_message), n, v, wire::default_precision);
    r.peer.send(id);
  }
  void wire_id_message(uint8_t id, uint16_t wire_id) {
    r.peer.begin().write_u16(wire_id);
    r.peer.send(id);
  }
  // Speed and direction start at 0, so a later change of x or y is the only sign of movement the
  // client can find.
  int make_instance(int kind, double x, double y) {
    const int inst = r.host.create_instance(kind, x, y);
    r.host.set(inst, "object_index", kind);
    r.host.set(inst, "speed", 0);
    r.host.set(inst, "direction", 0);
    return inst;
  }
  std::vector<int> copies(int kind) { return r.host.instances_of(kind); }
  // Reads through the client's own getter, so the tests see the smoothed value and not the one
  // last received.
  double bob(const char* name) { return r.client.cvn_other_get_real(bob_id, name); }

  Rig r;
};

// -- Own position ------------------------------------------------------------

TEST_F(Replication, AStraightRunSkipsThreeSendsOfFour) {
  auto& c = r.client;
  c.cvn_self_set("speed", 2);
  c.cvn_self_set("direction", 0);
  std::vector<double> sent_at;
  // Nine frames of 2 px each, in agreement with the speed of 2. After 100 is sent, 102, 104 and
  // 106 are skipped and 108 goes out.
  for (double x = 100; x <= 116; x += 2) {
    c.cvn_self_set("x", x);
    c.cvn_step();
    // The messages are collected after each step, which ties a send to the x that caused it.
    if (positions_in(r.sent())) sent_at.push_back(x);
  }
  EXPECT_EQ(sent_at, (std::vector<double>{100, 108, 116}));
}

TEST_F(Replication, StandingSendsNothingAndSpeedZeroSkipsNothing) {
  auto& c = r.client;
  c.cvn_self_set("x", 10);
  c.cvn_step();
  EXPECT_EQ(positions_in(r.sent()), 1u);
  c.cvn_step();
  EXPECT_EQ(positions_in(r.sent()), 0u);
  // The speed was not set here, so these equal 2 px moves are not explained by it and each one
  // must go out.
  for (double x : {12, 14, 16}) {
    c.cvn_self_set("x", x);
    c.cvn_step();
    auto out = r.sent();
    ASSERT_EQ(positions_in(out), 1u) << x;
    // A move below 256 px: one 4-byte frame (prefix, id, u16 x).
    for (const auto& m : out)
      if (wire::is_position_message(m.id)) {
        // The payload excludes the prefix and the id, hence the 2 added: two bytes of x make a
        // frame of 4.
        EXPECT_EQ(m.payload.size() + 2, 4u);
      }
  }
}

TEST_F(Replication, MaxSkipZeroSendsEveryMove) {
  auto& c = r.client;
  c.cvn_optimize_set_max_skip(0);
  c.cvn_self_set("speed", 2);
  int sends = 0;
  // Five positions, 100 to 108, give five sends; with the default skipping the same run sends only
  // 100 and 108.
  for (double x = 100; x <= 108; x += 2) {
    c.cvn_self_set("x", x);
    c.cvn_step();
    sends += static_cast<int>(positions_in(r.sent()));
  }
  EXPECT_EQ(sends, 5);
}

// -- Received positions --------------------------------------------------------

TEST_F(Replication, APositionIsSmoothedAndReadersGetTheShownValues) {
  position(52, {50, 60});  // small pair
  r.serve();
  EXPECT_NEAR(bob("x"), 20, 1e-9);  // 40 % of the way in the step it arrived
  EXPECT_NEAR(bob("y"), 24, 1e-9);
  // The first step covered 20 of 50 px; these further steps let the smoothing close the rest to
  // within 0.01.
  for (int i = 0; i < 40; ++i) r.client.cvn_step();
  EXPECT_NEAR(bob("x"), 50, 0.01);
  // The mirrored remote player shows the same.
  auto others = r.host.instances_of(other_player_kind);
  ASSERT_EQ(others.size(), 1u);
  EXPECT_NEAR(r.host.get(others[0], "x").num(), 50, 0.01);
}

TEST_F(Replication, AFarJumpShowsAtOnce) {
  // The low byte comes first: 0x88 + 0x13 * 256 = 136 + 4864 = 5000. The exact comparison after a
  // single serve shows that no smoothing took place.
  position(20, {0x88, 0x13, 10, 0});  // x 5000, y 10 as two u16
  r.serve();
  EXPECT_EQ(bob("x"), 5000);
  EXPECT_EQ(bob("y"), 10);
}

// One malformed message: a label printed on failure, the form added to the base message id, and
// the raw bytes after the player index.
struct HostileCase {
  const char* what;
  uint8_t form;
  std::vector<uint8_t> payload;
};

TEST_F(Replication, HostilePositionsChangeNothing) {
  position(52, {50, 60});
  // Bob has to settle at 50, 60 first; otherwise smoothing still under way would look like an
  // effect of the bad messages.
  for (int i = 0; i < 40; ++i) r.serve();
  const HostileCase cases[] = {
      {"truncated pair", 52, {200}},
      {"truncated s32", 40, {1, 2, 3}},
      {"truncated packed motion", 3, {1, 2}},
  };
  for (const auto& c : cases) {
    // Built by hand because position() takes an initializer_list, which cannot be made from the
    // case's vector.
    r.peer.begin();
    r.peer.player_index(bob_id);
    for (uint8_t b : c.payload) r.peer.w.build().write_u8(b);
    r.peer.send(static_cast<uint8_t>(wire::s2c_player_position + c.form));
    // Several serves, so that a wrongly accepted target would have time to pull the shown position
    // away.
    for (int i = 0; i < 5; ++i) r.serve();
    EXPECT_NEAR(bob("x"), 50, 0.01) << c.what;
    EXPECT_NEAR(bob("y"), 60, 0.01) << c.what;
  }
  // Bytes after the motion part are skipped; the rest applies.
  position(58, {100, 50, 0x08, 9, 9, 9});  // halved pair and a motion byte
  // The pair carries half values, so 100 and 50 stand for x 200 and y 100. The three trailing 9s
  // must not spoil them.
  for (int i = 0; i < 40; ++i) r.serve();
  EXPECT_NEAR(bob("x"), 200, 0.5);
  EXPECT_NEAR(bob("y"), 100, 0.5);
}

TEST_F(Replication, APositionForAnUnknownPlayerIsReportedInDebugMode) {
  r.host.debug = true;
  position(52, {1, 1}, 7777);  // an index the peer announced, no player behind it
  r.serve();
  // Stops the test here if nothing was reported, since back() on an empty list is undefined.
  ASSERT_FALSE(r.host.errors.empty());
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // rest of the text open.
  EXPECT_EQ(r.host.errors.back().rfind("Server is sending corrupt player info (4D): Player does not exist", 0), 0u);
}

// -- Announcing ------------------------------------------------------------------------

TEST_F(Replication, AFullBodyIsMessage29WithItsBytes) {
  auto& c = r.client;
  const int body = make_instance(body_kind, 300, 200);
  c.cvn_instance_sync_var_add("colour", 4);
  const int64_t id = c.cvn_instance_sync(body, 7);
  // The sync id is 1000000 plus the wire id; the first wire id taken from the range starting at
  // 2000 is 2001.
  EXPECT_EQ(id, 1002001);
  EXPECT_EQ(r.host.get(body, "syncID").num(), 1002001);
  EXPECT_EQ(r.host.get(body, "owner").num(), own_id);
  ASSERT_EQ(r.host.user_events.size(), 1u);
  EXPECT_EQ(r.host.user_events[0], (std::pair<int, int>{body, 12}));
  c.cvn_step();
  auto out = r.sent();
  auto m = of(out, wire::c2s_sync_full);
  ASSERT_EQ(m.size(), 1u);
  // 0xD1, 0x07 is 0x07D1 = 2001, low byte first. The low two bits of 0x41 are 1, for the one
  // queued variable. x 300 does not fit a byte and travels halved as 150, while y 200 fits as it
  // is.
  const std::vector<uint8_t> head = {0xD1, 0x07, 0x41, body_kind, 150, 200, 8};
  ASSERT_GE(m[0].payload.size(), head.size());
  EXPECT_EQ(std::vector<uint8_t>(m[0].payload.begin(), m[0].payload.begin() + 7), head);
  // The variable record follows directly after the seven header bytes compared above.
  eng::Reader rd(std::span(m[0].payload).subspan(7));
  auto rec = wire::read_variable(rd, r.peer.dec.slot(wire::Slot::sync_message));
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->name, "colour");
  EXPECT_EQ(rec->value, eng::Value(4));
  // The full record sends its variables again, as instance variables.
  EXPECT_GE(of(out, wire::c2s_instance_variable).size(), 1u);
  EXPECT_EQ(c.XServer_instanceN(), 1);
  EXPECT_EQ(c.cvn_instance_is_owner(body), 1);
}

struct KindCase {
  int kind;
  uint8_t message;  // 0: nothing sent
};

TEST_F(Replication, KindsChooseTheMessage) {
  auto& c = r.client;
  // The first number is the sync kind passed to cvn_instance_sync, not an object kind; the
  // instance is a knife in each case.
  const KindCase cases[] = {{1, wire::c2s_sync_once}, {3, wire::c2s_sync_extended}, {5, wire::c2s_sync_once},
                            {6, 0},                   {15, wire::c2s_sync_full_alt}, {11, wire::c2s_sync_extended_alt}};
  for (const auto& k : cases) {
    const int inst = make_instance(knife_kind, 10, 10);
    c.cvn_instance_sync(inst, k.kind);
    c.cvn_step();
    auto out = r.sent();
    size_t syncs = 0;
    for (const auto& m : out)
      if (m.id == 8 || (m.id >= 26 && m.id <= 30)) {
        ++syncs;
        EXPECT_EQ(m.id, k.message) << k.kind;
      }
    // The comparison in the loop passes when no sync was sent at all, so the count is needed to
    // prove that exactly one went out, or none for kind 6.
    EXPECT_EQ(syncs, k.message ? 1u : 0u) << k.kind;
  }
}

TEST_F(Replication, AKnifeCarriesThreeVariablesWithACountByte) {
  auto& c = r.client;
  const int knife = make_instance(knife_kind, 10, 20);
  c.cvn_instance_sync_var_add("player_x", 1);
  c.cvn_instance_sync_var_add("player_y", 2);
  c.cvn_instance_sync_var_add("angle", 90);
  c.cvn_instance_sync(knife, 3);
  c.cvn_step();
  auto m = of(r.sent(), wire::c2s_sync_extended);
  ASSERT_EQ(m.size(), 1u);
  // Two bits cannot express up to 14 variables, so the value 3 goes with a separate count byte,
  // from which the header reader gets the number.
  EXPECT_EQ(m[0].payload[2] & 3, 3);
  eng::Reader rd(m[0].payload);
  auto h = wire::read_sync_header(rd, true);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->variable_count, 3);
}

TEST_F(Replication, TheFifteenthVariableIsRefused) {
  auto& c = r.client;
  for (int i = 0; i < 14; ++i) EXPECT_EQ(c.cvn_instance_sync_var_add("v" + std::to_string(i), i), 1);
  EXPECT_EQ(c.cvn_instance_sync_var_add("v14", 14), 0);
  // The refused addition must leave the 14 queued variables intact, and this announcement carries
  // them.
  c.cvn_instance_sync(make_instance(knife_kind, 1, 1), 3);
  c.cvn_step();
  auto m = of(r.sent(), wire::c2s_sync_extended);
  ASSERT_EQ(m.size(), 1u);
  eng::Reader rd(m[0].payload);
  EXPECT_EQ(wire::read_sync_header(rd, true)->variable_count, 14);
}

TEST_F(Replication, WireIdsFollowTheRangeAndSkipLiveOnes) {
  auto& c = r.client;
  EXPECT_EQ(c.XServer_gainSyncID(), 2001);
  EXPECT_EQ(c.XServer_gainSyncID(), 2002);
  // A live record at 2004 is skipped.
  c.cvn_instance_sync(make_instance(knife_kind, 1, 1), 3);  // takes 2003
  // Bob's record occupies 2005. The next call therefore returns 2004, and the one after it steps
  // over 2005 to 2006.
  sync_from_bob(wire::s2c_sync_extended, 2005, knife_kind, {1, 1, 0, 0});
  r.serve();
  EXPECT_EQ(c.XServer_gainSyncID(), 2004);
  EXPECT_EQ(c.XServer_gainSyncID(), 2006);
}

TEST_F(Replication, WithEveryWireIdInUseTheAnnouncementIsRefused) {
  auto& c = r.client;
  // The granted range holds exactly 1000 ids, so this uses it up.
  for (int i = 0; i < 1000; ++i) ASSERT_GT(c.cvn_instance_sync(make_instance(knife_kind, 1, 1), 3), 0) << i;
  c.cvn_step();
  r.sent();
  r.host.debug = true;
  const int extra = make_instance(knife_kind, 1, 1);
  // Queued before the refusal on purpose, to show below that a refused announcement also uses up
  // its variables.
  c.cvn_instance_sync_var_add("angle", 3);
  EXPECT_EQ(c.cvn_instance_sync(extra, 3), 0);
  EXPECT_EQ(c.XServer_instanceN(), 1000);
  EXPECT_EQ(r.host.get(extra, "syncID").num(), 0);
  ASSERT_FALSE(r.host.errors.empty());
  EXPECT_NE(r.host.errors.back().find("more than 1000 instances"), std::string::npos);
  c.cvn_step();
  EXPECT_TRUE(of(r.sent(), wire::c2s_sync_extended).empty());
  // The queue was emptied: the next announcement carries no variables.
  c.cvn_instance_sync_destroy(extra - 1);
  c.cvn_instance_sync(extra, 3);
  c.cvn_step();
  auto m = of(r.sent(), wire::c2s_sync_extended);
  ASSERT_EQ(m.size(), 1u);
  eng::Reader rd(m[0].payload);
  EXPECT_EQ(wire::read_sync_header(rd, true)->variable_count, 0);
}

// -- Received syncs -----------------------------------------------------------------------

TEST_F(Replication, AReceivedFullBodyMakesALinkedCopyThatFollows) {
  auto& c = r.client;
  int created_by_sync = -1;
  eng::Value colour;
  // The values are read inside the event because cvn_instance_created_by_sync() is 1 only while
  // the copy is being set up; afterwards it is 0 again.
  r.host.on_user_event = [&](int) {
    created_by_sync = c.cvn_instance_created_by_sync();
    colour = c.cvn_instance_sync_variable("colour");
  };
  sync_from_bob(wire::s2c_sync_full, 3001, body_kind, {300, 200, 0, 0}, {{"colour", 5}});
  r.serve();
  auto bodies = copies(body_kind);
  ASSERT_EQ(bodies.size(), 1u);
  const int body = bodies[0];
  EXPECT_EQ(r.host.get(body, "x").num(), 300);
  EXPECT_EQ(r.host.get(body, "syncID").num(), 1003001);
  EXPECT_EQ(r.host.get(body, "owner").num(), bob_id);
  EXPECT_EQ(created_by_sync, 1);
  EXPECT_EQ(colour, eng::Value(5));
  EXPECT_EQ(c.cvn_instance_created_by_sync(), 0);
  EXPECT_EQ(c.cvn_instance_get_real(body, "colour"), 5);
  EXPECT_EQ(c.cvn_instance_get_owner(1003001), bob_id);
  EXPECT_EQ(c.cvn_instance_is_owner(body), 0);
  // Bob moves it; the copy follows through the smoothing.
  r.peer.begin().write_u16(3001);
  wire::write_4d(r.peer.w.build(), {340, 200, 0, 0});
  r.peer.send(wire::s2c_instance_position);
  for (int i = 0; i < 40; ++i) r.serve();
  EXPECT_NEAR(r.host.get(body, "x").num(), 340, 0.01);
  // Bob hands it to us.
  r.peer.begin().write_u16(3001);
  r.peer.player_index(own_id);
  r.peer.send(wire::s2c_instance_owner);
  r.serve();
  EXPECT_EQ(c.cvn_instance_is_owner(body), 1);
  // Destroyed by its owner elsewhere: the copy goes.
  wire_id_message(wire::s2c_sync_destroy, 3001);
  r.serve();
  EXPECT_TRUE(copies(body_kind).empty());
  EXPECT_EQ(c.XServer_instanceN(), 0);
}

TEST_F(Replication, AllFourteenReceivedVariablesReachTheGameAndTheRecord) {
  std::vector<std::pair<std::string, eng::Value>> vars;
  for (int i = 0; i < 14; ++i) vars.emplace_back("v" + std::to_string(i), i * 10);
  eng::Value last;
  r.host.on_user_event = [&](int) { last = r.client.cvn_instance_sync_variable("v13"); };
  sync_from_bob(wire::s2c_sync_full, 3002, body_kind, {10, 10, 0, 0}, vars);
  r.serve();
  EXPECT_EQ(last, eng::Value(130));
  // The record is looked up by sync id here, 1000000 + 3002, where the test above passes the
  // instance.
  EXPECT_EQ(r.client.cvn_instance_get_real(1003002, "v13"), 130);
}

TEST_F(Replication, ARepeatedAnnouncementReplacesTheOldCopy) {
  sync_from_bob(wire::s2c_sync_extended, 3003, knife_kind, {10, 10, 0, 0});
  // Served separately, so the first copy really exists when the second announcement with the same
  // wire id arrives.
  r.serve();
  sync_from_bob(wire::s2c_sync_extended, 3003, knife_kind, {50, 10, 0, 0});
  r.serve();
  auto knives = copies(knife_kind);
  ASSERT_EQ(knives.size(), 1u);
  EXPECT_EQ(r.host.get(knives[0], "x").num(), 50);
  EXPECT_EQ(r.client.XServer_instanceN(), 1);
}

TEST_F(Replication, AnUnknownKindMakesNoCopyAndNoRecord) {
  sync_from_bob(wire::s2c_sync_full, 3004, missing_kind, {10, 10, 0, 0});
  r.serve();
  EXPECT_EQ(r.client.XServer_instanceN(), 0);
}

TEST_F(Replication, ANonFiniteBuiltInStaysOffTheInstance) {
  sync_from_bob(wire::s2c_sync_full, 3005, body_kind, {10, 10, 0, 0},
                {{"image_angle", std::numeric_limits<double>::infinity()}, {"image_alpha", 0.5}});
  r.serve();
  auto bodies = copies(body_kind);
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(r.host.get(bodies[0], "image_alpha").num(), 0.5);
  // The infinite angle is withheld from the instance but kept in the record, and the finite
  // image_alpha of the same message is still applied.
  EXPECT_EQ(r.host.get(bodies[0], "image_angle").num(), 0);
  EXPECT_TRUE(std::isinf(r.client.cvn_instance_get_real(bodies[0], "image_angle")));
}

TEST_F(Replication, HostileSyncMessagesChangeNothing) {
  auto& c = r.client;
  r.host.debug = true;
  c.cvn_debug_enable();
  // Unknown wire ids in 61, 62, 63 and 9.
  r.peer.begin().write_u16(4444);
  wire::write_variable(r.peer.w, r.peer.enc.slot(wire::Slot::sync_record), "a", 1, wire::default_precision);
  r.peer.send(wire::s2c_instance_variable);
  r.peer.begin().write_u16(4444);
  wire::write_4d(r.peer.w.build(), {1, 2, 3, 4});
  r.peer.send(wire::s2c_instance_position);
  r.peer.begin().write_u16(4444);
  r.peer.player_index(bob_id);
  r.peer.send(wire::s2c_instance_owner);
  wire_id_message(wire::s2c_sync_destroy, 4444);
  // Truncated sync payloads.
  r.peer.begin().write_u8(1);
  r.peer.send(wire::s2c_sync_full);
  r.peer.begin().write_u8(1);
  r.peer.send(wire::s2c_instance_position);
  // An owner change naming an unannounced player index.
  sync_from_bob(wire::s2c_sync_extended, 3006, knife_kind, {10, 10, 0, 0});
  r.peer.begin().write_u16(3006);
  // Written as a raw byte, because player_index() would announce the index first.
  r.peer.w.build().write_u8(200);
  r.peer.send(wire::s2c_instance_owner);
  r.serve();
  EXPECT_EQ(c.XServer_instanceN(), 1);
  EXPECT_EQ(c.cvn_instance_get_owner(1003006), bob_id);
  EXPECT_EQ(copies(knife_kind).size(), 1u);
}

TEST_F(Replication, ARangeNearTheTopIsIgnored) {
  range(65000);
  r.serve();
  // The range from SetUp is still in force and its first id has not been used up.
  EXPECT_EQ(r.client.XServer_gainSyncID(), 2001);
  range(64536);  // 64536 + 999 = 65535 still fits
  r.serve();
  EXPECT_EQ(r.client.XServer_gainSyncID(), 64537);
}

// -- Record routines and lifecycle -------------------------------------------------------------

TEST_F(Replication, TheRecordRoutinesWithoutARecord) {
  auto& c = r.client;
  // Without a record an instance counts as one's own, although its owner id reads 0.
  EXPECT_EQ(c.cvn_instance_is_owner(424242), 1);
  EXPECT_EQ(c.cvn_instance_get_owner(424242), 0);
  EXPECT_EQ(c.cvn_instance_isreal(424242, "a"), 1);
  EXPECT_EQ(c.cvn_instance_set(424242, "a", 1), 0);
  EXPECT_EQ(c.cvn_instance_sync_destroy(424242), 0);
}

TEST_F(Replication, TheSilentDestroyTakesTheInstanceOrTheSyncId) {
  auto& c = r.client;
  const int a = make_instance(knife_kind, 1, 1), b = make_instance(knife_kind, 1, 1);
  const int64_t ida = c.cvn_instance_sync(a, 3);
  c.cvn_instance_sync(b, 3);
  EXPECT_EQ(c.cvn_instance_sync_destroy_silent(a), 1);
  // The first call already removed this record, so its sync id finds nothing; the record of b
  // stays.
  EXPECT_EQ(c.cvn_instance_sync_destroy_silent(static_cast<double>(ida)), 0);
  EXPECT_EQ(c.XServer_instanceN(), 1);
  c.cvn_step();
  EXPECT_TRUE(of(r.sent(), wire::c2s_sync_destroy).empty());
}

TEST_F(Replication, AnOwnedFullInstanceSendsItsMoves) {
  auto& c = r.client;
  const int body = make_instance(body_kind, 100, 100);
  c.cvn_instance_sync(body, 7);
  c.cvn_step();
  r.sent();
  r.host.set(body, "x", 120);  // 20 px in one frame at speed 0
  c.cvn_step();
  c.cvn_step();
  auto m = of(r.sent(), wire::c2s_instance_position);
  ASSERT_EQ(m.size(), 1u);
  // Skips the two-byte wire id in front of the position.
  eng::Reader rd(std::span(m[0].payload).subspan(2));
  auto pos = wire::read_4d(rd);
  ASSERT_TRUE(pos);
  EXPECT_EQ(pos->x, 120);
  // The instance's own speed stayed 0, so the 20 sent comes from the move of 100 to 120 in one
  // frame, and direction 0 from its pointing along +x.
  EXPECT_NEAR(pos->speed, 20, 0.02);
  EXPECT_NEAR(pos->direction, 0, 0.1);
}

TEST_F(Replication, ARoomChangeDropsFullRecordsSilently) {
  auto& c = r.client;
  const int body = make_instance(body_kind, 100, 100);
  c.cvn_instance_sync(body, 7);
  c.cvn_step();
  r.sent();
  r.host.room = 8;
  // Does by hand what leaving a room does to an instance that is not persistent. The record must
  // then go without a destroy message to the others.
  r.host.destroy_instance(body);
  c.cvn_step();
  c.cvn_step();
  EXPECT_EQ(c.XServer_instanceN(), 0);
  EXPECT_TRUE(of(r.sent(), wire::c2s_sync_destroy).empty());
}

TEST_F(Replication, LogoutClearsTheRecordsAndTheRange) {
  auto& c = r.client;
  c.cvn_instance_sync(make_instance(knife_kind, 1, 1), 3);
  sync_from_bob(wire::s2c_sync_extended, 3007, knife_kind, {10, 10, 0, 0});
  r.serve();
  // One record is Ann's own and one is Bob's; logging out must clear both.
  EXPECT_EQ(c.XServer_instanceN(), 2);
  c.cvn_logout();
  EXPECT_EQ(c.XServer_instanceN(), 0);
  EXPECT_EQ(c.XServer_instanceID(0), 0);
  range(5000);
  r.serve();
  // Numbering restarts from the new range, with nothing carried over from the one at 2000.
  EXPECT_EQ(c.XServer_gainSyncID(), 5001);
}

}  // namespace
}  // namespace nettest
