#pragma once
// Single-precision 3-vectors for the wave sources. Every operation rounds to float at each
// step, in the order written, so the swarm moves the same way on every machine.

#include <cmath>
#include <limits>

namespace marivelle::water {

struct Vec3 {
  float x = 0, y = 0, z = 0;
  friend bool operator==(const Vec3&, const Vec3&) = default;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(float s, Vec3 v) { return {s * v.x, s * v.y, s * v.z}; }
inline Vec3& operator+=(Vec3& a, Vec3 b) { return a = a + b; }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 d) {
  return {a.y * d.z - a.z * d.y, a.z * d.x - a.x * d.z, a.x * d.y - a.y * d.x};
}
inline float length(Vec3 v) { return std::sqrt(dot(v, v)); }

// v scaled to length 1; the zero vector for a vector too short to have a direction, and v
// itself when it is already of length 1 within one unit in the last place.
inline Vec3 normalize(Vec3 v) {
  const double exact = double{v.x} * v.x + double{v.y} * v.y + double{v.z} * v.z;
  const float s = static_cast<float>(exact);
  if (s <= std::numeric_limits<float>::min()) return {};
  if (std::fabs(s - 1.0f) <= 0x1p-23f) return v;
  const float root = std::sqrt(s);
  return {v.x / root, v.y / root, v.z / root};
}

}  // namespace marivelle::water
