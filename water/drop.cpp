#include "water/drop.h"

#include <cmath>
#include <vector>

namespace marivelle::water {
namespace {

std::int32_t peakOf(int intensity) {
  return static_cast<std::int32_t>(2u << (static_cast<std::uint32_t>(intensity) & 31u));
}

float falloffOf(int radius) {
  const double r = radius;
  return static_cast<float>(std::log(0.05 / r) / (-2.0 * r * r));
}

// Every source of every frame stamps a drop, up to 512 of them, each (2r + 1)^2 cells; the
// weights depend only on the radius and the intensity, so they are computed once per pair
// and reused. The cached numbers are the very doubles the formula gives.
struct DropProfile {
  int radius = 0;
  int intensity = 0;
  std::vector<double> weights;  // row-major over the (2r + 1)^2 square

  void prepare(int r, int amp) {
    if (r == radius && amp == intensity && !weights.empty()) return;
    radius = r;
    intensity = amp;
    const int side = 2 * r + 1;
    weights.resize(static_cast<std::size_t>(side) * side);
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx)
        weights[static_cast<std::size_t>(dy + r) * side + (dx + r)] = dropWeight(dx, dy, r, amp);
  }
};

std::int32_t addTruncated(std::int32_t cell, double amount) {
  // The sum is at most 2^32 away from zero, so it fits in 64 bits exactly; a result beyond
  // the 32-bit range wraps like every other height arithmetic.
  const double sum = std::trunc(static_cast<double>(cell) + amount);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(sum)));
}

}  // namespace

double dropWeight(int dx, int dy, int radius, int intensity) {
  const double k = falloffOf(radius);
  const double distanceSquared = dx * dx + dy * dy;
  return static_cast<double>(peakOf(intensity)) * std::exp(-distanceSquared * k);
}

bool stampDrop(std::span<std::int32_t> buffer, int x, int y, int radius, int width, int intensity) {
  if (radius < 1 || width < 1) return false;
  const std::int64_t height = static_cast<std::int64_t>(buffer.size()) / width;
  if (x - radius < 0 || y - radius < 0 || std::int64_t{x} + radius >= width ||
      std::int64_t{y} + radius >= height)
    return false;

  thread_local DropProfile profile;
  profile.prepare(radius, intensity);
  const int side = 2 * radius + 1;
  const double* weight = profile.weights.data();
  for (int dy = -radius; dy <= radius; ++dy) {
    std::int32_t* row = buffer.data() + static_cast<std::size_t>(y + dy) * width + (x - radius);
    for (int c = 0; c < side; ++c) row[c] = addTruncated(row[c], *weight++);
  }
  return true;
}

}  // namespace marivelle::water
