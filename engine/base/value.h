// Value: the one cell type of the engine. Every grid cell, ini value, map
// value, P2P argument and network record field holds either a number
// (double) or a text (UTF-8). A number and a text never compare equal, so
// 0 and "" stay apart, as "" and "0" do.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace eng {

class Value {
 public:
  Value() : v_(0.0) {}
  Value(double n) : v_(n) {}
  Value(int n) : v_(static_cast<double>(n)) {}
  Value(long n) : v_(static_cast<double>(n)) {}
  Value(long long n) : v_(static_cast<double>(n)) {}
  Value(unsigned n) : v_(static_cast<double>(n)) {}
  Value(unsigned long n) : v_(static_cast<double>(n)) {}
  Value(unsigned long long n) : v_(static_cast<double>(n)) {}
  Value(bool b) : v_(b ? 1.0 : 0.0) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}

  bool is_number() const { return std::holds_alternative<double>(v_); }
  bool is_text() const { return !is_number(); }

  // The number held; a text reads as 0 (use to_number to parse one).
  double num() const { return is_number() ? std::get<double>(v_) : 0.0; }
  // The text held; a number reads as "" (use str() for its text form).
  const std::string& text() const;
  // A number in the engine's text form, a text as itself.
  std::string str() const;
  // A number as itself, a text parsed (0 when it holds no number).
  double to_number() const;

  bool operator==(const Value& o) const { return v_ == o.v_; }
  // Sorting order used by grids: numbers before texts, numbers by value,
  // texts by their bytes.
  bool operator<(const Value& o) const;

 private:
  std::variant<double, std::string> v_;
};

// The engine's number-to-text rule: whole numbers without decimals, any
// other number rounded to two decimals with trailing zeros dropped
// (3 -> "3", 2.5 -> "2.5", 1/3 -> "0.33"); -0 prints as "0".
std::string number_to_text(double n);

// Text to number: the whole text (surrounding blanks allowed) must be a
// decimal number; anything else gives nullopt.
std::optional<double> parse_number(std::string_view text);

// The shortest text that reads back as exactly the same double; used where
// a number is stored rather than shown (ini files).
std::string number_to_exact_text(double n);

}  // namespace eng
