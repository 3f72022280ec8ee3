/*
 * Reads, orders and converts cells that hold a number or a text. str goes through number_to_text,
 * which rounds for display, and to_number through parse_number, so a number turned to text and
 * back can lose digits; number_to_exact_text keeps them.
 */
#include "engine/base/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace eng {

const std::string& Value::text() const {
  static const std::string empty_text;  // immutable, shared safely
  return is_text() ? std::get<std::string>(v_) : empty_text;
}

std::string Value::str() const {
  return is_number() ? number_to_text(std::get<double>(v_)) : std::get<std::string>(v_);
}

double Value::to_number() const {
  if (is_number()) return std::get<double>(v_);
  return parse_number(std::get<std::string>(v_)).value_or(0.0);
}

bool Value::operator<(const Value& o) const {
  // The kind decides first, so the number 5 sorts before the text "1".
  if (is_number() != o.is_number()) return is_number();
  if (is_number()) return num() < o.num();
  return std::get<std::string>(v_) < std::get<std::string>(o.v_);
}

std::string number_to_text(double n) {
  if (std::isnan(n)) return "NaN";
  if (std::isinf(n)) return n > 0 ? "inf" : "-inf";
  double r = std::round(n * 100.0) / 100.0;
  if (std::fabs(n) >= 1e15) r = std::round(n);  // beyond two decimals' reach
  // Room for the largest double, which prints as 309 digits.
  char buf[400];
  if (r == std::floor(r)) {
    // -0.004 rounds to -0 and would otherwise print as "-0".
    if (r == 0) r = 0;  // drop the sign of -0 and of tiny negatives
    std::snprintf(buf, sizeof buf, "%.0f", r);
    return buf;
  }
  std::snprintf(buf, sizeof buf, "%.2f", r);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  return s;
}

std::optional<double> parse_number(std::string_view text) {
  auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  // from_chars does not accept a leading plus sign.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double out = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // Parsing stops at the first character that doesn't fit, so "12abc" is refused by the end check.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

std::string number_to_exact_text(double n) {
  if (std::isnan(n)) return "NaN";
  if (std::isinf(n)) return n > 0 ? "inf" : "-inf";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  (void)ec;
  return std::string(buf, end);
}

}  // namespace eng
