// Length prefixes, frame writing and cutting, the special frame and the
// two text encodings.
#include <gtest/gtest.h>

#include <string>

#include "net/wire/wire.h"
#include "tests/wire/wire_test_util.h"

namespace {

using wire_test::Bytes;
using wire_test::concat;
using wire_test::raw;
using wire_test::written;

// This is 2^28 - 1, the highest length four prefix bytes can carry at seven data bits each.
constexpr uint32_t largest = wire::max_frame_length - 1;

// One length and the exact prefix it must become. The same row drives writing, sizing and reading,
// so the three cannot drift apart.
struct PrefixCase {
  uint32_t length;
  Bytes prefix;
};

TEST(LengthPrefix, MatchesKnownBytesBothWays) {
  // Each prefix byte carries seven bits of the length, lowest group first, shifted left by one;
  // its low bit is 1 when another byte follows. For 300 = 2 * 128 + 44 the bytes are 44 * 2 + 1 =
  // 89 and 2 * 2 = 4. Pairs such as 127 and 128 sit on both sides of a change in prefix size.
  const PrefixCase cases[] = {
      {0, {0}},
      {2, {4}},
      {127, {254}},
      {128, {1, 2}},
      {300, {89, 4}},
      {16383, {255, 254}},
      {16384, {1, 1, 2}},
      {2097151, {255, 255, 254}},
      {2097152, {1, 1, 1, 2}},
      {largest, {255, 255, 255, 254}},
  };
  for (const PrefixCase& c : cases) {
    eng::Buffer b;
    EXPECT_EQ(wire::write_length_prefix(b, c.length), wire::Error::none);
    EXPECT_EQ(written(b), c.prefix) << "L = " << c.length;
    EXPECT_EQ(wire::length_prefix_size(c.length), static_cast<int>(c.prefix.size()));
    const std::vector<uint8_t> bytes = raw(c.prefix);
    const wire::LengthPrefix p = wire::read_length_prefix(bytes);
    EXPECT_EQ(p.status, wire::FrameStatus::frame);
    EXPECT_EQ(p.length, c.length);
    EXPECT_EQ(p.size, static_cast<int>(c.prefix.size()));
  }
}

TEST(LengthPrefix, RefusesTwoToThe28AndReadsNoFifthByte) {
  eng::Buffer b;
  EXPECT_EQ(wire::write_length_prefix(b, wire::max_frame_length), wire::Error::frame_too_large);
  // A refused length leaves the buffer untouched, so no partial prefix can end up in front of
  // later bytes.
  EXPECT_EQ(b.tell(), 0u);

  // The fourth byte still has its low bit set and so asks for a fifth, which no valid length has.
  const std::vector<uint8_t> five = {1, 1, 1, 1, 2};
  EXPECT_EQ(wire::read_length_prefix(five).status, wire::FrameStatus::damaged);
  // Two continuation bytes can still grow into a valid prefix, so this means waiting for more
  // input, not damage.
  const std::vector<uint8_t> cut = {1, 1};
  EXPECT_EQ(wire::read_length_prefix(cut).status, wire::FrameStatus::incomplete);
}

// begin() hands out the payload buffer; send() puts the prefix and the id in front of that payload
// and appends the frame to pending(). L counts the id byte and the payload but not the prefix, so
// a message without payload has L = 1 and prefix byte 2.
TEST(FrameWriter, FramesEachMessageAloneWithItsPrefix) {
  wire::FrameWriter w;
  w.begin();
  EXPECT_EQ(w.send(wire::c2s_pong), wire::Error::none);  // no payload: 2, 100
  eng::Buffer& b = w.begin();
  for (int i = 0; i < 127; ++i) b.write_u8(static_cast<uint8_t>(i));
  ASSERT_EQ(w.send(7), wire::Error::none);  // L = 128: prefix 1, 2
  const std::span<const uint8_t> out = w.pending();
  // The pong takes 2 bytes; the second frame takes 2 for its prefix, 1 for its id and 127 for its
  // payload.
  ASSERT_EQ(out.size(), 2u + 2 + 1 + 127);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 5), (Bytes{2, 100, 1, 2, 7}));
  EXPECT_EQ(out.back(), 126);

  // A shorter message after a longer one sends only its own payload.
  w.clear_pending();
  // begin() has to discard the 127 earlier payload bytes, or they would be framed again. Here L =
  // 2, which gives prefix byte 4.
  w.begin().write_u8(9);
  w.send(3);
  EXPECT_EQ(Bytes(w.pending().begin(), w.pending().end()), (Bytes{4, 3, 9}));
}

