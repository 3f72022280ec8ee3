/*
 * Checks the text helpers: stepping through, repairing and cutting UTF-8, case mapping, filters
 * and Base64. Positions and lengths count code points in some functions and bytes in others, so
 * the samples mix characters of different widths. Invalid bytes are handled one at a time, and the
 * case-blind comparison has to agree with that.
 */
#include "engine/base/text.h"

#include <gtest/gtest.h>

namespace eng {
namespace {

TEST(Utf8, StepsByCodePoint) {
  const std::string s = "aЖ€😀b";  // 1, 2, 3 and 4 bytes
  EXPECT_EQ(utf8_length(s), 5u);
  // Index 1 with 3 code points covers 2 + 3 + 4 = 9 bytes.
  EXPECT_EQ(utf8_substr(s, 1, 3), "Ж€😀");
  EXPECT_EQ(utf8_substr(s, 4), "b");
  EXPECT_EQ(utf8_substr(s, 9), "");
  size_t p = 0;
  std::vector<size_t> starts;
  for (; p < s.size(); p = utf8_next(s, p)) starts.push_back(p);
  // Byte offsets: the widths 1, 2, 3 and 4 add up to starts at 0, 1, 3, 6 and 10.
  EXPECT_EQ(starts, (std::vector<size_t>{0, 1, 3, 6, 10}));
  EXPECT_EQ(utf8_prev(s, 10), 6u);
  EXPECT_EQ(utf8_prev(s, 3), 1u);
  EXPECT_EQ(utf8_decode(s), U"aЖ€😀b");
  EXPECT_EQ(utf8_encode(U"aЖ€😀b"), s);
}

TEST(Utf8, RepairsInvalidInput) {
  struct Case { std::string in, out; };
  const Case cases[] = {
      {"ok", "ok"},
      {"\xff", "\uFFFD"},
      {"a\xc3", "a\uFFFD"},                 // truncated sequence
      {"\xc0\xaf", "\uFFFD\uFFFD"},         // overlong "/"
      {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},  // surrogate
      {"Ж\x80Ж", "Ж\uFFFDЖ"},
  };
  // Bad sequences are not merged: the two overlong bytes give two U+FFFD and the three surrogate
  // bytes give three. Decoding the raw text must match decoding the repaired one.
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_repair(c.in), c.out);
    EXPECT_TRUE(utf8_valid(utf8_repair(c.in)));
    EXPECT_EQ(utf8_decode(c.in), utf8_decode(c.out)) << "a bad byte decodes as one replacement";
  }
  EXPECT_EQ(utf8_length("\xff\xff"), 2u) << "an invalid byte counts as one";
}

TEST(Utf8, CutsOnACodePointBoundary) {
  // The text is 1 + 2 + 2 bytes long. A limit of 4 falls inside the second Ж, so the cut goes back
  // to 3 bytes.
  EXPECT_EQ(utf8_cut_bytes("aЖЖ", 4), "aЖ");
  EXPECT_EQ(utf8_cut_bytes("aЖЖ", 5), "aЖЖ");
  EXPECT_EQ(utf8_cut_bytes("ЖЖ", 1), "");
}

TEST(Text, CaseMappingCoversTheFourLanguages) {
  EXPECT_EQ(to_lower("HeLLo ÁÉÍÑÇÃÕ ИВАН Ёж"), "hello áéíñçãõ иван ёж");
  EXPECT_EQ(to_upper("ação niño ёлка"), "AÇÃO NIÑO ЁЛКА");
  EXPECT_TRUE(equals_nocase("Guest_Bob", "guest_BOB"));
  EXPECT_TRUE(starts_with_nocase("guest_x", "Guest_"));
}

TEST(Text, NamesCompareIgnoringCaseAsTheirLowerCaseForms) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // Different invalid bytes count as equal because they have the same lower-case form. Accents
  // still matter (Ä is not A), and ß is not expanded to SS.
  const Case cases[] = {
      {"Иван", "иВАН", true},     {"Ёж", "ёЖ", true},       {"Niño", "NIÑO", true},  {"Bob", "Bob ", false},
      {"", "", true},             {"Bob", "", false},       {"Bo", "Bob", false},    {"ИванA", "иванa", true},
      {"\xFF", "\xFE", true},     {"a\xFF", "A\xC3", true}, {"Ä", "A", false},       {"ß", "SS", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(equals_nocase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(equals_nocase(c.a, c.b), to_lower(c.a) == to_lower(c.b)) << c.a << " / " << c.b;
  }
}

TEST(Text, FiltersAndReplace) {
  EXPECT_EQ(digits_only("Bob007x1"), "0071");
  // Only Latin letters pass here: the Ж is dropped along with the digits, space and hyphen.
  EXPECT_EQ(letters_only("Bob007 Ж-x"), "Bobx");
  EXPECT_EQ(strip_digits("Иван12"), "Иван");
  EXPECT_EQ(replace_all("a#b#c", "#", "\n"), "a\nb\nc");
  // The search goes left to right without overlap: the first two letters become b and the third is
  // left over.
  EXPECT_EQ(replace_all("aaa", "aa", "b"), "ba");
  // An empty search text would match everywhere, so the input comes back unchanged.
  EXPECT_EQ(replace_all("abc", "", "x"), "abc");
  EXPECT_EQ(repeat("ab", 3), "ababab");
  EXPECT_EQ(repeat("ab", -1), "");
}

TEST(Base64, DecodesAndRejects) {
  EXPECT_EQ(base64_decode("aGVsbG8="), "hello");
  // Missing padding and line breaks inside the data are both accepted.
  EXPECT_EQ(base64_decode("aGVsbG8"), "hello");
  EXPECT_EQ(base64_decode("aGVs\nbG8="), "hello");
  // Empty input decodes to an empty text, which is a result and not the refusal seen below.
  EXPECT_EQ(base64_decode(""), "");
  EXPECT_FALSE(base64_decode("a$=="));
  EXPECT_FALSE(base64_decode("aGVsbG8=x"));
  // One character carries 6 bits, too few for a byte.
  EXPECT_FALSE(base64_decode("a"));
  // Lengths 0 to 4 go through every padding case: none, two signs and one.
  for (std::string s : {"", "f", "fo", "foo", "foob", "Привет"}) EXPECT_EQ(base64_decode(base64_encode(s)), s);
}

}  // namespace
}  // namespace eng
