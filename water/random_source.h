#pragma once
// The one random source of the water engine: a 15-bit linear congruential generator whose
// sequence is part of the program's behaviour (the same seed gives the same water), so it is
// spelled out here rather than taken from the standard library.

#include <cstdint>

namespace marivelle::water {

class RandomSource {
 public:
  explicit RandomSource(std::uint32_t seed = 1) : state_(seed) {}
  void seed(std::uint32_t seed) { state_ = seed; }
  std::uint32_t state() const { return state_; }

  // 0 .. 32767.
  int next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFF);
  }

 private:
  std::uint32_t state_;
};

// The single-precision number nearest to 1 / 32767, just below it: n * K stays below 1
// for every 15-bit n.
inline constexpr float kRandomScale = 0x1p-15f + 0x1p-30f;
static_assert(32767.0 * static_cast<double>(kRandomScale) < 1.0);

// a + (b - a) * n * K in double precision, unrounded; truncating it for integers a < b
// gives a value from a to b - 1.
inline double randomRange(RandomSource& random, double a, double b) {
  const int n = random.next();
  return a + (b - a) * n * static_cast<double>(kRandomScale);
}

}  // namespace marivelle::water