// The id travels as one byte, so a plain narrowing would turn 256 into 0 and -1 into 255, both of
// them other messages. Special frames keep the same limit.
TEST(FrameWriter, RefusesIdsOutsideAByteAndWritesNothing) {
  wire::FrameWriter w;
  w.begin().write_u8(1);
  EXPECT_EQ(w.send(256), wire::Error::id_out_of_range);
  EXPECT_EQ(w.send(-1), wire::Error::id_out_of_range);
  EXPECT_EQ(w.send_special(300), wire::Error::id_out_of_range);
  EXPECT_EQ(w.pending_size(), 0u);
}

// The pending bytes are 4, 1, 5 and then 4, 2, 6. Dropping two cuts inside the first frame, as
// after a partial send, and the rest must stay in order.
TEST(FrameWriter, DropPendingKeepsTheUnsentTail) {
  wire::FrameWriter w;
  w.begin().write_u8(5);
  w.send(1);
  w.begin().write_u8(6);
  w.send(2);
  w.drop_pending(2);
  EXPECT_EQ(Bytes(w.pending().begin(), w.pending().end()), (Bytes{5, 4, 2, 6}));
  // Four bytes are left, so a count beyond the end has to empty the queue instead of running past
  // it.
  w.drop_pending(99);
  EXPECT_EQ(w.pending_size(), 0u);
}

TEST(ConnectRequest, IsASpecialFrameOf52Bytes) {
  wire::FrameWriter w;
  wire::ConnectRequest req;
  req.handshake = {1.5, 2, 3, 4, 5};
  ASSERT_EQ(wire::send_connect_request(w, req), wire::Error::none);
  const std::span<const uint8_t> out = w.pending();
  ASSERT_EQ(out.size(), 52u);
  // A special frame starts with a plain two-byte length, low byte first, that leaves out its own
  // two bytes: 50 + 2 = 52.
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), (Bytes{50, 0, 1}));

  wire::FrameReader fr(out);
  wire::Frame f;
  // next() would take the first byte, 50, for an ordinary prefix with L = 25, so this frame needs
  // its own call.
  ASSERT_EQ(fr.next_special(f), wire::FrameStatus::frame);
  EXPECT_EQ(f.id, wire::c2s_connect);
  EXPECT_EQ(fr.consumed(), 52u);
  eng::Reader r = f.reader();
  const std::optional<wire::ConnectRequest> back = wire::read_connect_request(r);
  ASSERT_TRUE(back);
  // The request above sets only the handshake; 2.14 and 1 must arrive without the caller supplying
  // them.
  EXPECT_DOUBLE_EQ(back->version, 2.14);
  EXPECT_EQ(back->constant, 1);
  EXPECT_EQ(back->handshake, req.handshake);
  EXPECT_TRUE(r.at_end());
}

// --- FrameReader ------------------------------------------------------------

std::vector<wire::Frame> all_frames(wire::FrameReader& fr) {
  // Collecting stops at the first status other than a frame, so an incomplete tail and damage look
  // alike here. Tests tell them apart by consumed() or by a further next().
  std::vector<wire::Frame> out;
  wire::Frame f;
  while (fr.next(f) == wire::FrameStatus::frame) out.push_back(f);
  return out;
}

