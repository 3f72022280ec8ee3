// Position forms, motion encodings, the full 4D layout and the sync head.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "net/wire/wire.h"
#include "tests/wire/wire_test_util.h"

namespace {

using wire::dirty_direction;
using wire::dirty_speed;
using wire::dirty_x;
using wire::dirty_y;
using wire_test::Bytes;
using wire_test::raw;
using wire_test::written;

// One position with its dirty bits, and the form number and payload they must produce. The form is
// returned to the caller and is not part of the payload.
struct FormCase {
  unsigned dirty;
  // The order is x, y, speed, direction, so {10, 20, 4, 45} moves at speed 4 in direction 45.
  wire::Pos4D pos;
  int form;
  Bytes payload;
};

TEST(PositionForm, ChoosesTheFormOfEachKnownCase) {
  const unsigned xy = dirty_x | dirty_y;
  // The low two bits of the form select the motion part and the higher bits the position part: 54
  // is 52 (two single bytes) plus 2 (one motion byte). Form 48 packs both coordinates into 24 bits
  // with y on top: 1000 is 0x3E8 and 300 is 0x12C, giving 3E 81 2C. Even values can travel halved,
  // as 508 does as 254, and a negative one takes four bytes.
  const FormCase cases[] = {
      {xy, {0, 0, 0, 0}, 60, {}},
      {dirty_speed, {0, 0, 2, 0}, 61, {144}},
      {xy, {255, 255, 0, 0}, 52, {255, 255}},
      {xy, {256, 256, 0, 0}, 56, {128, 128}},
      {xy, {300, 1000, 0, 0}, 48, {0x3E, 0x81, 0x2C}},
      {xy, {5000, 10, 0, 0}, 20, {0x88, 0x13, 10, 0}},
      {xy, {70000, 10, 0, 0}, 40, {0x70, 0x11, 1, 0, 10, 0, 0, 0}},
      {dirty_y, {7, 508, 0, 0}, 12, {254}},
      {dirty_y, {7, 510, 0, 0}, 4, {0xFE, 1}},
      {dirty_y, {7, -3, 0, 0}, 8, {0xFD, 0xFF, 0xFF, 0xFF}},
      {dirty_x, {70000, 5, 0, 0}, 32, {0x70, 0x11, 1, 0}},
      {dirty_x, {300, 5, 0, 0}, 16, {44, 1}},
      {0, {3, 4, 0, 0}, 0, {}},
      {xy | dirty_direction | dirty_speed, {10, 20, 4, 45}, 54, {10, 20, 0x2C}},
      {dirty_direction | dirty_speed, {1, 1, 3, 10}, 3, {0x8F, 0x00, 0x6E}},
      {dirty_direction, {1, 1, 0, 100}, 0, {71}},
      {dirty_direction, {1, 1, 12, 90}, 0, {64}},
      {dirty_direction, {1, 1, 3, 90}, 2, {0x4B}},
      {dirty_speed, {1, 1, 15.875, 0}, 1, {255}},
      {dirty_speed, {1, 1, 15.95, 0}, 3, {0xCF, 0xC0, 0}},
  };
  for (const FormCase& c : cases) {
    eng::Buffer b;
    EXPECT_EQ(wire::write_position_form(b, c.dirty, c.pos), c.form)
        << "at " << c.pos.x << "," << c.pos.y << " dirty " << c.dirty;
    EXPECT_EQ(written(b), c.payload) << "at " << c.pos.x << "," << c.pos.y;
  }
}

TEST(PositionForm, ReadsBackTheSentPartsAndKeepsTheOthers) {
  struct Case {
    unsigned dirty;
    wire::Pos4D sent;
    wire::Pos4D expected;  // read into a target that starts at (1, 2, 3, 4)
  };
  // Parts without a dirty bit must keep the target's values, so {9, 508} with only y dirty leaves
  // x at 1. Direction 100 comes back as 99.84375 because a direction byte counts steps of 360 /
  // 256 degrees.
  const Case cases[] = {
      {dirty_x | dirty_y, {300, 1000, 0, 0}, {300, 1000, 3, 4}},
      {dirty_x | dirty_y, {256, 256, 0, 0}, {256, 256, 3, 4}},
      {dirty_y, {9, 508, 0, 0}, {1, 508, 3, 4}},
      {dirty_x, {-70000, 9, 0, 0}, {-70000, 2, 3, 4}},
      {dirty_direction, {0, 5, 0, 100}, {1, 2, 3, 99.84375}},
      {dirty_speed, {9, 9, -2.5, 0}, {1, 2, -2.5, 4}},
      {dirty_direction | dirty_speed, {9, 9, 4, 45}, {1, 2, 4, 45}},
  };
  for (const Case& c : cases) {
    eng::Buffer b;
    // The form has to be carried alongside the payload, since the reader cannot tell the layout
    // from the bytes alone.
    const uint8_t form = wire::write_position_form(b, c.dirty, c.sent);
    wire::Pos4D target{1, 2, 3, 4};
    eng::Reader r(b.bytes().first(b.tell()));
    ASSERT_TRUE(wire::read_position_form(r, form, target));
    EXPECT_EQ(target, c.expected) << "form " << static_cast<int>(form);
    // Reading must use up exactly what was written, or whatever follows the position in a message
    // would be misread.
    EXPECT_TRUE(r.at_end());
  }
}

// Form 0 has two meanings, and the number of bytes left decides between them: none means no
// change, one is a direction byte. Here 64 * 360 / 256 = 90.
TEST(PositionForm, FormZeroWithoutPayloadChangesNothingAndWithOneByteTurns) {
  wire::Pos4D target{1, 2, 3, 4};
  eng::Reader empty;
  ASSERT_TRUE(wire::read_position_form(empty, 0, target));
  EXPECT_EQ(target, (wire::Pos4D{1, 2, 3, 4}));
  const std::vector<uint8_t> one = raw({64});
  eng::Reader r(one);
  ASSERT_TRUE(wire::read_position_form(r, 0, target));
  EXPECT_EQ(target, (wire::Pos4D{1, 2, 3, 90}));
}

TEST(PositionForm, ADamagedMessageChangesNothing) {
  wire::Pos4D target{1, 2, 3, 4};
  const std::vector<uint8_t> cut = raw({0x3E, 0x81});  // a packed pair cut short
  eng::Reader r(cut);
  // Form 48 needs three bytes and gets two.
  EXPECT_FALSE(wire::read_position_form(r, 48, target));
  EXPECT_EQ(target, (wire::Pos4D{1, 2, 3, 4}));
  const std::vector<uint8_t> motion = raw({10, 20, 0x8F});  // packed motion cut short
  eng::Reader m(motion);
  // Form 55 is two coordinate bytes followed by three packed motion bytes. The coordinates 10 and
  // 20 are complete, yet they must not reach the target either: it may change only once the whole
  // payload has been read.
  EXPECT_FALSE(wire::read_position_form(m, 55, target));
  EXPECT_EQ(target, (wire::Pos4D{1, 2, 3, 4}));
}

TEST(PositionForm, ClampsWildCoordinatesToTheirField) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    unsigned dirty;
    wire::Pos4D pos;
    wire::Pos4D expected;
  };
  // Values beyond the s32 range stop at its ends, and NaN becomes 0; converting either straight to
  // an integer would be undefined behaviour in C++.
  const Case cases[] = {
      // Rounds to 4096, which the packed pair cannot hold.
      {dirty_x | dirty_y, {4095.6, 1000, 0, 0}, {4095, 1000, 0, 0}},
      {dirty_x | dirty_y, {1e12, -1e12, 0, 0}, {2147483647, -2147483648.0, 0, 0}},
      {dirty_x, {nan, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    eng::Buffer b;
    const uint8_t form = wire::write_position_form(b, c.dirty, c.pos);
    // The target starts from its defaults, so the zeros expected for speed and direction are
    // simply parts that were not sent.
    wire::Pos4D target;
    eng::Reader r(b.bytes().first(b.tell()));
    ASSERT_TRUE(wire::read_position_form(r, form, target));
    EXPECT_EQ(target, c.expected);
  }
}

TEST(Motion, EncodingsMatchKnownBytes) {
  // The high nibble is the direction in steps of 22.5 degrees and the low nibble is the speed plus
  // 8: 45 / 22.5 = 2 and 4 + 8 = 12 give 0x2C. A full turn of 360 wraps to step 0.
  EXPECT_EQ(wire::encode_motion_byte(4, 45), 0x2C);
  EXPECT_EQ(wire::encode_motion_byte(0, 360), 0x08);
  // The upper 12 bits are speed * 80 + 2048 and the lower 12 are direction * 11: 3 gives 2288 =
  // 0x8F0 and 10 gives 110 = 0x06E.
  EXPECT_EQ(wire::encode_packed_motion(3, 10), 0x8F006Eu);
  // 100 * 256 / 360 is about 71.1 and is rounded to 71, while 360 wraps to 0.
  EXPECT_EQ(wire::encode_direction_byte(100), 71);
  EXPECT_EQ(wire::encode_direction_byte(360), 0);
  // The speed byte is 128 + speed * 8, so 2 gives 144 and 15.875 is the highest speed it can hold.
  EXPECT_EQ(wire::encode_speed_byte(2), 144);
  EXPECT_EQ(wire::encode_speed_byte(15.875), 255);
  EXPECT_DOUBLE_EQ(wire::decode_direction_byte(71), 99.84375);
  EXPECT_DOUBLE_EQ(wire::decode_speed_byte(144), 2);
  double speed = 0, direction = 0;
  wire::decode_packed_motion(0x8F006E, speed, direction);
  EXPECT_NEAR(speed, 3, 1e-9);
  EXPECT_NEAR(direction, 10, 1e-9);
  wire::decode_motion_byte(0x2C, speed, direction);
  EXPECT_EQ(speed, 4);
  EXPECT_EQ(direction, 45);
}

TEST(Motion, NormalisesDirectionsAndClampsSpeeds) {
  struct Case {
    double speed, direction;
    double speed_back, direction_back;  // through the packed motion bytes
  };
  // Speeds stop at the ends of the 12-bit field: (4095 - 2048) / 80 = 25.5875 and -2048 / 80 =
  // -25.6. Direction 359.99 rounds up to 3960 steps, a full turn, and has to wrap to 0. NaN and
  // infinity become 0.
  const Case cases[] = {
      {0, -90, 0, 270},
      {0, 720 + 45, 0, 45},
      {0, 359.99, 0, 0},
      {100, 0, 25.5875, 0},
      {-100, 0, -25.6, 0},
      {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 0, 0},
  };
  for (const Case& c : cases) {
    double s = 0, d = 0;
    wire::decode_packed_motion(wire::encode_packed_motion(c.speed, c.direction), s, d);
    EXPECT_NEAR(s, c.speed_back, 1e-9) << c.speed;
    EXPECT_NEAR(d, c.direction_back, 1e-9) << c.direction;
  }
  // -90 is first brought to 270, and 270 * 256 / 360 = 192.
  EXPECT_EQ(wire::encode_direction_byte(-90), 192);
  EXPECT_EQ(wire::encode_speed_byte(40), 255);
  EXPECT_EQ(wire::encode_speed_byte(-40), 0);
  double s = 0, d = 0;
  // The speed nibble ends at 7, so 12 is clamped, and -22.5 wraps to 337.5, the last of the 16
  // direction steps.
  wire::decode_motion_byte(wire::encode_motion_byte(12, -22.5), s, d);
  EXPECT_EQ(s, 7);
  EXPECT_EQ(d, 337.5);
}

TEST(Full4D, IsTwoS32AndThePackedMotionBytes) {
  eng::Buffer b;
  wire::write_4d(b, {-5, 70000, 3, 10});
  // The coordinates are little-endian, but the three motion bytes go highest first, as 0x8F006E is
  // written.
  EXPECT_EQ(written(b), (Bytes{0xFB, 0xFF, 0xFF, 0xFF, 0x70, 0x11, 1, 0, 0x8F, 0x00, 0x6E}));
  eng::Reader r(b.bytes().first(b.tell()));
  const std::optional<wire::Pos4D> p = wire::read_4d(r);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->x, -5);
  EXPECT_EQ(p->y, 70000);
  EXPECT_NEAR(p->speed, 3, 1e-9);
  // The full layout takes 4 + 4 + 3 = 11 bytes. These 9 hold both coordinates and a single motion
  // byte, which must give no position at all.
  const std::vector<uint8_t> cut = raw({1, 0, 0, 0, 2, 0, 0, 0, 0x8F});
  eng::Reader c(cut);
  EXPECT_FALSE(wire::read_4d(c));
}

