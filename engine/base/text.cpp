/*
 * Reads, cuts, maps and rebuilds UTF-8 text, and converts bytes to and from Base64. Decoding rests
 * on decode_one, which reports a bad sequence as length 0; callers then count one byte as one
 * U+FFFD and go on, so stepping, counting and decoding agree on where characters start. Positions
 * passed between functions are byte offsets, while indexes and counts are code points. Case
 * mapping decodes, maps and encodes each code point, whereas the digit and letter filters work on
 * bytes.
 */
#include "engine/base/text.h"

#include <cstdint>

namespace eng {

namespace {

constexpr char32_t replacement = 0xFFFD;

// Decodes one code point at s[pos]; returns its length in bytes, 0 when the
// bytes there are not a valid, shortest-form sequence.
size_t decode_one(std::string_view s, size_t pos, char32_t& out) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  uint8_t b0 = byte(pos);
  if (b0 < 0x80) { out = b0; return 1; }
  size_t len;
  char32_t cp;
  // Smallest code point that needs len bytes; a smaller result means an overlong form.
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
  else return 0;
  // Checked before the continuation bytes are read, so a sequence cut off by the end of the text
  // never reads past it.
  if (pos + len > s.size()) return 0;
  for (size_t i = 1; i < len; ++i) {
    uint8_t b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  // C0 80 would decode to 0, below the two-byte minimum of 0x80, and is refused; so are surrogates
  // and values past the Unicode range.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  out = cp;
  return len;
}

}  // namespace

bool utf8_valid(std::string_view s) {
  char32_t c;
  for (size_t i = 0; i < s.size();) {
    size_t n = decode_one(s, i, c);
    if (!n) return false;
    i += n;
  }
  return true;
}

std::string utf8_repair(std::string_view s) {
  if (utf8_valid(s)) return std::string(s);
  std::string out;
  // A bad byte grows from one byte to three, so the spare 8 covers four of them before the string
  // must reallocate.
  out.reserve(s.size() + 8);
  char32_t c;
  for (size_t i = 0; i < s.size();) {
    size_t n = decode_one(s, i, c);
    if (n) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out += utf8_encode(replacement);
      // Skips only one byte so a valid character right after the bad one is still found; a cut-off
      // E2 82 therefore gives two U+FFFD.
      ++i;
    }
  }
  return out;
}

size_t utf8_next(std::string_view s, size_t pos) {
  if (pos >= s.size()) return s.size();
  char32_t c;
  size_t n = decode_one(s, pos, c);
  // Moves at least one byte, which is what lets the loops built on this function end on invalid
  // text.
  return pos + (n ? n : 1);
}

size_t utf8_prev(std::string_view s, size_t pos) {
  if (pos == 0) return 0;
  if (pos > s.size()) pos = s.size();
  // Walk back over at most three continuation bytes, then check that the
  // sequence found really ends at pos; otherwise step one byte.
  size_t start = pos - 1;
  for (int k = 0; k < 3 && start > 0 && (static_cast<uint8_t>(s[start]) & 0xC0) == 0x80; ++k) --start;
  char32_t c;
  size_t n = decode_one(s, start, c);
  // For 'a' followed by a stray 0x80, the walk from the end reaches 'a', whose length 1 stops
  // short of pos; the stray byte then counts as its own step, as in utf8_next.
  return (n && start + n == pos) ? start : pos - 1;
}

size_t utf8_length(std::string_view s) {
  size_t count = 0;
  for (size_t i = 0; i < s.size(); i = utf8_next(s, i)) ++count;
  return count;
}

size_t utf8_offset(std::string_view s, size_t index) {
  size_t i = 0;
  while (index > 0 && i < s.size()) {
    i = utf8_next(s, i);
    --index;
  }
  return i;
}

std::string utf8_substr(std::string_view s, size_t start, size_t count) {
  size_t a = utf8_offset(s, start);
  size_t b = a;
  // Counts down instead of computing start + count, which would overflow with the default count of
  // npos.
  while (count > 0 && b < s.size()) {
    b = utf8_next(s, b);
    --count;
  }
  return std::string(s.substr(a, b - a));
}

char32_t utf8_decode_at(std::string_view s, size_t pos) {
  // Past the end gives 0, not U+FFFD; a real U+0000 in the text reads the same, so callers must
  // check pos to tell them apart.
  if (pos >= s.size()) return 0;
  char32_t c;
  return decode_one(s, pos, c) ? c : replacement;
}

std::u32string utf8_decode(std::string_view s) {
  // One decode per code point: text is decoded for every string drawn.
  std::u32string out;
  char32_t c;
  for (size_t i = 0; i < s.size();) {
    const size_t n = decode_one(s, i, c);
    out.push_back(n ? c : replacement);
    i += n ? n : 1;
  }
  return out;
}

std::string utf8_encode(char32_t c) {
  std::string out;
  // Surrogates and out-of-range values turn into U+FFFD, so the result is valid UTF-8 for any
  // input.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = replacement;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string utf8_encode(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) out += utf8_encode(c);
  return out;
}

std::string utf8_cut_bytes(std::string_view s, size_t max_bytes) {
  if (s.size() <= max_bytes) return std::string(s);
  size_t end = 0;
  for (size_t i = 0; i < s.size();) {
    size_t next = utf8_next(s, i);
    // With C3 A9 E2 82 AC and a limit of 4, the second character would end at 5, so the cut stays
    // at 2.
    if (next > max_bytes) break;
    end = i = next;
  }
  return std::string(s.substr(0, end));
}