// The last prefix, 8, announces four bytes, but only 22, 2 and 7 follow it. consumed() therefore
// stops at 5, in front of that prefix, so the caller can keep the whole tail for the next attempt.
TEST(FrameReader, CutsCompleteFramesAndKeepsAnIncompleteTail) {
  // Two frames, then the first 3 bytes of a third.
  const std::vector<uint8_t> bytes = raw({2, 100, 4, 3, 9, 8, 22, 2, 7});
  wire::FrameReader fr(bytes);
  const std::vector<wire::Frame> frames = all_frames(fr);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].id, 100);
  EXPECT_TRUE(frames[0].payload.empty());
  EXPECT_EQ(frames[1].id, 3);
  EXPECT_EQ(Bytes(frames[1].payload.begin(), frames[1].payload.end()), Bytes{9});
  EXPECT_EQ(frames[1].length, 2u);
  EXPECT_EQ(fr.consumed(), 5u);
}

TEST(FrameReader, WaitsWholeForAPrefixCutAfterAContinuationByte) {
  const std::vector<uint8_t> bytes = raw({2, 100, 1});
  wire::FrameReader fr(bytes);
  EXPECT_EQ(all_frames(fr).size(), 1u);
  // The lone 1 is not counted as consumed; losing it would make the following byte look like the
  // start of a new frame.
  EXPECT_EQ(fr.consumed(), 2u);
  wire::Frame f;
  EXPECT_EQ(fr.next(f), wire::FrameStatus::incomplete);
}

TEST(FrameReader, SkipsEmptyFramesAndUnknownIdsByTheirLength) {
  // L = 0, then an id-13 frame with 4 payload bytes, then a pong.
  const std::vector<uint8_t> bytes = raw({0, 0, 10, 13, 1, 2, 3, 4, 2, 100});
  wire::FrameReader fr(bytes);
  const std::vector<wire::Frame> frames = all_frames(fr);
  // The two leading zeros are frames with L = 0. They hold no id, so they yield nothing, yet their
  // bytes count as consumed.
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].id, 13);
  EXPECT_EQ(frames[0].length, 5u);
  EXPECT_EQ(frames[1].id, 100);
  EXPECT_EQ(fr.consumed(), bytes.size());
}

TEST(FrameReader, ReportsADamagedLengthAndReadsNothingAfterIt) {
  const std::vector<uint8_t> bytes = raw({2, 100, 1, 1, 1, 1, 2, 100});
  wire::FrameReader fr(bytes);
  wire::Frame f;
  EXPECT_EQ(fr.next(f), wire::FrameStatus::frame);
  EXPECT_EQ(fr.next(f), wire::FrameStatus::damaged);
  EXPECT_EQ(fr.error(), wire::Error::damaged_length);
  // Damage is permanent for a reader. Without a valid length there is no way to find the next
  // frame start, so the 2, 100 at the end must not come out as a pong, and consumed() stays behind
  // the first frame.
  EXPECT_EQ(fr.next(f), wire::FrameStatus::damaged);
  EXPECT_EQ(fr.consumed(), 2u);
}

// Only the prefix is in the buffer. The answer must be damaged and not incomplete, or a receiver
// would go on collecting 100000 bytes it is going to refuse.
TEST(FrameReader, RefusesFramesAboveItsLimitBeforeTheyArrive) {
  eng::Buffer b;
  wire::write_length_prefix(b, 100000);
  wire::FrameReader fr(b.bytes().first(b.tell()), 65536);
  wire::Frame f;
  EXPECT_EQ(fr.next(f), wire::FrameStatus::damaged);
  EXPECT_EQ(fr.error(), wire::Error::frame_too_large);
}

