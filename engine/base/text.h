// Text helpers. Texts are UTF-8 everywhere; anything that counts, cuts or
// steps through a text does it by code point, never by byte. Text from
// outside (network, files) goes through utf8_repair before it is trusted.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace eng {

// UTF-8 --------------------------------------------------------------------
bool utf8_valid(std::string_view s);
// Every invalid or overlong sequence becomes U+FFFD; valid input comes back
// unchanged.
std::string utf8_repair(std::string_view s);
// Number of code points (an invalid byte counts as one).
size_t utf8_length(std::string_view s);
// Byte offset of the code point after the one starting at byte `pos`.
size_t utf8_next(std::string_view s, size_t pos);
// Byte offset of the code point before byte `pos` (0 stays 0).
size_t utf8_prev(std::string_view s, size_t pos);
// Byte offset of code point number `index` (the size for index >= length).
size_t utf8_offset(std::string_view s, size_t index);
// Code points [start, start + count).
std::string utf8_substr(std::string_view s, size_t start, size_t count = std::string::npos);
// The code point that starts at byte `pos` (U+FFFD for an invalid one).
char32_t utf8_decode_at(std::string_view s, size_t pos);
std::u32string utf8_decode(std::string_view s);
std::string utf8_encode(char32_t c);
std::string utf8_encode(std::u32string_view s);
// The longest prefix of at most max_bytes bytes that ends on a code-point
// boundary.
std::string utf8_cut_bytes(std::string_view s, size_t max_bytes);

// Plain text work ------------------------------------------------------------
std::string replace_all(std::string_view s, std::string_view from, std::string_view to);
// Case mapping for ASCII, Latin-1, Latin Extended-A and Cyrillic: the letters
// of the game's four languages.
std::string to_lower(std::string_view s);
std::string to_upper(std::string_view s);
// Only the ASCII digits 0-9 of the text, in order.
std::string digits_only(std::string_view s);
// Only the ASCII letters A-Z and a-z of the text, in order.
std::string letters_only(std::string_view s);
// The text without its ASCII digits; every other character stays.
std::string strip_digits(std::string_view s);
std::string repeat(std::string_view s, int count);
bool starts_with_nocase(std::string_view s, std::string_view prefix);
bool equals_nocase(std::string_view a, std::string_view b);

// Base64 (standard alphabet, '=' padding optional, blanks ignored); nullopt
// for anything else.
std::optional<std::string> base64_decode(std::string_view s);
std::string base64_encode(std::string_view bytes);

}  // namespace eng