std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
  // An empty pattern matches without advancing i, so the loop below would never end.
  if (from.empty()) return std::string(s);
  std::string out;
  size_t i = 0;
  // The search resumes after the match in s, so inserted text is not searched again: "aaa" with
  // "aa" to "a" gives "aa".
  for (size_t hit; (hit = s.find(from, i)) != std::string_view::npos; i = hit + from.size()) {
    out.append(s.substr(i, hit - i));
    out.append(to);
  }
  out.append(s.substr(i));
  return out;
}

namespace {

char32_t lower_cp(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  // 0xD7 is the multiplication sign, which sits among the capitals but has no case.
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;           // Latin-1
  if (c == 0x178) return 0xFF;                                          // Ÿ
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x138 && c != 0x149 && c != 0x17F) {
    // Capitals are even in most of this block (0x100 to 0x101) but odd in these two runs (0x139 to
    // 0x13A).
    bool odd_pairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (odd_pairs) return (c % 2 == 1) ? c + 1 : c;                    // Latin Extended-A
    return (c % 2 == 0) ? c + 1 : c;
  }
  if (c >= 0x410 && c <= 0x42F) return c + 32;                         // Cyrillic А-Я
  if (c >= 0x400 && c <= 0x40F) return c + 80;                         // Ѐ-Џ (Ё)
  return c;
}

char32_t upper_cp(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  if (c == 0xFF) return 0x178;
  // The excluded code points have no partner next to them, so the parity rule would turn them into
  // unrelated letters.
  if (c >= 0x100 && c <= 0x17F && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
    bool odd_pairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (odd_pairs) return (c % 2 == 0) ? c - 1 : c;
    if (c == 0x178) return c;
    return (c % 2 == 1) ? c - 1 : c;
  }
  if (c >= 0x430 && c <= 0x44F) return c - 32;
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  return c;
}

template <class F>
std::string map_code_points(std::string_view s, F f) {
  std::string out;
  out.reserve(s.size());
  // Invalid bytes come out as U+FFFD, so the result can be longer than the input.
  for (size_t i = 0; i < s.size(); i = utf8_next(s, i)) out += utf8_encode(f(utf8_decode_at(s, i)));
  return out;
}

// Filtering by byte keeps characters whole as long as keep treats all bytes from 0x80 up alike, as
// the filters below do.
template <class Keep>
std::string filter_bytes(std::string_view s, Keep keep) {
  std::string out;
  for (char c : s)
    if (keep(static_cast<unsigned char>(c))) out += c;
  return out;
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string to_lower(std::string_view s) { return map_code_points(s, lower_cp); }
std::string to_upper(std::string_view s) { return map_code_points(s, upper_cp); }
std::string digits_only(std::string_view s) { return filter_bytes(s, is_digit); }
std::string letters_only(std::string_view s) { return filter_bytes(s, is_letter); }
std::string strip_digits(std::string_view s) {
  return filter_bytes(s, [](unsigned char c) { return !is_digit(c); });
}

std::string repeat(std::string_view s, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out.append(s);
  return out;
}

// The same answer as comparing to_lower of both, code point by code point
// without building either text: names are compared many times a frame.
bool equals_nocase(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[j]);
    if (x < 0x80 && y < 0x80) {
      if (lower_cp(x) != lower_cp(y)) return false;
      ++i;
      ++j;
      continue;
    }
    // The two offsets advance separately because equal characters may differ in length: an invalid
    // byte takes one, the U+FFFD it matches takes three.
    if (lower_cp(utf8_decode_at(a, i)) != lower_cp(utf8_decode_at(b, j))) return false;
    i = utf8_next(a, i);
    j = utf8_next(b, j);
  }
  // Both texts must be used up, or a mere prefix would count as equal.
  return i >= a.size() && j >= b.size();
}

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  return to_lower(s).starts_with(to_lower(prefix));
}

namespace {
constexpr char base64_digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
int b64_index(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::optional<std::string> base64_decode(std::string_view s) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  bool padding = false;
  for (char c : s) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    if (c == '=') { padding = true; continue; }
    int v = b64_index(c);
    if (v < 0 || padding) return std::nullopt;  // no data after padding
    // Old high bits fall off the top harmlessly; at most 12 low bits are still needed.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  // "TQ" leaves 4 spare bits after its one byte, and three digits leave 2; only a single leftover
  // digit leaves 6.
  if (bits >= 6) return std::nullopt;  // a lone sextet cannot end a text
  return out;
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  size_t i = 0;
  // Written as i + 2 because size() - 2 would wrap around for inputs under two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
    for (int k = 3; k >= 0; --k) out += base64_digits[(v >> (6 * k)) & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest) {
    // The missing bytes count as zero bits: a lone 'M' (0x4D) gives digits 19 and 16, then
    // padding, so "TQ==".
    uint32_t v = uint8_t(bytes[i]) << 16;
    if (rest == 2) v |= uint8_t(bytes[i + 1]) << 8;
    out += base64_digits[(v >> 18) & 63];
    out += base64_digits[(v >> 12) & 63];
    out += rest == 2 ? base64_digits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace eng
