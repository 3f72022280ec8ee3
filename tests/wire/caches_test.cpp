// Variable records, the name and player-id caches in both directions, and
// P2P messages.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "net/wire/wire.h"
#include "tests/wire/wire_test_util.h"

namespace {

using wire_test::Bytes;
using wire_test::concat;
using wire_test::raw;

// The bytes are copied out, so the result stays valid after clear_pending.
Bytes pending(const wire::FrameWriter& w) { return Bytes(w.pending().begin(), w.pending().end()); }

Bytes text_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The expected bytes come from the same buffer code that the writer uses, so these tests check
// where a double stands in a frame, not how it is encoded.
Bytes f64_bytes(double v) {
  eng::Buffer b;
  b.write_f64(v);
  return wire_test::written(b);
}

// One c2s_own_variable, built alone as the client does.
void send_own_variable(wire::FrameWriter& w, wire::EncoderCaches& caches, std::string_view name,
                       const eng::Value& v) {
  // The frame is begun before the cache is consulted. If the cache has to announce the name, that
  // entry still goes out as a frame of its own ahead of this one.
  w.begin();
  wire::write_variable(w, caches.slot(wire::Slot::own_variable), name, v, wire::default_precision);
  w.send(wire::c2s_own_variable);
}

TEST(VariableRecord, GoesUncachedThenAnnouncedThenIndexOnly) {
  wire::FrameWriter w;
  wire::EncoderCaches caches;
  // A name travels as a two-byte length, low byte first, and then its characters, 13 bytes in all
  // for this one.
  const Bytes name = concat({11, 0}, text_bytes("global.team"));

  send_own_variable(w, caches, "global.team", 1);
  // L = 1 + 1 + 13 + 8 = 23: prefix 46.
  EXPECT_EQ(pending(w), concat(concat({46, 3, 1}, name), f64_bytes(1)));
  w.clear_pending();

  send_own_variable(w, caches, "global.team", 1);
  // The announcement holds id 133, index 2, the 13 bytes of the name and type 193: 16 bytes, so
  // its prefix is 32. The record after it needs no value bytes, because type 193 already says 1.
  EXPECT_EQ(pending(w), concat(concat({32, 133, 2}, name), {193, 4, 3, 2}));
  w.clear_pending();

  send_own_variable(w, caches, "global.team", 1);
  // Index 2 stands for name and type together, so two bytes of content are enough and the prefix
  // is 4.
  EXPECT_EQ(pending(w), (Bytes{4, 3, 2}));
  w.clear_pending();

  // -1 has the type byte 191: a key of its own, uncached once, then index 3.
  send_own_variable(w, caches, "global.team", -1);
  // Byte 2 follows the prefix and the frame id and is the index. The value 1 there marks an
  // uncached double.
  EXPECT_EQ(pending(w)[2], 1);
  w.clear_pending();
  send_own_variable(w, caches, "global.team", -1);
  EXPECT_EQ(pending(w), concat(concat({32, 133, 3}, name), {191, 4, 3, 3}));
}

TEST(VariableRecord, TheKeyIsThePairOfNameAndType) {
  // Joined as text both keys would read "a193".
  wire::NameCacheEncoder cache(wire::Slot::game_ini);
  eng::Buffer send;
  // use returns 0 while the record must go uncached and the index once the key has been announced.
  // A key earns its index at the second use.
  EXPECT_EQ(cache.use("a1", 93, send), 0);
  EXPECT_EQ(cache.use("a1", 93, send), 2);
  EXPECT_EQ(cache.use("a", 193, send), 0);
  // find returns 0 for a key that has been seen once but not announced yet.
  EXPECT_EQ(cache.find("a", 193), 0);
  EXPECT_EQ(cache.use("a", 193, send), 3);
  // Both announcements went out, with the slot's id 136.
  EXPECT_EQ(send.data()[1], 136);
}

TEST(VariableRecord, EvictsTheLeastRecentlyUsedKeyAndReannouncesIt) {
  wire::NameCacheEncoder cache;
  eng::Buffer send;
  // Indices run from 2 to 255, as 0 and 1 are reserved, which leaves 254. Using each key twice
  // fills them all: v0 gets 2 and v253 gets 255.
  for (int i = 0; i < 254; ++i) {
    const std::string name = wire_test::numbered("v", i);
    cache.use(name, 193, send);
    ASSERT_EQ(cache.use(name, 193, send), i + 2);
  }
  cache.use("v0", 193, send);  // a hit: v1 (index 3) is now the oldest
  send.seek(0);
  cache.use("new", 193, send);
  // The second use of "new" needs an index, so it evicts v1 and takes over its 3.
  EXPECT_EQ(cache.use("new", 193, send), 3);
  EXPECT_EQ(cache.find("v1", 193), 0);
  EXPECT_EQ(cache.find("v0", 193), 2);
  // The evicted key is announced again at its next use, not sent uncached.
  send.seek(0);
  // v1 is still remembered as seen, so one use is enough. The oldest key is now v2, whose index 4
  // it takes. The buffer was rewound, so byte 1 is the id of this announcement.
  EXPECT_EQ(cache.use("v1", 193, send), 4);
  EXPECT_EQ(send.data()[1], 133);
}

TEST(VariableRecord, ASeenSetAtItsCapForgetsAndSendsUncachedAgain) {
  wire::NameCacheEncoder cache(wire::Slot::own_variable, 2);
  eng::Buffer send;
  cache.use("a", 193, send);
  cache.use("b", 193, send);
  cache.use("c", 193, send);  // the set was full: it starts again with "c"
  // The restart forgot "a", so it counts as new and goes uncached. The set then holds "c" and "a",
  // and the next use of "c" is its second, which earns the first index, 2.
  EXPECT_EQ(cache.use("a", 193, send), 0);
  EXPECT_EQ(cache.use("c", 193, send), 2);
}

TEST(ReuseOrder, AHitMovesOnlyThatIndexToTheBack) {
  wire::ReuseOrder order;
  order.touch(100);
  const std::vector<uint8_t> o = order.order();
  ASSERT_EQ(o.size(), 254u);
  EXPECT_EQ(o.front(), 2);
  EXPECT_EQ(o.back(), 100);
  // In the starting order index n stands at position n - 2, so 100 was at 98. Taking it out leaves
  // 99 in place and moves 101 up by one.
  EXPECT_EQ(o[97], 99);
  EXPECT_EQ(o[98], 101);
  EXPECT_EQ(order.take_oldest(), 2);
  // Handing out the oldest index also counts as a use, so 2 goes to the back and the next call
  // would give 3.
  EXPECT_EQ(order.order().back(), 2);
}

TEST(PlayerCache, AnnouncesAnIdAtFirstSightThenSendsTheIndexAlone) {
  wire::FrameWriter w;
  wire::PlayerCacheEncoder players;
  const int64_t id = 0x123456789ALL;
  w.begin();
  players.write(w, id);
  w.send(wire::s2c_master_player);
  // The entry is 10 bytes long: id 140, index 2 and the eight bytes of the player id, lowest
  // first. It precedes the frame that was already begun, so the receiver knows index 2 when it
  // reads it.
  EXPECT_EQ(pending(w), (Bytes{20, 140, 2, 0x9A, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 4, 53, 2}));
  w.clear_pending();
  w.begin();
  players.write(w, id);
  w.send(wire::s2c_master_player);
  EXPECT_EQ(pending(w), (Bytes{4, 53, 2}));
}

TEST(PlayerCache, NegativeTargetsTravelInTwosComplement) {
  wire::PlayerCacheEncoder players;
  eng::Buffer send;
  players.use(-1, send);
  players.use(-2, send);
  EXPECT_EQ(wire_test::written(send),
            (Bytes{20, 140, 2, 255, 255, 255, 255, 255, 255, 255, 255,  //
                   20, 140, 3, 254, 255, 255, 255, 255, 255, 255, 255}));
  wire::DecoderCaches dec;
  // Only the part up to tell() was written, so the reader must not be given more of the buffer.
  wire::FrameReader fr(send.bytes().first(send.tell()));
  wire::Frame f;
  while (fr.next(f) == wire::FrameStatus::frame) ASSERT_EQ(dec.apply(f), wire::Error::none);
  EXPECT_EQ(dec.players.id(2), -1);
  EXPECT_EQ(dec.players.id(3), -2);
}

TEST(NameCacheDecoder, ReadsACachedRecordInTheAnnouncedClass) {
  wire::DecoderCaches dec;
  // s2c_name_cache_entry for slot 5, index 7: "colour" as a one-byte scaled int.
  const std::vector<uint8_t> entry = raw(concat(concat({22, 138, 7, 6, 0}, text_bytes("colour")), {0}));
  wire::FrameReader fr(entry);
  wire::Frame f;
  ASSERT_EQ(fr.next(f), wire::FrameStatus::frame);
  ASSERT_EQ(dec.apply(f), wire::Error::none);

  // The record is the index and one value byte. Its type, 0, is not repeated, because the
  // announcement fixed it.
  const std::vector<uint8_t> record = raw({7, 42});
  eng::Reader r(record);
  const std::optional<wire::VariableRecord> rec = wire::read_variable(r, dec.slot(wire::Slot::sync_record));
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->name, "colour");
  EXPECT_EQ(rec->value, eng::Value(42));
  EXPECT_EQ(rec->type, 0);
  EXPECT_TRUE(r.at_end());
  // The same index means nothing in another slot.
  eng::Reader other(record);
  EXPECT_FALSE(wire::read_variable(other, dec.slot(wire::Slot::sync_message)));
  // A failed reader is how the caller learns that the rest of the frame cannot be read: without a
  // known type the length of the value is unknown.
  EXPECT_TRUE(other.failed());
}

