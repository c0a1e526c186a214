/*
 * Builds noise in layers and keeps no state between calls. Lattice coordinates and a seed are
 * hashed to a number, the numbers at four lattice corners are blended into a smooth value, and
 * octaves of that value are summed. The caustic network bends the plane with such sums, then
 * places one hashed point in each grid cell.
 */
#include "noise.h"

#include <cmath>

namespace marivelle::tools {
namespace {

// The cast truncates towards zero, so -0.5 becomes 0 and needs the step down to -1; otherwise the
// cells on both sides of zero would merge.
int floorToInt(float v) {
  const int i = static_cast<int>(v);
  return v < static_cast<float>(i) ? i - 1 : i;
}

// The slope is zero at 0 and at 1, so neighbouring cells meet without a visible crease.
float fade(float t) {
  return t * t * t * (t * (t * 6 - 15) + 10);
}

}  // namespace

std::uint32_t hash(std::int32_t x, std::int32_t y, std::uint32_t seed) {
  std::uint32_t h = seed ^ (static_cast<std::uint32_t>(x) * 0x8DA6B343u) ^
                    (static_cast<std::uint32_t>(y) * 0xD8163841u);
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

float hashUnit(std::int32_t x, std::int32_t y, std::uint32_t seed) {
  // A float holds 24 bits exactly, so the largest result is 16777215/16777216 and cannot round up
  // to 1.
  return static_cast<float>(hash(x, y, seed) >> 8) * (1.0f / 16777216.0f);
}

float valueNoise(float x, float y, std::uint32_t seed) {
  const int ix = floorToInt(x);
  const int iy = floorToInt(y);
  const float fx = fade(x - static_cast<float>(ix));
  const float fy = fade(y - static_cast<float>(iy));
  const float a = hashUnit(ix, iy, seed);
  const float b = hashUnit(ix + 1, iy, seed);
  const float c = hashUnit(ix, iy + 1, seed);
  const float d = hashUnit(ix + 1, iy + 1, seed);
  const float top = a + (b - a) * fx;
  const float bottom = c + (d - c) * fx;
  return top + (bottom - top) * fy;
}

float fractalNoise(float x, float y, std::uint32_t seed, int octaves) {
  float sum = 0, amplitude = 1, total = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += amplitude * valueNoise(x, y, seed + 977u * static_cast<std::uint32_t>(i));
    total += amplitude;
    x = x * 2.0f + 17.31f;
    y = y * 2.0f - 9.17f;
    amplitude *= 0.5f;
  }
  // Dividing by the summed weights, 1.75 for three octaves, keeps the result in range; octaves
  // must be at least 1.
  return sum / total;
}

float caustics(float x, float y, float cellSize, std::uint32_t seed) {
  // Warp the plane so the cell borders of a jittered grid bend like light on a pool floor.
  const float warp = 0.7f;
  float px = x / cellSize;
  float py = y / cellSize;
  px += warp * (fractalNoise(px * 0.9f, py * 0.9f, seed + 11u, 3) - 0.5f) * 2.0f;
  py += warp * (fractalNoise(px * 0.9f + 5.2f, py * 0.9f + 1.3f, seed + 23u, 3) - 0.5f) * 2.0f;

  const int cx = floorToInt(px);
  const int cy = floorToInt(py);
  float nearest = 1e9f, second = 1e9f;
  for (int j = -1; j <= 1; ++j) {
    for (int i = -1; i <= 1; ++i) {
      const float fx = static_cast<float>(cx + i) + hashUnit(cx + i, cy + j, seed);
      const float fy = static_cast<float>(cy + j) + hashUnit(cx + i, cy + j, seed + 101u);
      const float dx = px - fx, dy = py - fy;
      const float d = std::sqrt(dx * dx + dy * dy);
      if (d < nearest) {
        second = nearest;
        nearest = d;
      } else if (d < second) {
        second = d;
      }
    }
  }
  // The difference of the two nearest distances is 0 on a border and grows into a cell: a
  // bright core on the border with a soft glow around it, as focused light has.
  const float d = second - nearest;
  const float core = 1.0f - smoothstep(0.0f, 0.09f, d);
  const float glow = 1.0f - smoothstep(0.0f, 0.38f, d);
  // On a border d is 0 and this gives 1; at 0.09 the core is gone and the glow leaves about 0.28;
  // from 0.38 on it is 0.
  const float line = 0.55f * core * core + 0.45f * glow * glow * glow;
  return line;
}

}  // namespace marivelle::tools