TEST(FrameReader, ReadsBackWhatTheWriterFramed) {
  wire::FrameWriter w;
  // With the id byte added, 126 and 127 give L = 127 and 128, and 16383 gives L = 16384, so the
  // prefix grows from one byte to two and then to three.
  for (int n : {0, 1, 126, 127, 300, 16383, 16384}) {
    eng::Buffer& b = w.begin();
    for (int i = 0; i < n; ++i) b.write_u8(static_cast<uint8_t>(n + i));
    ASSERT_EQ(w.send(n % 256), wire::Error::none);
  }
  wire::FrameReader fr(w.pending());
  const std::vector<wire::Frame> frames = all_frames(fr);
  ASSERT_EQ(frames.size(), 7u);
  EXPECT_EQ(frames[5].payload.size(), 16383u);
  // The id is 0 here. A frame with id 0 still has L of at least 1 and must not be skipped like an
  // empty one.
  EXPECT_EQ(frames[6].id, 16384 % 256);
  EXPECT_EQ(frames[6].payload.back(), static_cast<uint8_t>(16384 + 16383));
  EXPECT_EQ(fr.consumed(), w.pending_size());
}

// Bytes arrive in pieces of any size; a reader that keeps the unconsumed
// tail and appends the next piece must see the same frames as one that got
// everything at once.
TEST(FrameReader, SeesTheSameFramesWhateverTheBytesArriveIn) {
  wire::FrameWriter w;
  for (int k = 0; k < 300; ++k) {
    eng::Buffer& b = w.begin();
    // Payload sizes run from 0 to 399, so frames with one-byte and two-byte prefixes are mixed.
    for (int i = 0; i < (k * 37) % 400; ++i) b.write_u8(static_cast<uint8_t>(k + i));
    w.send(k % 256);
  }
  const std::vector<uint8_t> all(w.pending().begin(), w.pending().end());
  for (size_t piece : {1u, 2u, 3u, 7u, 128u, 1000u}) {
    std::vector<uint8_t> held;
    std::vector<std::vector<uint8_t>> seen;
    for (size_t at = 0; at < all.size(); at += piece) {
      held.insert(held.end(), all.begin() + static_cast<long>(at),
                  all.begin() + static_cast<long>(std::min(all.size(), at + piece)));
      // A fresh reader starts at the front of the held bytes for each piece, so no parsing state
      // carries over except the unconsumed tail.
      wire::FrameReader fr(held);
      wire::Frame f;
      while (fr.next(f) == wire::FrameStatus::frame) {
        // Id and payload are copied out because the bytes in held are erased after the loop.
        std::vector<uint8_t> one{f.id};
        one.insert(one.end(), f.payload.begin(), f.payload.end());
        seen.push_back(one);
      }
      // consumed() counts all frames this reader has cut, so the erase happens once, after the
      // loop.
      held.erase(held.begin(), held.begin() + static_cast<long>(fr.consumed()));
    }
    EXPECT_TRUE(held.empty()) << "piece " << piece;
    ASSERT_EQ(seen.size(), 300u) << "piece " << piece;
    // 299 * 37 = 11063, which leaves 263 modulo 400; the id byte makes it 264.
    EXPECT_EQ(seen[299].size(), 1u + (299 * 37) % 400);
    EXPECT_EQ(seen[299][0], 299 % 256);
  }
}

// A special frame must at least hold its id, so length 0 is damage here, whereas an ordinary frame
// with L = 0 is skipped.
TEST(SpecialFrame, RefusesAZeroLength) {
  const std::vector<uint8_t> bytes = raw({0, 0, 1});
  wire::FrameReader fr(bytes);
  wire::Frame f;
  EXPECT_EQ(fr.next_special(f), wire::FrameStatus::damaged);
  const std::vector<uint8_t> part = raw({50, 0, 1, 2});
  wire::FrameReader waiting(part);
  EXPECT_EQ(waiting.next_special(f), wire::FrameStatus::incomplete);
}

// --- texts ------------------------------------------------------------------

