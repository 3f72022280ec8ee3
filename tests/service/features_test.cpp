// The service features the game never calls, driven in-process: highscores,
// achievements and statistics (also across a restart), friends between
// accounts, team scores, the versus, package chat, uploads, data updates,
// operator commands and data blocks, with hostile input for each.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "service/accounts.h"
#include "service/store.h"
#include "tests/service/test_client.h"

namespace svc_test {
namespace {

// Drives a relay through in-process clients and checks what it answers, stores and refuses. A test
// sends wire messages, pumps the loopback so that they are handled, and then reads the events a
// client has gathered; take empties that record so that later counts start from zero. Tests about
// persistence run one relay in an inner scope, flush its store and open a second relay on the same
// database file. Bad input is mostly expected to change nothing and leave the client connected; a
// length that its own frame contradicts closes it.
svc::Settings feature_settings() {
  svc::Settings s;
  s.accounts = true;
  // The settings pass through the config parser, so its line format is exercised as well. Later
  // tests lean on these numbers: 21 seconds outlasts versus_seconds, a third block exceeds
  // max_blocks, and a client holding version 4 of maps is offered 5.
  std::string lines =
      "highscore_list = 1, Fastest, low\n"
      "highscore_list = 2, Richest, high\n"
      "achievement = 11, win1, Win a round\n"
      "statistic = 21, kills, Kills, all told\n"
      "data_version = maps, 5\n"
      "versus_types = 30\n"
      "versus_players = 2\n"
      "versus_seconds = 20\n"
      "max_blocks = 2\n";
  EXPECT_EQ(svc::load_config(lines, s), std::nullopt);
  return s;
}

// The defaulted equality lets whole lists be compared in order, names and scores together.
struct Entry {
  std::string name;
  double score;
  bool operator==(const Entry&) const = default;
};

// The entries of the list as the last push (44, then 43s) gave them.
std::vector<Entry> list_of(TestClient& c, uint32_t list) {
  std::vector<Entry> out;
  for (const auto& e : c.events()) {
    eng::Reader r(e.payload);
    // Short-circuiting keeps the reader in step: the list number is read here only for a clear,
    // and on the next line only for an entry, so it is consumed once in either case. A clear of
    // the wanted list drops what earlier pushes had gathered.
    if (e.id == wire::s2c_highscore_clear && r.u32() == list) out.clear();
    if (e.id != wire::s2c_highscore_entry || r.u32() != list) continue;
    std::string n = *wire::read_wire_string(r);
    // The score follows the name in the payload, so the name has to be read first.
    out.push_back({n, r.f64()});
  }
  return out;
}

// Mode 0 adds an entry and keeps the player's older ones, mode 1 replaces them, and mode 2 is
// turned down.
void submit(TestClient& c, int32_t list, double score, uint8_t mode) {
  c.message(wire::c2s_highscore_submit, [&](eng::Buffer& b) {
    b.write_s32(list);
    b.write_f64(score);
    b.write_u8(mode);
  });
}

// Registers the name (when new) and logs in with its password.
TestClient& account(Loopback& lb, svc::Store& store, const std::string& name) {
  // This object exists only to compute the digest that the login message carries. It needs the
  // same settings and store as the relay for the two to agree.
  svc::Accounts acc(lb.settings, &store, {});
  TestClient& c = lb.client();
  c.connect();
  // Registration is sent even when the store already holds the account, as after a restart. Its
  // result is not checked; only the login has to succeed.
  c.register_account(name, "secret1", "secret1", "a@b.example");
  lb.pump();
  c.login_password(name, acc.client_digest("secret1", name));
  lb.pump();
  // If the login fails, the result codes are printed, with 99 standing for an answer that did not
  // arrive.
  EXPECT_TRUE(c.last(wire::s2c_login_result) && c.last(wire::s2c_login_result)->a == 1)
      << name << " " << (c.last(wire::s2c_register_result) ? c.last(wire::s2c_register_result)->a : 99) << " "
      << (c.last(wire::s2c_login_result) ? c.last(wire::s2c_login_result)->b : 99);
  return c;
}

std::string temp_db(const char* what) {
  // The process id and the suffix keep parallel runs and different tests off each other's file.
  // Removing a leftover makes the test start from an empty database.
  auto p = std::filesystem::temp_directory_path() / ("airlock-features-" + std::to_string(getpid()) + what + ".db");
  std::filesystem::remove(p);
  return p.string();
}

// -- Highscores ---------------------------------------------------------------------

TEST(ServiceHighscores, ListsInTheirOrderReplaceAndARestart) {
  const std::string db = temp_db("scores");
  {
    // The store is declared before the loopback that points to it, so it is destroyed after it.
    svc::Store store(db);
    Loopback lb(feature_settings(), &store);
    TestClient& ann = lb.connected("Ann");
    TestClient& bob = lb.connected("Bob");
    EXPECT_EQ(ann.of(wire::s2c_highscore_list).size(), 2u);
    submit(ann, 1, 30, 0);
    submit(bob, 1, 10, 0);
    submit(ann, 1, 20, 0);
    submit(ann, 2, 5, 0);
    submit(ann, 2, 7, 1);  // replaces Ann's 5
    lb.pump();
    // List 1 is configured as low, so the smallest score leads: 10, 20, 30. Both of Ann's entries
    // stay because they were sent with mode 0.
    EXPECT_EQ(list_of(ann, 1), (std::vector<Entry>{{"Bob", 10}, {"Ann", 20}, {"Ann", 30}}));
    EXPECT_EQ(list_of(ann, 2), (std::vector<Entry>{{"Ann", 7}}));
    // The event count is the measure here: had one of the four submissions been stored, a fresh
    // push of the list would have raised it.
    const size_t before = ann.events().size();
    // Stored nothing: a NaN, an infinity, mode 2, an unknown list.
    submit(ann, 1, std::numeric_limits<double>::quiet_NaN(), 0);
    submit(ann, 1, std::numeric_limits<double>::infinity(), 0);
    submit(ann, 1, 1, 2);
    submit(ann, 3, 1, 0);
    lb.pump();
    EXPECT_EQ(ann.events().size(), before);
    EXPECT_FALSE(ann.closed);
    // A guest score under another name gets 0, under its own 1.
    auto guest = [&](const std::string& name) {
      ann.message(wire::c2s_guest_highscore, [&](eng::Buffer& b) {
        b.write_s32(2);
        wire::write_wire_string(b, name);
        b.write_f64(9);
        b.write_u8(0);
      });
      lb.pump();
      return ann.last(wire::s2c_guest_highscore_result)->payload;
    };
    EXPECT_EQ(guest("Bob"), (std::vector<uint8_t>{0}));
    // The name is compared without regard to case, and the score is filed under the login's
    // spelling, as the list after the restart shows.
    EXPECT_EQ(guest("ann"), (std::vector<uint8_t>{1}));
    // The second store below reads the same file, so pending writes must reach it before this
    // scope ends.
    store.flush();
  }
  svc::Store store(db);
  Loopback lb(feature_settings(), &store);
  TestClient& cid = lb.connected("Cid");
  EXPECT_EQ(list_of(cid, 1), (std::vector<Entry>{{"Bob", 10}, {"Ann", 20}, {"Ann", 30}}));
  // The high list puts 9 above 7. The replaced 5 did not come back with the restart.
  EXPECT_EQ(list_of(cid, 2), (std::vector<Entry>{{"Ann", 9}, {"Ann", 7}}));
  std::filesystem::remove(db);
}

// -- Achievements and statistics --------------------------------------------------------

TEST(ServiceAchievements, AnAccountKeepsItsOwnAndANameLoginOnlyForTheLogin) {
  const std::string db = temp_db("achievements");
  auto reach = [](TestClient& c, uint32_t id) { c.message(wire::c2s_achievement_reach, [&](eng::Buffer& b) { b.write_u32(id); }); };
  auto set = [](TestClient& c, uint32_t id, double v) {
    c.message(wire::c2s_statistic_set, [&](eng::Buffer& b) {
      b.write_u32(id);
      b.write_f64(v);
    });
  };
  {
    svc::Store store(db);
    Loopback lb(feature_settings(), &store);
    TestClient& ann = account(lb, store, "Anna");
    ASSERT_TRUE(ann.last(wire::s2c_achievement_def));
    reach(ann, 11);
    set(ann, 21, 4);
    // With no payload there is no id to read, and the relay has to ignore the message without
    // dropping the client.
    ann.message(wire::c2s_achievement_reach);  // empty: nothing, no violation
    ann.message(wire::c2s_statistic_set);
    reach(ann, 99);  // unknown
    lb.pump();
    EXPECT_FALSE(ann.closed);
    TestClient& guest = lb.connected("Gus");
    reach(guest, 11);
    lb.pump();
    guest.logout();
    lb.pump();
    // Clears the notice from the first login, so that the check below sees only what the second
    // login brings.
    guest.take();
    guest.login("Gus");
    lb.pump();
    EXPECT_TRUE(guest.of(wire::s2c_achievement_reached).empty());
    store.flush();
  }
  svc::Store store(db);
  Loopback lb(feature_settings(), &store);
  TestClient& ann = account(lb, store, "Anna");
  auto reached = ann.of(wire::s2c_achievement_reached);
  // One entry also shows that the unknown id 99 was not stored.
  ASSERT_EQ(reached.size(), 1u);
  // The id travels as four bytes, lowest first.
  EXPECT_EQ(reached[0].payload, (std::vector<uint8_t>{11, 0, 0, 0}));
  auto values = ann.of(wire::s2c_statistic_value);
  ASSERT_EQ(values.size(), 1u);
  eng::Reader r(values[0].payload);
  EXPECT_EQ(r.u32(), 21u);
  EXPECT_EQ(r.f64(), 4);
  std::filesystem::remove(db);
}

// -- Friends --------------------------------------------------------------------------------

uint8_t request(Loopback& lb, TestClient& c, const std::string& name) {
  c.message(wire::c2s_friend_request, [&](eng::Buffer& b) { wire::write_wire_string(b, name); });
  lb.pump();
  // The first byte is the verdict: 0 refused, 1 now friends, 2 waiting for the other side, 3
  // friends already.
  return c.last(wire::s2c_friend_request_result)->payload.at(0);
}

TEST(ServiceFriends, AFriendshipNeedsARequestEachWayAndBringsNotices) {
  const std::string db = temp_db("friends");
  {
    svc::Store store(db);
    Loopback lb(feature_settings(), &store);
    TestClient& ann = account(lb, store, "Anna");
    TestClient& bob = account(lb, store, "Bobby");
    TestClient& gus = lb.connected("Gus");
    EXPECT_EQ(request(lb, ann, "Nobody"), 0);  // no such account
    // Lower case still finds the sender's own account, so this is refused as a request to oneself.
    EXPECT_EQ(request(lb, ann, "anna"), 0);     // itself
    EXPECT_EQ(request(lb, gus, "Anna"), 0);     // the sender has none
    EXPECT_EQ(request(lb, ann, "Bobby"), 2);     // waiting for Bobby
    // A one-sided request does not yet make Bobby a friend, so no friend entry reaches him.
    EXPECT_TRUE(bob.of(wire::s2c_friend).empty());
    EXPECT_EQ(request(lb, bob, "Anna"), 1);  // now friends
    EXPECT_EQ(request(lb, bob, "Anna"), 3);
    EXPECT_EQ(ann.of(wire::s2c_friend).size(), 1u);
    EXPECT_EQ(bob.of(wire::s2c_friend).size(), 1u);
    EXPECT_EQ(ann.of(wire::s2c_friend_online).size(), 1u);
    ann.take();
    bob.logout();
    lb.pump();
    EXPECT_EQ(ann.of(wire::s2c_friend_offline).size(), 1u);
    store.flush();
  }
  svc::Store store(db);
  Loopback lb(feature_settings(), &store);
  // Bobby logs in first this time. Anna's login then has to report him as online and send him a
  // notice of her own arrival; the other order would swap those roles.
  TestClient& bob = account(lb, store, "Bobby");
  TestClient& ann = account(lb, store, "Anna");
  auto f = ann.of(wire::s2c_friend);
  ASSERT_EQ(f.size(), 1u);
  eng::Reader r(f[0].payload);
  // Skips the number that stands before the name.
  r.u32();
  EXPECT_EQ(*wire::read_wire_string(r), "Bobby");
  EXPECT_EQ(ann.of(wire::s2c_friend_online).size(), 1u);  // Bobby is there
  EXPECT_EQ(bob.of(wire::s2c_friend_online).size(), 1u);  // told of Anna's login
  std::filesystem::remove(db);
}

// -- Teams, versus, chat ------------------------------------------------------------------------

struct Pair : ::testing::Test {
  Loopback lb{feature_settings()};
  TestClient* a = nullptr;
  TestClient* b = nullptr;
  uint32_t session = 0;
  // Puts Ann and Bob in one session of the given type. Type 30 is listed in versus_types and
  // starts a versus, while 17 gives an ordinary session. The pump after create is needed because
  // Bob can join only once Ann has learned the session number.
  void meet(uint8_t type) {
    a = &lb.connected("Ann");
    b = &lb.connected("Bob");
    a->create(type);
    lb.pump();
    session = a->session;
    b->join(session);
    lb.pump();
  }
};

TEST_F(Pair, TeamScoresReachEveryMemberAndAJoinerAfterItsIntroduction) {
  meet(17);
  a->take();
  b->take();
  a->message(wire::c2s_team_score, [](eng::Buffer& buf) {
    buf.write_u8(1);
    buf.write_f32(50);
  });
  lb.pump();
  // The relay sends the score back to its sender as well, so a client can wait for that message
  // before showing it.
  EXPECT_EQ(a->of(wire::s2c_team_score).size(), 1u);  // the sender too
  EXPECT_EQ(b->of(wire::s2c_team_score).size(), 1u);
  TestClient& c = lb.connected("Cid");
  c.join(session);
  lb.pump();
  auto evs = c.take();
  auto presence = std::find_if(evs.begin(), evs.end(), [](auto& e) { return e.id == wire::s2c_player_presence; });
  auto score = std::find_if(evs.begin(), evs.end(), [](auto& e) { return e.id == wire::s2c_team_score; });
  ASSERT_NE(score, evs.end());
  // The new player must hear of the others before a score arrives. If no presence came at all, the
  // search yields the end position, which is not before the score, so the check fails then too.
  EXPECT_LT(presence - evs.begin(), score - evs.begin());
}

TEST_F(Pair, AVersusBeginsCountsDownAndEndsInAHub) {
  meet(30);
  // versus_players is 2, so Bob's join is what starts it.
  EXPECT_EQ(a->of(wire::s2c_versus_begin).size(), 1u);
  EXPECT_EQ(b->of(wire::s2c_versus_begin).size(), 1u);
  TestClient& c = lb.connected("Cid");
  c.join(session);  // refused while it runs: answered with its own session
  lb.pump();
  EXPECT_NE(c.session, session);
  // Six of the twenty seconds pass, enough for a time message while the versus is still running.
  lb.advance(6000);
  EXPECT_FALSE(a->of(wire::s2c_versus_time).empty());
  a->message(wire::c2s_versus_end);
  lb.pump();
  for (TestClient* x : {a, b}) {
    EXPECT_EQ(x->of(wire::s2c_versus_end).size(), 1u);
    // Session numbers under 256 belong to hubs.
    EXPECT_LT(x->session, 256u) << "back in a hub";
  }
  a->take();
  a->message(wire::c2s_versus_end);  // outside a versus: nothing
  lb.pump();
  EXPECT_TRUE(a->of(wire::s2c_versus_end).empty());
}

TEST_F(Pair, AVersusEndsWhenItsTimeRunsOut) {
  meet(30);
  // One second more than versus_seconds, with no end message from either player.
  lb.advance(21000);
  EXPECT_EQ(b->of(wire::s2c_versus_end).size(), 1u);
  EXPECT_LT(b->session, 256u);
}

TEST_F(Pair, ChatToTheSessionOrTheTeamCappedAndRated) {
  meet(17);
  TestClient& c = lb.connected("Cid");
  c.join(session);
  lb.pump();
  // The team is an ordinary player variable. Ann and Bob share team 1 and Cid is on 2, which is
  // what tells the two chat modes apart below.
  a->own_variable("team", 1);
  c.own_variable("team", 2);
  b->own_variable("team", 1);
  lb.pump();
  for (auto* x : {a, b, &c}) x->take();
  auto say = [&](const std::string& text) {
    a->message(wire::c2s_chat, [&](eng::Buffer& buf) {
      buf.write_u32(0xff);
      wire::write_wire_string(buf, text);
    });
  };
  say("all");
  lb.pump();
  EXPECT_EQ(b->of(wire::s2c_chat).size(), 1u);
  EXPECT_EQ(c.of(wire::s2c_chat).size(), 1u);
  // Chat is not echoed to its sender, unlike a team score.
  EXPECT_TRUE(a->of(wire::s2c_chat).empty());
  EXPECT_EQ(b->last(wire::s2c_chat)->name, "all");
  EXPECT_EQ(b->last(wire::s2c_chat)->who, static_cast<int64_t>(a->player_id));
  // Mode 1 narrows later chat to the sender's own team: Bob's count goes from 1 to 2 and Cid's
  // stays at 1.
  a->message(wire::c2s_chat_mode, [](eng::Buffer& buf) { buf.write_u8(1); });
  say("team");
  say(std::string(256, 'x'));  // too long: dropped
  lb.pump();
  EXPECT_EQ(b->of(wire::s2c_chat).size(), 2u);
  EXPECT_EQ(c.of(wire::s2c_chat).size(), 1u);
  // The pause lets the rate limit recover from the messages above, so the flood starts with a full
  // allowance.
  lb.advance(2000);
  b->take();
  for (int i = 0; i < 20; ++i) say("flood");
  lb.pump();
  // Five of the twenty messages pass. The rest are dropped and the sender stays connected.
  EXPECT_EQ(b->of(wire::s2c_chat).size(), 5u);
  EXPECT_FALSE(a->closed);
}

// -- Commands, uploads, updates ------------------------------------------------------------------

TEST(ServiceCommands, OperatorCommandsUploadsDataUpdatesAndTheUpdateCheck) {
  Loopback lb(feature_settings());
  TestClient& a = lb.connected("Ann");
  a.take();
  const uint8_t room[] = {2, 0, 0, 0};
  // Of these four calls only the first is accepted. The others fail on a payload cut to two bytes,
  // on a message that is not an operator command, and on a player who does not exist.
  EXPECT_TRUE(lb.relay().operator_command(a.player_id, wire::s2c_room_goto, room));
  EXPECT_FALSE(lb.relay().operator_command(a.player_id, wire::s2c_room_goto, std::span<const uint8_t>(room, 2)));
  EXPECT_FALSE(lb.relay().operator_command(a.player_id, wire::s2c_chat, room));
  EXPECT_FALSE(lb.relay().operator_command(999999, wire::s2c_room_next, {}));
  lb.pump();
  // The refused calls sent nothing, so one message arrives.
  EXPECT_EQ(a.of(wire::s2c_room_goto).size(), 1u);

  auto upload = [&](uint8_t kind, int32_t index, const std::string& name) {
    a.message(wire::c2s_resource_name, [&](eng::Buffer& b) {
      b.write_u8(kind);
      b.write_s32(index);
      wire::write_wire_string(b, name);
    });
  };
  upload(2, 0, "rm_init");
  upload(2, 1, "rm_main");
  upload(5, 2, "bad kind");
  upload(2, 1000, "bad index");
  upload(2, 3, std::string(256, 'n'));
  lb.pump();
  auto ups = lb.relay().uploads_of(a.player_id);
  // The unknown kind, the index of 1000 and the 256-character name were dropped, and the two good
  // names remain in the order sent.
  ASSERT_EQ(ups.size(), 2u);
  EXPECT_EQ(ups[1].name, "rm_main");
  EXPECT_FALSE(a.closed);

  // Asks whether newer data exists for a key. The reply is the newest version if the client's is
  // older, 0 if it is current, and -1 if the key is unknown.
  auto ask = [&](int32_t have, const std::string& key) {
    a.message(wire::c2s_data_update_request, [&](eng::Buffer& b) {
      b.write_s32(77);
      b.write_s32(have);
      b.write_s32(0);
      wire::write_wire_string(b, key);
    });
    lb.pump();
    eng::Reader r(a.last(wire::s2c_data_update_result)->payload);
    return r.s32();
  };
  EXPECT_EQ(ask(4, "maps"), 5);
  EXPECT_EQ(ask(5, "maps"), 0);
  EXPECT_EQ(ask(4, "tunes"), -1);
  // A key can also be added while the relay runs: the question that just gave -1 now gets a
  // version.
  lb.relay().set_data_version("tunes", 2);
  EXPECT_EQ(ask(1, "tunes"), 2);

  auto version = [&](double v) {
    a.message(wire::c2s_game_version, [&](eng::Buffer& b) { b.write_f64(v); });
    lb.pump();
    // Relies on the reply being the latest event, which holds because nothing else is sent between
    // the message and the pump.
    return a.events().back().id;
  };
  EXPECT_EQ(version(130), wire::s2c_update_available);
  EXPECT_EQ(version(131), wire::s2c_update_none);
}

// -- Data blocks ----------------------------------------------------------------------------------

struct Blocks : ::testing::Test {
  // Members are initialised in the order declared, so the loopback has to stand before the two
  // clients it creates.
  Loopback lb{feature_settings()};
  TestClient* a = &lb.connected("Ann");
  TestClient* b = &lb.connected("Bob");
  void open(TestClient& c, int32_t id, bool lock) {
    c.message(lock ? wire::c2s_block_open_locked : wire::c2s_block_open, [&](eng::Buffer& buf) { buf.write_s32(id); });
    lb.pump();
  }
  // Closing writes the bytes at the given offset. The length is passed separately from the bytes
  // so that a test can make the two disagree.
  void close(TestClient& c, int32_t id, int32_t first, int32_t length, std::vector<uint8_t> bytes) {
    c.message(wire::c2s_block_close, [&](eng::Buffer& buf) {
      buf.write_s32(id);
      buf.write_s32(first);
      buf.write_s32(length);
      buf.write_bytes(bytes);
    });
    lb.pump();
  }
  std::vector<uint8_t> bytes_of(TestClient& c) {
    eng::Reader r(c.last(wire::s2c_block_data)->payload);
    r.s32();
    // The byte count in the reply says how much to read, so an empty block gives an empty vector.
    auto n = r.s32();
    auto s = r.bytes(static_cast<size_t>(n));
    return {s.begin(), s.end()};
  }
  // The answer byte follows a four-byte field: 1 means the lock was granted, 0 that someone else
  // holds it.
  uint8_t lock_answer(TestClient& c) { return c.last(wire::s2c_block_lock)->payload.at(4); }
};

TEST_F(Blocks, ALockedBlockIsReadOnlyForOthersAndClosesWithItsRange) {
  open(*a, 1, true);
  EXPECT_EQ(lock_answer(*a), 1);
  EXPECT_TRUE(bytes_of(*a).empty());
  open(*b, 1, true);
  EXPECT_EQ(lock_answer(*b), 0);
  close(*b, 1, 0, 1, {9});  // another holds the lock: refused
  EXPECT_FALSE(b->closed);
  // Writes bytes 2 and 3 of a block that was empty, so Bob reads 0, 0, 5, 6. Ann holds the lock,
  // and this close also gives it up.
  close(*a, 1, 2, 2, {5, 6});  // a gap at 0-1 reads as zeroes
  open(*b, 1, true);
  EXPECT_EQ(lock_answer(*b), 1);  // released by the close
  EXPECT_EQ(bytes_of(*b), (std::vector<uint8_t>{0, 0, 5, 6}));
  b->logout();  // a logout releases the lock too
  lb.pump();
  // Bob had taken the lock and did not close the block, so only his logout can have freed it.
  open(*a, 1, true);
  EXPECT_EQ(lock_answer(*a), 1);
}

TEST_F(Blocks, BadClosesAreRefusedAndALengthPastItsFrameIsAViolation) {
  open(*a, 1, false);
  // Stores the single byte 7. The closes that follow must leave it as it is.
  close(*a, 1, 0, 1, {7});
  close(*a, 1, -5, 1, {1});
  close(*a, 1, 0, -1, {});
  close(*a, 1, 16 * 1024, 1, {1});  // past the cap
  // This is the second stored block and fills the limit, so the next line is refused for its
  // number alone.
  close(*a, 2, 0, 1, {1});
  close(*a, 3, 0, 1, {1});  // a third block: over max_blocks
  open(*a, 1, false);
  EXPECT_EQ(bytes_of(*a), (std::vector<uint8_t>{7}));
  open(*a, 3, false);
  EXPECT_TRUE(bytes_of(*a).empty());
  EXPECT_FALSE(a->closed);
  // Announces 100 bytes but carries two. Unlike the out-of-range values above, this contradicts
  // the message itself, so the client is disconnected and the other one is not affected.
  close(*a, 1, 0, 100, {1, 2});
  EXPECT_TRUE(a->closed);
  EXPECT_FALSE(b->closed);
}

TEST(ServiceSettings, DefinitionLinesAndTheirFaults) {
  svc::Settings s;
  // Without configuration there are no lists and no versus types, so these features have to be
  // switched on by definition lines.
  EXPECT_TRUE(s.features.highscore_lists.empty());
  EXPECT_TRUE(s.features.versus_types.empty());
  for (const char* bad : {"highscore_list = x, T, high", "highscore_list = 1, T, sideways", "achievement = 1",
                          "versus_types = 1, x", "data_version = k", "versus_players = 0"})
    EXPECT_NE(svc::load_config(bad, s), std::nullopt) << bad;
  // Flags take the same comma-separated form as config lines. The text is the last field and keeps
  // its own commas.
  auto flags = svc::parse_args({"--achievement", "3, a, A, with a comma", "--versus-types", "30, 31"});
  ASSERT_EQ(flags.error, "");
  ASSERT_EQ(flags.settings.features.achievements.size(), 1u);
  EXPECT_EQ(flags.settings.features.achievements[0].text, "A, with a comma");
  EXPECT_EQ(flags.settings.features.versus_types, (std::vector<int>{30, 31}));
}

TEST(ServiceAdmin, ABanLastsItsMinutesAndItsReasonIsLoggedEscaped) {
  svc::Store store("");
  svc::Settings s = feature_settings();
  Loopback lb(s, &store);
  TestClient& boss = account(lb, store, "Boss");
  // The account has to exist before its flags can be set, so Boss logs in once to register, logs
  // out, and logs in again with the flags in place.
  store.account_set_flags("Boss", true, false);
  boss.logout();
  lb.pump();
  svc::Accounts acc(s, &store, {});
  boss.login_password("Boss", acc.client_digest("secret1", "Boss"));
  lb.pump();
  TestClient& bob = lb.connected("Bob");
  boss.message(wire::c2s_admin_ban, [](eng::Buffer& b) {
    // The line break would start a log line of the sender's choosing if the reason were written as
    // it came.
    wire::write_wire_string(b, "spam\nrefused forged line");
    b.write_s32(2);  // minutes
  }, bob.player_id);
  lb.pump();
  ASSERT_NE(bob.last(wire::s2c_kick), nullptr);
  // rfind with position 0 tests only the start of the line. The text may appear inside a line, but
  // must not begin one.
  for (const auto& line : lb.log) EXPECT_NE(line.rfind("refused forged", 0), 0u) << line;
  bool logged = false;
  // The break has to appear as the four visible characters \\x0A, which keeps the reason on one
  // line.
  for (const auto& line : lb.log) logged = logged || line.find("spam\\x0Arefused") != std::string::npos;
  EXPECT_TRUE(logged);
  bob.login("Bob");
  lb.pump();
  EXPECT_EQ(bob.last(wire::s2c_login_result)->b, 7u);  // banned from this game
  // 121 seconds is one more than the two-minute ban.
  lb.advance(121'000);
  bob.login("Bob");
  lb.pump();
  EXPECT_EQ(bob.last(wire::s2c_login_result)->a, 1u);  // two minutes are over
}

}  // namespace
}  // namespace svc_test