TEST(NameCacheDecoder, UncachedRecordsReadThroughTheReservedTypes) {
  wire::NameCacheDecoder dec;
  // The leading 0 is the reserved index for an uncached text. The name follows with its two-byte
  // length, then the value in the same form.
  const std::vector<uint8_t> text = raw(concat(concat({0, 1, 0, 'n'}, {2, 0}), text_bytes("hi")));
  eng::Reader r(text);
  const std::optional<wire::VariableRecord> rec = wire::read_variable(r, dec);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->name, "n");
  EXPECT_EQ(rec->value, eng::Value("hi"));
  EXPECT_EQ(rec->type, wire::tv_text16);
}

TEST(NameCacheDecoder, RefusesAnnouncementsOfTheReservedIndices) {
  wire::DecoderCaches dec;
  for (int index : {0, 1}) {
    // The frame is well formed, 6 bytes under a prefix of 12, so the index alone is the reason for
    // the refusal.
    const std::vector<uint8_t> entry = raw({12, 133, static_cast<int>(index), 1, 0, 'x', 120});
    wire::FrameReader fr(entry);
    wire::Frame f;
    ASSERT_EQ(fr.next(f), wire::FrameStatus::frame);
    EXPECT_EQ(dec.apply(f), wire::Error::bad_index);
  }
  // The refused entry for index 1 must not have replaced the built-in type, or every uncached
  // double would be misread afterwards.
  EXPECT_EQ(dec.slot(wire::Slot::own_variable).type(1), wire::tv_f64);
  // The prefix matches the 3 bytes present, so the frame reader accepts it. The cut lies inside,
  // where the name's two-byte length has only its first byte.
  const std::vector<uint8_t> cut = raw({6, 133, 5, 9});
  wire::FrameReader fr(cut);
  wire::Frame f;
  ASSERT_EQ(fr.next(f), wire::FrameStatus::frame);
  EXPECT_EQ(dec.apply(f), wire::Error::truncated);
  EXPECT_FALSE(dec.slot(wire::Slot::own_variable).announced(5));
}