// --- sync head ------------------------------------------------------------------

struct SyncCase {
  double x, y;
  int flags_xy;  // flag bits 7-4
  Bytes xy;      // the x and y bytes
};

TEST(SyncHeader, ChoosesTheFlagsOfEachKnownCase) {
  // Equal coordinates travel once, so (100, 100) needs a single u16. Otherwise x and y can take
  // different widths: 1000 and 300 go as a u16 and a halved byte, 10 and -5 as a byte and an s32.
  // For 1000 and 700 the packed pair 2B C3 E8 has y in its upper 12 bits.
  const SyncCase cases[] = {
      {0, 0, 0xC0, {}},
      {100, 100, 0xD0, {100, 0}},
      {1000, 700, 0xE0, {0x2B, 0xC3, 0xE8}},
      {1000, 300, 0x90, {0xE8, 0x03, 150}},
      {4096, 3001, 0xA0, {0, 0x10, 0xB9, 0x0B}},
      {-5, 10, 0xF0, {0xFB, 0xFF, 0xFF, 0xFF, 10, 0, 0, 0}},
      {10, -5, 0x30, {10, 0xFB, 0xFF, 0xFF, 0xFF}},
      {300, 200, 0x40, {150, 200}},
  };
  for (const SyncCase& c : cases) {
    wire::SyncHeader h;
    h.wire_id = 2001;
    h.object_index = 12;
    h.pos = {c.x, c.y, 0, 0};
    eng::Buffer b;
    // With true the wire id comes first as two bytes, which puts the flags at index 2 and the
    // object byte at index 3.
    ASSERT_EQ(wire::write_sync_header(b, h, true), wire::Error::none);
    const Bytes out = written(b);
    ASSERT_GE(out.size(), 5u);
    EXPECT_EQ(out[2] & 0xF0, c.flags_xy) << c.x << "," << c.y;
    // The coordinates lie between the object byte and the single motion byte at the end. No
    // variables are set, so no count byte follows.
    EXPECT_EQ(Bytes(out.begin() + 4, out.end() - 1), c.xy) << c.x << "," << c.y;
    eng::Reader r(b.bytes().first(b.tell()));
    const std::optional<wire::SyncHeader> back = wire::read_sync_header(r, true);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pos, h.pos);
    EXPECT_EQ(back->wire_id, 2001);
    EXPECT_TRUE(r.at_end());
  }
}

