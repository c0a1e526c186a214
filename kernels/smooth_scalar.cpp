// The reference smoothing: the 3 x 3 formula as it stands, one cell at a time. Every
// other path is tested against this file bit for bit.

#include <cstddef>
#include <cstdint>

#include "kernels/water_kernels.h"

namespace marivelle::kernels {

namespace {

constexpr std::uint32_t u(std::int32_t v) {
  return static_cast<std::uint32_t>(v);
}
constexpr std::int32_t s(std::uint32_t v) {
  return static_cast<std::int32_t>(v);
}

}  // namespace

void smoothRowsScalar(std::int32_t* smoothed, const std::int32_t* heights, int width, int firstRow,
                      int rowCount) {
  if (width < 3 || rowCount <= 0) return;
  const std::ptrdiff_t w = width;
  for (std::ptrdiff_t y = firstRow; y < static_cast<std::ptrdiff_t>(firstRow) + rowCount; ++y) {
    for (std::ptrdiff_t x = 1; x < w - 1; ++x) {
      const std::int32_t* h = heights + y * w + x;
      // The corners are halved on their own, before the rest is added: that rounding
      // is part of the result.
      const std::uint32_t corners = u(h[-w - 1]) + u(h[-w + 1]) + u(h[w - 1]) + u(h[w + 1]);
      const std::uint32_t total =
          u(s(corners) >> 1) + 2u * u(h[0]) + u(h[-1]) + u(h[1]) + u(h[-w]) + u(h[w]);
      smoothed[y * w + x] = s(total) >> 3;
    }
  }
}

void smoothSpanScalar(std::int32_t* smoothed, const std::int32_t* heights, int width, int firstRow,
                      int rowCount, int firstColumn, int columnEnd, std::uint8_t* nonZero) {
  if (width < 3 || rowCount <= 0) return;
  const std::ptrdiff_t w = width;
  const std::ptrdiff_t begin = firstColumn > 1 ? firstColumn : 1;
  const std::ptrdiff_t end = columnEnd < w - 1 ? columnEnd : w - 1;
  for (std::ptrdiff_t y = firstRow; y < static_cast<std::ptrdiff_t>(firstRow) + rowCount; ++y) {
    for (std::ptrdiff_t x = begin; x < end; ++x) {
      const std::int32_t* h = heights + y * w + x;
      const std::uint32_t corners = u(h[-w - 1]) + u(h[-w + 1]) + u(h[w - 1]) + u(h[w + 1]);
      const std::uint32_t total =
          u(s(corners) >> 1) + 2u * u(h[0]) + u(h[-1]) + u(h[1]) + u(h[-w]) + u(h[w]);
      smoothed[y * w + x] = s(total) >> 3;
      if (nonZero && smoothed[y * w + x] != 0) nonZero[x / kChunkColumns] = 1;
    }
  }
}

}  // namespace marivelle::kernels