// Whatever the encoder sends, a decoder fed the same frames reads back the
// same names and values: announcements always precede their first use.
TEST(Caches, EncoderAndDecoderStayInStepOverManyRecords) {
  // The fixed seed gives the same records on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  wire::FrameWriter w;
  wire::EncoderCaches enc;
  wire::DecoderCaches dec;
  struct Sent {
    wire::Slot slot;
    std::string name;
    eng::Value value;
  };
  std::vector<Sent> sent;
  for (int i = 0; i < 5000; ++i) {
    const auto slot = static_cast<wire::Slot>(rng() % 6);
    const std::string name = wire_test::numbered("k", rng() % 400);
    // About a third of the values are one of five texts, and the rest are whole numbers from -100
    // to 99, so one name turns up with many types.
    const eng::Value value = rng() % 3 == 0 ? eng::Value(wire_test::numbered("t", rng() % 5))
                                            : eng::Value(static_cast<double>(rng() % 200) - 100);
    w.begin();
    wire::write_variable(w, enc.slot(slot), name, value, wire::default_precision);
    w.send(12 + static_cast<int>(slot));  // the slot rides in the id for this test
    sent.push_back({slot, name, value});
  }
  wire::FrameReader fr(w.pending());
  wire::Frame f;
  size_t n = 0;
  while (fr.next(f) == wire::FrameStatus::frame) {
    if (wire::is_name_cache_entry(f.id)) {
      ASSERT_EQ(dec.apply(f), wire::Error::none);
      continue;
    }
    eng::Reader r = f.reader();
    // Records are matched by position, and the slot comes from this list rather than from the
    // frame id. Announcements are skipped above without advancing n.
    const Sent& s = sent.at(n++);
    const std::optional<wire::VariableRecord> rec = wire::read_variable(r, dec.slot(s.slot));
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->name, s.name);
    EXPECT_EQ(rec->value, s.value);
    EXPECT_TRUE(r.at_end());
  }
  // The loop also ends on a damaged frame, so only this count shows that every record was read
  // back.
  EXPECT_EQ(n, sent.size());
}