TEST(SyncHeader, TheBodyOfAKillAndAKnife) {
  // A body at (300, 200), direction 0, speed 0, one variable: flags 0x41,
  // object byte, 150, 200, motion byte 8.
  wire::SyncHeader body;
  body.wire_id = 2001;
  body.object_index = 40;
  body.pos = {300, 200, 0, 0};
  body.variable_count = 1;
  eng::Buffer b;
  wire::write_sync_header(b, body, true);
  // 2001 is 0x07D1, low byte first. In the flags 0x41, the 4 stands for a halved x and a one-byte
  // y, and the 1 is the variable count.
  EXPECT_EQ(written(b), (Bytes{0xD1, 0x07, 0x41, 40, 150, 200, 8}));

  // A knife with three variables: bits 1-0 are 3 and a count byte follows.
  wire::SyncHeader knife = body;
  knife.variable_count = 3;
  knife.pos.direction = 30;  // not a multiple of 22.5: packed motion bytes
  knife.pos.speed = 3;
  knife.object_index = 300;
  eng::Buffer k;
  wire::write_sync_header(k, knife, false);
  const Bytes out = written(k);
  // Without the wire id the flags come first. Bits 0x08 and 0x04 were clear for the body; the
  // packed motion and the object index above 255 set them both.
  EXPECT_EQ(out[0], 0x40 | 0x08 | 0x04 | 3);
  EXPECT_EQ(out.back(), 3);
  eng::Reader r(k.bytes().first(k.tell()));
  const std::optional<wire::SyncHeader> back = wire::read_sync_header(r, false);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->variable_count, 3);
  EXPECT_EQ(back->object_index, 300u);
  // Packed directions step by 1/11 degree, so rounding can shift one by at most about 0.046.
  EXPECT_NEAR(back->pos.direction, 30, 0.05);
  EXPECT_NEAR(back->pos.speed, 3, 1e-9);
}

