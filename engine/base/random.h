// The random generator of one runtime. Seedable, so a test or a replay gets
// the same numbers; randomize() takes a fresh seed from the platform.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace eng {

class Random {
 public:
  explicit Random(uint64_t seed = 1) : gen_(seed), seed_(seed) {}

  void seed(uint64_t s) { gen_.seed(s); seed_ = s; }
  uint64_t current_seed() const { return seed_; }

  // Uniform real in [0, n).
  double real(double n);
  // Uniform real in [a, b).
  double real_range(double a, double b);
  // Uniform whole number in [0, n] (both ends included); n < 0 gives [n, 0].
  int64_t integer(int64_t n);
  // Uniform whole number in [a, b] (both ends included, in either order).
  int64_t integer_range(int64_t a, int64_t b);
  // One of the choices, each as likely; the choices must not be empty.
  template <class T>
  const T& choose(const std::vector<T>& choices) {
    return choices[static_cast<size_t>(integer(static_cast<int64_t>(choices.size()) - 1))];
  }
  uint64_t bits() { return gen_(); }

 private:
  std::mt19937_64 gen_;
  uint64_t seed_;
};

}  // namespace eng
