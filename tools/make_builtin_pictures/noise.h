#pragma once
// Deterministic noise for painting: integer hashes, smooth value noise and a caustic
// network. Every function depends only on its arguments and the seed.

#include <cstdint>

namespace marivelle::tools {

// A well-mixed 32-bit hash of two coordinates and a seed.
std::uint32_t hash(std::int32_t x, std::int32_t y, std::uint32_t seed);
// The hash as a float in [0, 1).
float hashUnit(std::int32_t x, std::int32_t y, std::uint32_t seed);

// Smooth value noise in [0, 1], with lattice points one unit apart.
float valueNoise(float x, float y, std::uint32_t seed);
// Several octaves of valueNoise, each at twice the frequency and half the amplitude of the
// one before; in [0, 1].
float fractalNoise(float x, float y, std::uint32_t seed, int octaves);

// The bright network that sunlight makes on the floor through a wavy surface: near 1 on
// thin curved lines, near 0 inside the cells between them. cellSize is in pixels.
float caustics(float x, float y, float cellSize, std::uint32_t seed);

inline float smoothstep(float edge0, float edge1, float x) {
  float t = (x - edge0) / (edge1 - edge0);
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return t * t * (3 - 2 * t);
}

// A sequence of random numbers from one seed, for placing things.
class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed) {}
  std::uint32_t next() {
    state_ = state_ * 1664525u + 1013904223u;
    return hash(static_cast<std::int32_t>(state_), 0x2F6B, 0x9E3779B9u);
  }
  float unit() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }
  float range(float lo, float hi) { return lo + (hi - lo) * unit(); }

 private:
  std::uint32_t state_;
};

}  // namespace marivelle::tools
