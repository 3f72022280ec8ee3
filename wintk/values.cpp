// Value literals and the constants section of a window document.
//
//   messages          code-point positions and excerpts for error texts
//   value literals    "$" hex, quoted, "@" constants, keywords, decimals
//   constants section name ":" value ";" pairs, read character by character
#include <cmath>

#include "engine/base/text.h"
#include "wintk/element.h"

namespace wintk {

// -- Messages --------------------------------------------------------------------------

size_t char_position(std::string_view text, size_t byte_index) {
  return eng::utf8_length(text.substr(0, std::min(byte_index, text.size()))) + 1;
}

std::string excerpt(std::string_view text, size_t byte_index, size_t chars) {
  return eng::utf8_substr(text, char_position(text, byte_index) - 1, chars);
}

void check_tween_type(const eng::Value& v) {
  bool known = v.is_number() && (v.num() == 0 || v.num() == 1 || v.num() == 2 || v.num() == 3);
  if (!known) throw DocumentError("Unknown tween type " + v.str());
}

// -- Value literals ------------------------------------------------------------------------

namespace {

const std::pair<std::string_view, int> kKeywords[] = {
    {"true", 1},        {"false", 0},     {"max", size_max}, {"min", size_min},
    {"preferred", size_preferred},        {"top", 0},        {"bottom", 1},
    {"stretch", 0},     {"crop-center", 1}, {"crop", 2},     {"scale", 3},
    {"sin", 1},         {"ease", 2},      {"shake", 3},
};

[[noreturn]] void invalid(std::string_view literal) {
  throw DocumentError("Invalid value: '" + std::string(literal) + "'");
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

eng::Value parse_value(std::string_view literal, const Constants* constants) {
  if (literal.empty()) invalid(literal);
  switch (literal[0]) {
    case '$': {
      double v = 0;  // "$" alone is 0
      for (char c : literal.substr(1)) {
        int d = hex_digit(c);
        if (d < 0) invalid(literal);
        v = v * 16 + d;
      }
      if (!std::isfinite(v)) invalid(literal);
      return v;
    }
    case '\'':
    case '"': {
      // Between the first and the last character, whatever the last one is.
      size_t last = eng::utf8_prev(literal, literal.size());
      return last <= 1 ? std::string() : std::string(literal.substr(1, last - 1));
    }
    case '@': {
      if (!constants) throw DocumentError("Cannot use constants here: " + std::string(literal));
      auto it = constants->find(literal);
      if (it == constants->end()) throw DocumentError("Constant does not exist: " + std::string(literal));
      return it->second;
    }
  }
  for (const auto& [word, value] : kKeywords)
    if (literal == word) return value;
  std::optional<double> n = eng::parse_number(literal);
  if (!n || !std::isfinite(*n)) invalid(literal);
  return *n;
}

// -- Constants section ------------------------------------------------------------------------

Constants parse_valuelist(std::string_view text, const Constants* constants) {
  enum class State { name, value, quoted } state = State::name;
  Constants map;
  std::string name, value;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (state == State::quoted) {
      // Everything up to the closing quote, line breaks, ":" and ";" included.
      value += c;
      if (c == quote) state = State::value;
      continue;
    }
    if (c == '\r' || c == '\n' || c == '\t') continue;  // blanks are kept
    if (c == ':') {
      if (state == State::value)
        throw DocumentError("CVWML: Unexpected token ':' near " + excerpt(text, i, 100));
      state = State::value;
    } else if (c == ';') {
      if (!map.count(name)) map.emplace(name, parse_value(value, constants));  // the first wins
      name.clear();
      value.clear();
      state = State::name;
    } else if (c == '\'' || c == '"') {
      if (state == State::name)
        throw DocumentError(std::string("CVWML: Unexpected token '") + c + "' near " + excerpt(text, i, 100));
      value += c;
      quote = c;
      state = State::quoted;
    } else {
      (state == State::name ? name : value) += c;
    }
  }
  return map;  // a last pair without its ";" is dropped
}

}  // namespace wintk
