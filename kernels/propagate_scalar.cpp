// The reference propagation: the formula as it stands, one cell at a time. Every other
// path is tested against this file bit for bit, so it stays free of cleverness.

#include <cstddef>
#include <cstdint>

#include "kernels/water_kernels.h"

namespace marivelle::kernels {

namespace {

// Heights wrap on overflow; doing the sums on unsigned values keeps that defined.
constexpr std::uint32_t u(std::int32_t v) {
  return static_cast<std::uint32_t>(v);
}
constexpr std::int32_t s(std::uint32_t v) {
  return static_cast<std::int32_t>(v);
}

// f >> d for the unsigned count d: a count of 32 or more leaves only the sign.
constexpr std::int32_t dampingShift(std::int32_t f, std::uint32_t d) {
  return d >= 32 ? f >> 31 : f >> d;
}

inline void propagateCell(std::int32_t* prior, const std::int32_t* heights, std::ptrdiff_t i,
                          std::ptrdiff_t w, std::uint32_t d) {
  const std::uint32_t sum =
      (u(heights[i - 1]) + u(heights[i + 1])) + (u(heights[i - w]) + u(heights[i + w]));
  const std::int32_t f = s(u(s(sum) >> 1) - u(prior[i]));
  prior[i] = s(u(f) - u(dampingShift(f, d)));
}

}  // namespace

void propagateRowsScalar(std::int32_t* prior, const std::int32_t* heights, int width, int firstRow,
                         int rowCount, int attenuation) {
  if (width < 5 || rowCount <= 0) return;
  const std::uint32_t d = 17u - static_cast<std::uint32_t>(attenuation);
  const std::ptrdiff_t w = width;
  for (std::ptrdiff_t y = firstRow; y < static_cast<std::ptrdiff_t>(firstRow) + rowCount; ++y) {
    const std::ptrdiff_t row = y * w;
    // The cells go in pairs; the pairing is what fixes the last updated column.
    for (std::ptrdiff_t k = 2; k < w - 2; k += 2) {
      propagateCell(prior, heights, row + k, w, d);
      propagateCell(prior, heights, row + k + 1, w, d);
    }
  }
}

void propagateSpanScalar(std::int32_t* prior, const std::int32_t* heights, int width, int firstRow,
                         int rowCount, int attenuation, int firstColumn, int columnEnd,
                         std::uint8_t* nonZero) {
  if (width < 5 || rowCount <= 0) return;
  const std::uint32_t d = 17u - static_cast<std::uint32_t>(attenuation);
  const std::ptrdiff_t w = width;
  // Every cell's result depends on nothing but its neighbours, so a span of the pairs is
  // the pairs' cells that lie in it.
  const std::ptrdiff_t begin = firstColumn > 2 ? firstColumn : 2;
  const std::ptrdiff_t end =
      columnEnd < propagationColumnEnd(width) ? columnEnd : propagationColumnEnd(width);
  for (std::ptrdiff_t y = firstRow; y < static_cast<std::ptrdiff_t>(firstRow) + rowCount; ++y) {
    const std::ptrdiff_t row = y * w;
    for (std::ptrdiff_t x = begin; x < end; ++x) {
      propagateCell(prior, heights, row + x, w, d);
      if (nonZero && prior[row + x] != 0) nonZero[x / kChunkColumns] = 1;
    }
  }
}

}  // namespace marivelle::kernels
