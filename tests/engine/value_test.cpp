/*
 * Pins how numbers and texts turn into each other and how Value compares them. number_to_text
 * gives the rounded form for showing, while number_to_exact_text must survive a trip through
 * parse_number unchanged. The Value tests then hold numbers and texts apart: each accessor answers
 * for its own kind, and crossing over takes to_number or str.
 */
#include "engine/base/value.h"

#include <gtest/gtest.h>

#include <cmath>

namespace eng {
namespace {

TEST(NumberToText, FollowsTheEngineRule) {
  struct Case { double in; const char* out; };
  // Two decimals at most, with trailing zeros dropped: 2.999 becomes "3", and -0.001 rounds to
  // zero and loses its sign. 9007199254740993 has no double of its own, so the literal is already
  // ...992.
  const Case cases[] = {
      {3, "3"},          {2.5, "2.5"},     {1.0 / 3.0, "0.33"}, {2.0 / 3.0, "0.67"},
      {-0.0, "0"},       {-0.001, "0"},    {-2.25, "-2.25"},    {2.999, "3"},
      {0.1 + 0.2, "0.3"}, {1234567, "1234567"}, {9007199254740993.0, "9007199254740992"},
      {1e20, "100000000000000000000"}, {-7, "-7"}, {0.05, "0.05"},
  };
  for (const Case& c : cases) EXPECT_EQ(number_to_text(c.in), c.out) << c.in;
}

TEST(ParseNumber, AcceptsWholeDecimalTextsOnly) {
  EXPECT_EQ(parse_number("42"), 42);
  EXPECT_EQ(parse_number("  -2.5 "), -2.5);
  EXPECT_EQ(parse_number("+7"), 7);
  EXPECT_EQ(parse_number("1e3"), 1000);
  EXPECT_FALSE(parse_number(""));
  EXPECT_FALSE(parse_number("12abc"));
  EXPECT_FALSE(parse_number("abc"));
  EXPECT_FALSE(parse_number("1 2"));
}

TEST(ExactText, ReadsBackTheSameDouble) {
  for (double d : {0.1, 0.7000000000000001, 1.0 / 3.0, 1e-300, 123456789.125, -0.5}) {
    auto back = parse_number(number_to_exact_text(d));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, d);
  }
}

TEST(Value, NumbersAndTextsNeverCompareEqual) {
  EXPECT_NE(Value(0), Value(""));
  EXPECT_NE(Value(0), Value("0"));
  EXPECT_EQ(Value(1), Value(1.0));
  EXPECT_EQ(Value("a"), Value(std::string("a")));
  EXPECT_EQ(Value("5").num(), 0);       // a text is not silently a number
  EXPECT_EQ(Value("5").to_number(), 5);  // unless parsed on purpose
  EXPECT_EQ(Value(5).text(), "");
  EXPECT_EQ(Value(5).str(), "5");
}

TEST(Value, SortOrderPutsNumbersFirst) {
  EXPECT_LT(Value(100), Value("0"));
  EXPECT_LT(Value(-1), Value(1));
  EXPECT_LT(Value("Ab"), Value("b"));
  EXPECT_FALSE(Value("b") < Value("b"));
}

}  // namespace
}  // namespace eng
