/*
 * Checks the growing byte buffer and the bounded reader that the engine uses for binary data.
 * Writes and reads on a Buffer share one cursor, so a test that writes must seek back before it
 * reads. A Reader walks over bytes it is given with a length, and its first overrun marks it as
 * failed.
 */
#include "engine/base/buffer.h"

#include <gtest/gtest.h>

namespace eng {
namespace {

TEST(Buffer, TypedWritesAreLittleEndian) {
  Buffer b;
  b.write_u16(0x1234);
  b.write_s32(-2);
  b.write_cstring("hi");
  // 0x1234 comes out as 34 12, -2 as its two's complement FE FF FF FF, and the text ends in a zero
  // byte with no length before it.
  EXPECT_EQ(b.vec(), (std::vector<uint8_t>{0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 'h', 'i', 0}));
}

TEST(Buffer, RoundTripsEveryType) {
  Buffer b;
  b.write_u8(250); b.write_s8(-5); b.write_u16(65000); b.write_s16(-30000);
  b.write_u32(4000000000u); b.write_s32(-2000000000); b.write_u64(1ull << 60);
  b.write_f32(1.5f); b.write_f64(-0.1); b.write_cstring("Привет");
  b.seek(0);
  EXPECT_EQ(b.read_u8(), 250);
  EXPECT_EQ(b.read_s8(), -5);
  EXPECT_EQ(b.read_u16(), 65000);
  EXPECT_EQ(b.read_s16(), -30000);
  EXPECT_EQ(b.read_u32(), 4000000000u);
  EXPECT_EQ(b.read_s32(), -2000000000);
  EXPECT_EQ(b.read_u64(), 1ull << 60);
  EXPECT_EQ(b.read_f32(), 1.5f);
  EXPECT_EQ(b.read_f64(), -0.1);
  EXPECT_EQ(b.read_cstring(), "Привет");
  // The typed reads have used up the data, and this failed read must not push the cursor beyond
  // the size.
  EXPECT_EQ(b.read_u32(), 0u) << "past the end reads 0";
  EXPECT_EQ(b.tell(), b.size());
}

TEST(Buffer, PeekAndPokeLeaveTheCursor) {
  Buffer b;
  b.write_u32(0);
  b.write_u8(9);
  b.poke<uint32_t>(0, 77);
  EXPECT_EQ(b.tell(), 5u);
  EXPECT_EQ(b.peek<uint32_t>(0), 77u);
  // The buffer holds 5 bytes, and four bytes from offset 3 would need 7.
  EXPECT_EQ(b.peek<uint32_t>(3), 0u) << "a peek that would overrun gives 0";
}

TEST(Buffer, EraseFrontMovesTheCursorWithTheData) {
  Buffer b;
  b.write_bytes("abcdef");
  b.seek(4);
  b.erase_front(3);
  EXPECT_EQ(b.size(), 3u);
  EXPECT_EQ(b.tell(), 1u);
  // The cursor stood on 'e' at 4; with three bytes gone it must be at 4 - 3 = 1, still on 'e'.
  EXPECT_EQ(b.read_u8(), 'e');
}

TEST(Reader, RefusesToReadPastItsSlice) {
  const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
  Reader r(bytes, 3);  // the slice ends before the rest of the array
  EXPECT_EQ(r.u16(), 0x0201);
  EXPECT_EQ(r.u16(), 0) << "only one byte left";
  EXPECT_FALSE(r.ok());
  // One byte is still unread and would satisfy u8, but the failure sticks, and remaining() drops
  // to 0 with it.
  EXPECT_EQ(r.u8(), 0) << "a failed reader stays failed";
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(Reader, SubReaderIsBoundedAndMovesTheParent) {
  const uint8_t bytes[] = {2, 'a', 'b', 9};
  Reader r(bytes, sizeof bytes);
  // The first byte, 2, is the length: s gets 'a' and 'b', and r moves on to the 9.
  Reader s = r.sub(r.u8());
  EXPECT_EQ(s.text(2), "ab");
  EXPECT_EQ(s.u8(), 0);
  EXPECT_FALSE(s.ok());
  EXPECT_TRUE(r.ok()) << "the sub-reader's overrun is its own";
  EXPECT_EQ(r.u8(), 9);

  Reader t(bytes, sizeof bytes);
  Reader too_long = t.sub(10);
  EXPECT_FALSE(too_long.ok());
  EXPECT_FALSE(t.ok());
}

TEST(Reader, TextsNeedTheirTerminatorOrLength) {
  const uint8_t unterminated[] = {'a', 'b'};
  Reader r(unterminated, 2);
  EXPECT_EQ(r.cstring(), "");
  EXPECT_FALSE(r.ok());

  const uint8_t two[] = {'x', 0, 'y', 0};
  Reader q(two, 4);
  EXPECT_EQ(q.cstring(), "x");
  EXPECT_EQ(q.cstring(), "y");
  EXPECT_TRUE(q.at_end());
  EXPECT_EQ(q.bytes(1).size(), 0u);
  EXPECT_FALSE(q.ok());
}

}  // namespace
}  // namespace eng