TEST(SyncHeader, RefusesACountItsByteCannotHold) {
  wire::SyncHeader h;
  h.variable_count = 256;
  eng::Buffer b;
  EXPECT_EQ(wire::write_sync_header(b, h, true), wire::Error::count_out_of_range);
  // The count is checked before the first byte goes out, so the same buffer can be used again
  // below.
  EXPECT_EQ(b.tell(), 0u);
  // 255 is the most the count byte can hold; the two flag bits alone could not express it.
  h.variable_count = 255;
  EXPECT_EQ(wire::write_sync_header(b, h, true), wire::Error::none);
  eng::Reader r(b.bytes().first(b.tell()));
  EXPECT_EQ(wire::read_sync_header(r, true)->variable_count, 255);
}

TEST(SyncHeader, ADirectionNearAMultipleOf22_5TravelsAsThatMultiple) {
  wire::SyncHeader h;
  h.pos = {1, 1, 3, 22.6};
  eng::Buffer b;
  wire::write_sync_header(b, h, false);
  eng::Reader r(b.bytes().first(b.tell()));
  const std::optional<wire::SyncHeader> back = wire::read_sync_header(r, false);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pos.direction, 22.5);
  EXPECT_EQ(back->pos.speed, 3);
  // One byte each for flags, object and motion plus two for the shared coordinate make 5. Packed
  // motion would make 7, so the size proves that the short form was chosen and 22.6 was rounded on
  // purpose.
  EXPECT_EQ(b.tell(), 5u);
}

}  // namespace