// --- P2P ----------------------------------------------------------------------

TEST(P2P, AMessageWithoutValuesAfterTheTargetsAnnouncement) {
  wire::FrameWriter w;
  wire::PlayerCacheEncoder players;
  ASSERT_EQ(wire::send_p2p(w, players, 0, 7, {}), wire::Error::none);
  // The first 11 bytes announce target 0 as index 2. The message is 4 bytes long: id 22, target
  // index 2, message 7 and a count of 0.
  EXPECT_EQ(pending(w), (Bytes{20, 140, 2, 0, 0, 0, 0, 0, 0, 0, 0, 8, 22, 2, 7, 0}));
  w.clear_pending();
  // A second message to the same target carries only the index.
  const eng::Value values[] = {1, 30, 1};
  ASSERT_EQ(wire::send_p2p(w, players, 0, 12, values), wire::Error::none);
  // Small whole numbers fit in their type byte, offset by 192: 1 becomes 193 and 30 becomes 222.
  EXPECT_EQ(pending(w), (Bytes{14, 22, 2, 12, 3, 193, 222, 193}));
}

TEST(P2P, TextsAndFloatsTravelWithTheirTypeBytes) {
  wire::FrameWriter w;
  wire::PlayerCacheEncoder players;
  const eng::Value values[] = {"hello", 3.14159};
  wire::send_p2p(w, players, 5, 3, values);
  const Bytes out = pending(w);
  // The announcement of the target takes the first 11 bytes: one of prefix and ten of content.
  const Bytes msg(out.begin() + 11, out.end());
  // The parts are prefix and frame id, then index, message id and count, then the text with its
  // type and length bytes, then the float with its type byte. The float's type therefore stands at
  // 2 + 3 + 7 = 12.
  ASSERT_EQ(msg.size(), 2u + 3 + 7 + 5);
  EXPECT_EQ(Bytes(msg.begin() + 2, msg.begin() + 12), concat({2, 3, 2, 124, 5}, text_bytes("hello")));
  EXPECT_EQ(msg[12], wire::tv_f32);
}

TEST(P2P, RefusesTooManyValuesOrAWideIdBeforeWritingAnything) {
  wire::FrameWriter w;
  wire::PlayerCacheEncoder players;
  std::vector<eng::Value> values(17, eng::Value(1));
  EXPECT_EQ(wire::send_p2p(w, players, 0, 1, values), wire::Error::too_many_values);
  EXPECT_EQ(wire::send_p2p(w, players, 0, 256, {}), wire::Error::id_out_of_range);
  EXPECT_EQ(w.pending_size(), 0u);
  // The target must not have been entered in the cache either. An index recorded without its
  // announcement being sent would mean nothing to the receiver later.
  EXPECT_EQ(players.find(0), 0);
  values.resize(16);
  // Both limits are inclusive: 16 values and message id 255 still pass.
  EXPECT_EQ(wire::send_p2p(w, players, 0, 255, values), wire::Error::none);
}

