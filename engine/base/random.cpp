/*
 * Turns the seeded generator's output into ranged numbers; each draw here ends in real or
 * integer_range and advances gen_, so call order shapes a replay.
 */
#include "engine/base/random.h"

#include <utility>

namespace eng {

double Random::real(double n) {
  return std::uniform_real_distribution<double>(0.0, 1.0)(gen_) * n;
}

double Random::real_range(double a, double b) { return a + real(b - a); }

int64_t Random::integer(int64_t n) { return n >= 0 ? integer_range(0, n) : integer_range(n, 0); }

int64_t Random::integer_range(int64_t a, int64_t b) {
  if (a > b) std::swap(a, b);
  return std::uniform_int_distribution<int64_t>(a, b)(gen_);
}

}  // namespace eng
