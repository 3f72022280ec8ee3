// Typed values: known numbers byte for byte, the f64 fallback, the type
// choice against a table, a round trip over random values and precisions,
// and damaged input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "net/wire/wire.h"
#include "tests/wire/wire_test_util.h"

namespace {

using wire_test::Bytes;
using wire_test::raw;
using wire_test::written;

struct NumberCase {
  double value;
  double precision;
  Bytes bytes;  // type byte and value bytes
};

TEST(TypedValues, NumbersGoAsTheseBytes) {
  const double p = wire::default_precision, q = wire::p2p_precision;
  const NumberCase cases[] = {
      {0, p, {192}}, {1, p, {193}}, {-1, p, {191}}, {63, p, {255}}, {-64, p, {128}},
      {0.001, p, {192}}, {3.005, p, {195}},
      {63.5, p, {8, 127}}, {0.5, p, {8, 1}}, {64, p, {0, 64}}, {-2.5, p, {9, 5}},
      {-0.3, p, {25, 3}}, {3.14159, p, {40, 157}}, {2.56, p, {40, 128}}, {5.12, p, {42, 0, 1}},
      {256, p, {2, 0, 1}}, {300, p, {2, 44, 1}}, {1000.25, p, {34, 37, 78}},
      {-1000.5, p, {11, 209, 7}}, {123456.7, p, {28, 135, 214, 18}},
      {16777216, p, {6, 0, 0, 0, 1}}, {1000000000, p, {6, 0, 202, 154, 59}},
      {0.001, q, {72, 1}}, {63.5, q, {8, 127}}, {300, q, {2, 44, 1}},
      {123456.7, q, {28, 135, 214, 18}},
  };
  for (const NumberCase& c : cases) {
    eng::Buffer b;
    EXPECT_EQ(wire::write_value(b, c.value, c.precision), wire::Error::none);
    EXPECT_EQ(written(b), c.bytes) << c.value << " at " << c.precision;
  }
}

TEST(TypedValues, FloatsAtP2PPrecisionWhenNoScaledFormKeepsIt) {
  for (double v : {3.14159, 5.12, 200.5, 256.0}) {
    EXPECT_EQ(wire::best_way_to_send(v, wire::p2p_precision), wire::tv_f32) << v;
    eng::Buffer b;
    wire::write_value(b, v, wire::p2p_precision);
    EXPECT_EQ(b.tell(), 5u);
  }
}

TEST(TypedValues, GoesF64WhereAnF32WouldMissThePrecision) {
  // An f32 carries 16777217 as 16777216: an error of 1, far above 0.00001.
  EXPECT_EQ(wire::best_way_to_send(16777217.0, wire::p2p_precision), wire::tv_f64);
  eng::Buffer b;
  wire::write_value(b, 16777217.0, wire::p2p_precision);
  eng::Reader r(b.bytes().first(b.tell()));
  EXPECT_EQ(wire::read_value(r)->num(), 16777217.0);

  // Beyond 10^38 the float is wide anyway.
  EXPECT_EQ(wire::best_way_to_send(1e39, wire::default_precision), wire::tv_f64);
}

TEST(TypedValues, NonFiniteNumbersGoAsF64AndComeBack) {
  const double inf = std::numeric_limits<double>::infinity();
  for (double v : {inf, -inf, std::numeric_limits<double>::quiet_NaN()}) {
    for (double p : {wire::default_precision, wire::p2p_precision, 100.0}) {
      EXPECT_EQ(wire::best_way_to_send(v, p), wire::tv_f64);
    }
    eng::Buffer b;
    wire::write_value(b, v, wire::default_precision);
    eng::Reader r(b.bytes().first(b.tell()));
    const double back = wire::read_value(r)->num();
    EXPECT_TRUE(std::isnan(v) ? std::isnan(back) : back == v);
  }
}

TEST(TypedValues, TextsCarryTheirLengthInTheTypeOrInLengthBytes) {
  struct Case {
    size_t length;
    Bytes head;  // type byte and length bytes
  };
  const Case cases[] = {{0, {120}}, {3, {123}}, {4, {124, 4}}, {5, {124, 5}},
                        {255, {124, 255}}, {256, {125, 0, 1}}, {65535, {125, 255, 255}}};
  for (const Case& c : cases) {
    const std::string text(c.length, 'x');
    eng::Buffer b;
    EXPECT_EQ(wire::write_value(b, eng::Value(text), 0.01), wire::Error::none);
    const Bytes all = written(b);
    ASSERT_EQ(all.size(), c.head.size() + c.length);
    EXPECT_EQ(Bytes(all.begin(), all.begin() + static_cast<long>(c.head.size())), c.head);
    eng::Reader r(b.bytes().first(b.tell()));
    EXPECT_EQ(wire::read_value(r)->text(), text);
  }
  EXPECT_EQ(wire::best_way_to_send(eng::Value("abc"), 0.01), 123);
}

TEST(TypedValues, CutsATextAbove65535BytesOnACodePointBoundary) {
  std::string text(65534, 'a');
  text += "\xE2\x82\xAC";  // a three-byte sign across the limit
  eng::Buffer b;
  EXPECT_EQ(wire::write_value(b, eng::Value(text), 0.01), wire::Error::text_cut);
  eng::Reader r(b.bytes().first(b.tell()));
  EXPECT_EQ(wire::read_value(r)->text(), std::string(65534, 'a'));
  EXPECT_TRUE(r.at_end());
}

// One byte of 100 under each scaled type reads back as 100 divided by that
// type's factor.
TEST(TypedValues, ScaledTypesReadBackDivided) {
  const double expected[] = {100, 50, 20, 10, 5, 2, 1, 0.5, 0.2, 0.1, 0.05, 0.02, 0.01, 0.005, 0.002};
  for (int vt = 0; vt < 15; ++vt) {
    for (int sign = 0; sign < 2; ++sign) {
      const std::vector<uint8_t> bytes = raw({vt * 8 + sign, 100});
      eng::Reader r(bytes);
      const std::optional<eng::Value> v = wire::read_value(r);
      ASSERT_TRUE(v) << vt;
      EXPECT_DOUBLE_EQ(v->num(), sign ? -expected[vt] : expected[vt]) << "type " << vt * 8 + sign;
    }
  }
}

TEST(TypedValues, TypeClassesCoverEveryByte) {
  using wire::TypeClass;
  EXPECT_EQ(wire::type_class(0), TypeClass::scaled_int);
  EXPECT_EQ(wire::type_class(119), TypeClass::scaled_int);
  EXPECT_EQ(wire::type_class(120), TypeClass::short_text);
  EXPECT_EQ(wire::type_class(123), TypeClass::short_text);
  EXPECT_EQ(wire::type_class(124), TypeClass::text8);
  EXPECT_EQ(wire::type_class(125), TypeClass::text16);
  EXPECT_EQ(wire::type_class(126), TypeClass::f32);
  EXPECT_EQ(wire::type_class(127), TypeClass::f64);
  EXPECT_EQ(wire::type_class(128), TypeClass::small_int);
  EXPECT_EQ(wire::type_class(255), TypeClass::small_int);
}

// What is decoded lies within the precision of what was encoded, whatever
// the value's size and sign, and the bytes read are the bytes written.
TEST(TypedValues, RoundTripStaysWithinThePrecision) {
  std::mt19937_64 rng(20261226);
  const double precisions[] = {1, 0.5, 0.1, 0.01, 0.001, 0.00001, 0.000001};
  std::uniform_int_distribution<int> exponent(-6, 12);
  std::uniform_real_distribution<double> mantissa(-1, 1);
  for (int i = 0; i < 200000; ++i) {
    const double v = mantissa(rng) * std::pow(10.0, exponent(rng));
    const double p = precisions[i % 7];
    eng::Buffer b;
    ASSERT_EQ(wire::write_value(b, v, p), wire::Error::none);
    eng::Reader r(b.bytes().first(b.tell()));
    const std::optional<eng::Value> back = wire::read_value(r);
    ASSERT_TRUE(back);
    ASSERT_TRUE(r.at_end());
    // Only the double arithmetic of the decoding itself may add to p.
    const double slack = p + std::fabs(v) * 1e-15;
    ASSERT_LE(std::fabs(back->num() - v), slack) << v << " at " << p << " type "
                                                 << static_cast<int>(b.data()[0]);
  }
}

struct ChoiceCase {
  double value;
  double precision;
  int type;  // the type byte chosen
  const char* why;
};

// The type byte for values that reach every branch of the choice, written
// out by hand: small integers, the scaled integers of 1 to 4 bytes with the
// most exact divide factor, the f32 and the f64 fallbacks.
TEST(TypedValues, TypeChoiceFollowsATableOfValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const ChoiceCase cases[] = {
      {5, 0.01, 197, "small integer 5"},
      {-64, 0.01, 128, "smallest small integer"},
      {63, 0.01, 255, "largest small integer"},
      {0.5, 2, 192, "within a coarse precision of 0"},
      {63.5, 0.01, 8, "factor 2, one byte"},
      {64, 0.01, 0, "factor 1, one byte"},
      {-2.5, 0.01, 9, "factor 2, one byte, negative"},
      {2.7, 0.5, 24, "the most exact factor (10), not the first within 0.5"},
      {0.123456789, 0.001, 72, "factor 1000 in one byte beats more bytes"},
      {300, 0.01, 2, "factor 1, two bytes"},
      {20000.5, 0.01, 10, "factor 2, two bytes"},
      {5.12, 0.01, 42, "factor 50, two bytes"},
      {70000.3, 0.01, 28, "factor 10, three bytes"},
      {16777216, 0.01, 6, "factor 1, four bytes"},
      {-1000000000, 0.01, 7, "factor 1, four bytes, negative"},
      {0.3, 0.0000001, 24, "a fine precision still takes an exact scaled integer"},
      {5000000100, 1000, 126, "too large to scale, an f32 is within 1000"},
      {5000000100, 10, 127, "too large to scale, an f32 misses by 100"},
      {123456789.123, 0.01, 127, "no factor fits and an f32 misses"},
      {0.123456789, 0.0000001, 127, "finer than any factor: f64"},
      {1e39, 1e6, 127, "beyond 10^38"},
      {inf, 0.01, 127, "infinity"},
      {-inf, 0.01, 127, "minus infinity"},
      {nan, 0.01, 127, "not a number"},
  };
  for (const ChoiceCase& c : cases)
    EXPECT_EQ(wire::best_way_to_send(c.value, c.precision), c.type) << c.why << ": " << c.value << " at " << c.precision;
}

TEST(TypedValues, ValueBytesOfAKnownClassRoundTrip) {
  for (double v : {0.0, 5.0, -63.5, 1000.25, 123456.7, 3.14159, 1e39}) {
    const uint8_t type = wire::best_way_to_send(v, 0.01);
    eng::Buffer b;
    wire::write_value_as(b, v, type);
    eng::Reader r(b.bytes().first(b.tell()));
    EXPECT_NEAR(wire::read_value_as(r, type)->num(), v, 0.01) << v;
    EXPECT_TRUE(r.at_end());
  }
}

TEST(TypedValues, AMismatchedClassStillWritesAReadableValue) {
  // A text forced into a short-text class of 3 bytes is cut or padded to 3.
  for (const char* text : {"a", "abcdef"}) {
    eng::Buffer b;
    wire::write_value_as(b, eng::Value(text), 123);
    EXPECT_EQ(b.tell(), 3u);
  }
  // A number beyond the f32 range forced into an f32 arrives as infinity.
  eng::Buffer f;
  wire::write_value_as(f, -1e300, wire::tv_f32);
  eng::Reader fr(f.bytes().first(f.tell()));
  EXPECT_EQ(wire::read_value_as(fr, wire::tv_f32)->num(), -std::numeric_limits<double>::infinity());
  // A number too large for a one-byte scaled class is clamped to it.
  eng::Buffer b;
  wire::write_value_as(b, 1e9, 0);
  EXPECT_EQ(written(b), Bytes{255});
}

TEST(TypedValues, DamagedLengthsFailTheReaderInsteadOfReadingOn) {
  const Bytes damaged[] = {
      {},             // no type byte
      {2, 44},        // a 2-byte scaled integer cut short
      {124, 9, 'a'},  // text8 longer than the frame
      {125, 1},       // text16 length cut short
      {126, 0, 0},    // f32 cut short
      {127, 0},       // f64 cut short
      {122, 'a'},     // short text cut short
  };
  for (const Bytes& d : damaged) {
    const std::vector<uint8_t> bytes = raw(d);
    eng::Reader r(bytes);
    EXPECT_FALSE(wire::read_value(r));
    EXPECT_TRUE(r.failed());
  }
}

}  // namespace