TEST(WireString, WritesByteLengthThenBytes) {
  struct Case {
    std::string text;
    Bytes bytes;
  };
  // The length counts bytes, not characters: the single letter C3 A9 has length 2, low byte first.
  const Case cases[] = {
      {"", {0, 0}},
      {"\xC3\xA9", {2, 0, 0xC3, 0xA9}},
      {"ab", {2, 0, 'a', 'b'}},
  };
  for (const Case& c : cases) {
    eng::Buffer b;
    EXPECT_EQ(wire::write_wire_string(b, c.text), wire::Error::none);
    EXPECT_EQ(written(b), c.bytes);
    eng::Reader r(b.bytes());
    EXPECT_EQ(wire::read_wire_string(r), c.text);
  }
}

TEST(WireString, CutsTextsAbove65535BytesOnACodePointBoundary) {
  // 32767 two-byte letters and one more: 65536 bytes.
  std::string text;
  for (int i = 0; i < 32768; ++i) text += "\xD0\x96";
  eng::Buffer b;
  // text_cut reports a loss, not a failed write: a complete, readable string is in the buffer all
  // the same.
  EXPECT_EQ(wire::write_wire_string(b, text), wire::Error::text_cut);
  eng::Reader r(b.bytes());
  const std::optional<std::string> back = wire::read_wire_string(r);
  ASSERT_TRUE(back);
  // Cutting at 65535 would split the last two-byte letter, so one byte of the possible length
  // stays unused.
  EXPECT_EQ(back->size(), 65534u);
  EXPECT_EQ(*back, text.substr(0, 65534));
  EXPECT_TRUE(r.at_end());
}

TEST(RawText, EndsAtTheFirstZeroButConsumesAllBytes) {
  const std::vector<uint8_t> bytes = raw({97, 0, 98, 99});
  eng::Reader r(bytes);
  EXPECT_EQ(wire::read_raw_text(r, 3), "a");
  // The position moves by the full count even though the text ended at the zero; otherwise the
  // next field would be read from the middle of this one.
  EXPECT_EQ(r.pos(), 3u);
  EXPECT_EQ(wire::read_raw_text(r, 0), "");
  EXPECT_EQ(r.pos(), 3u);
}

TEST(RawText, RepairsInvalidUtf8AndNeverReadsPastTheFrame) {
  const std::vector<uint8_t> bytes = raw({'a', 0xFF, 'b'});
  eng::Reader r(bytes);
  // The byte FF becomes U+FFFD, three bytes in UTF-8. The literal is split because the b would
  // otherwise be read as another hex digit of the escape.
  EXPECT_EQ(wire::read_raw_text(r, 3), "a\xEF\xBF\xBD" "b");

  // The length claims five bytes but two follow, so the reader must fail instead of returning a
  // shortened text.
  const std::vector<uint8_t> short_string = raw({5, 0, 'a', 'b'});
  eng::Reader s(short_string);
  EXPECT_FALSE(wire::read_wire_string(s));
  EXPECT_TRUE(s.failed());
}

TEST(MessageNames, NameBothDirectionsAndTheRanges) {
  using wire::Direction;
  EXPECT_EQ(wire::message_name(Direction::to_service, 22), "c2s_p2p");
  EXPECT_EQ(wire::message_name(Direction::to_client, 63), "s2c_instance_owner");
  EXPECT_EQ(wire::message_name(Direction::to_client, 4), "s2c_player_position_full");
  // Id 4 has a name towards the client but none towards the service, so a lookup needs the
  // direction as well as the number.
  EXPECT_EQ(wire::message_name(Direction::to_service, 4), "");
  EXPECT_EQ(wire::message_name(Direction::to_client, 137), "s2c_name_cache_entry");
  EXPECT_EQ(wire::message_name(Direction::to_service, 253), "c2s_own_position");
  EXPECT_EQ(wire::message_name(Direction::to_client, 13), "");
  EXPECT_EQ(wire::message_name(Direction::to_client, 98), "s2c_ignored");
}

}  // namespace
