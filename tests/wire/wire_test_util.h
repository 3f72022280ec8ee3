// Small helpers the wire tests share: bytes as int lists, readers over them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/base/buffer.h"

namespace wire_test {

using Bytes = std::vector<int>;

// The bytes written so far (up to the cursor), as ints so that gtest prints
// them as numbers.
inline Bytes written(const eng::Buffer& b) {
  return Bytes(b.data(), b.data() + b.tell());
}

inline std::vector<uint8_t> raw(const Bytes& b) { return std::vector<uint8_t>(b.begin(), b.end()); }

inline Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace wire_test

namespace wire_test {

// prefix + n, built by appending (g++ 12 warns falsely on "x" + to_string).
inline std::string numbered(const char* prefix, unsigned long n) {
  std::string s(prefix);
  s.append(std::to_string(n));
  return s;
}

}  // namespace wire_test