// A relay encodes the values once and frames them for each recipient; every
// recipient must get exactly what send_p2p would have sent it.
TEST(P2P, ABodyEncodedOnceFramesAsSendP2PDoes) {
  const eng::Value values[] = {"hello", 3.14159, -7, 1234567.891};
  eng::Buffer body;
  ASSERT_EQ(wire::write_p2p_body(body, 42, values), wire::Error::none);
  // This is a view into body and not a copy, so body must stay unchanged while the frames are
  // built.
  const std::span<const uint8_t> once(body.data(), body.tell());
  wire::FrameWriter direct, relayed;
  wire::PlayerCacheEncoder direct_players, relayed_players;
  // The sender that comes back covers both paths: 5 and 9 are announced at first, and the second 5
  // goes out as an index alone. Each writer has its own cache, as each recipient would.
  for (int64_t sender : {5, 9, 5}) {
    wire::send_p2p(direct, direct_players, sender, 42, values, wire::s2c_p2p);
    ASSERT_EQ(wire::send_p2p_body(relayed, relayed_players, sender, once, wire::s2c_p2p), wire::Error::none);
  }
  EXPECT_EQ(pending(relayed), pending(direct));

  eng::Buffer refused;
  std::vector<eng::Value> many(17, eng::Value(1));
  EXPECT_EQ(wire::write_p2p_body(refused, 1, many), wire::Error::too_many_values);
  EXPECT_EQ(wire::write_p2p_body(refused, 256, {}), wire::Error::id_out_of_range);
  EXPECT_EQ(refused.tell(), 0u);
}

TEST(P2P, ReadsWhatWasSentAndCountZero) {
  wire::FrameWriter w;
  wire::PlayerCacheEncoder players;
  // 16777217 is 2 to the 24th plus 1, the first whole number a four-byte float cannot hold, so it
  // comes back equal only if a wider type was chosen.
  const eng::Value values[] = {"Guest_7", -2.5, 16777217.0, 0};
  wire::send_p2p(w, players, 44, 9, values, wire::s2c_p2p);
  wire::send_p2p(w, players, 44, 6, {}, wire::s2c_p2p);

  wire::DecoderCaches dec;
  wire::FrameReader fr(w.pending());
  wire::Frame f;
  std::vector<wire::P2PMessage> got;
  while (fr.next(f) == wire::FrameStatus::frame) {
    if (f.id == wire::s2c_player_cache_entry) {
      // The entry has to be applied before the next frame is read, because the message names its
      // sender by index alone.
      dec.apply(f);
      continue;
    }
    eng::Reader r = f.reader();
    std::optional<wire::P2PMessage> m = wire::read_p2p(r, dec.players);
    ASSERT_TRUE(m);
    got.push_back(*m);
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].peer, 44);
  EXPECT_EQ(got[0].id, 9);
  EXPECT_EQ(got[0].values, std::vector<eng::Value>(std::begin(values), std::end(values)));
  EXPECT_EQ(got[1].id, 6);
  EXPECT_TRUE(got[1].values.empty());
}

TEST(P2P, AnUnannouncedSenderOrADamagedCountAbandonsTheFrame) {
  wire::PlayerCacheDecoder players;
  const std::vector<uint8_t> unknown = raw({2, 7, 0});
  eng::Reader r(unknown);
  EXPECT_FALSE(wire::read_p2p(r, players));
  EXPECT_TRUE(r.failed());

  // With the sender now known, the failure below can come only from the count, which promises 3
  // values where one is present.
  players.announce(2, 10);
  const std::vector<uint8_t> short_count = raw({2, 7, 3, 193});
  eng::Reader s(short_count);
  EXPECT_FALSE(wire::read_p2p(s, players));
  EXPECT_TRUE(s.failed());
}

TEST(PlayerId, TravelsAsLowThenHighHalf) {
  eng::Buffer b;
  // 2 to the 32nd plus 5 has a low half of 5 and a high half of 1, so swapped halves would show at
  // once.
  wire::write_player_id(b, 4294967296LL + 5);
  EXPECT_EQ(wire_test::written(b), (Bytes{5, 0, 0, 0, 1, 0, 0, 0}));
  eng::Reader r(b.bytes().first(b.tell()));
  EXPECT_EQ(wire::read_player_id(r), 4294967296LL + 5);
}

}  // namespace
