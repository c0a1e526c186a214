#pragma once
// The two per-cell passes over the height field, as exchangeable kernels. Each instruction
// set has its own translation unit; every kernel gives exactly the result of the scalar
// reference, which is written straight from the formulas.

#include <cstdint>

#include "kernels/simd_path.h"

namespace marivelle::kernels {

// One propagation step over rows [firstRow, firstRow + rowCount) of a W-wide field:
// for every updated column x of those rows (pairs (k, k+1), k = 2, 4, ... while k < W - 2),
//   s = (h[i-1] + h[i+1]) + (h[i-W] + h[i+W]);  f = (s >> 1) - prior[i];
//   prior[i] = f - (f >> d)
// with wrap-around sums, arithmetic shifts, and d = 17 - attenuation taken as an
// unsigned count (32 or more fills with the sign bit).
using PropagateRowsFn = void (*)(std::int32_t* prior, const std::int32_t* heights, int width,
                                 int firstRow, int rowCount, int attenuation);

// The smoothing pass over rows [firstRow, firstRow + rowCount), columns 1 .. W - 2
// (nothing when W < 3):
//   out[i] = ((((corners) >> 1) + 2 h[i] + h[i-1] + h[i+1] + h[i-W] + h[i+W]) >> 3)
using SmoothRowsFn = void (*)(std::int32_t* smoothed, const std::int32_t* heights, int width,
                              int firstRow, int rowCount);

// Columns are looked at in chunks of this many, the first starting at column 0: the
// width of the engine's tiles, for which the span passes below say which chunks hold
// anything but zero.
inline constexpr int kChunkColumns = 64;

// The same passes over the columns [firstColumn, columnEnd) of the rows only, clipped to
// the columns the pass updates. With `nonZero`, nonZero[x / kChunkColumns] is set to 1 for
// every chunk in which a cell the call writes holds anything but zero; no entry is ever
// cleared, and entries of chunks with nothing but zeros written are left as they are.
using PropagateSpanFn = void (*)(std::int32_t* prior, const std::int32_t* heights, int width,
                                 int firstRow, int rowCount, int attenuation, int firstColumn,
                                 int columnEnd, std::uint8_t* nonZero);
using SmoothSpanFn = void (*)(std::int32_t* smoothed, const std::int32_t* heights, int width,
                              int firstRow, int rowCount, int firstColumn, int columnEnd,
                              std::uint8_t* nonZero);

// In every pass the target buffer and `heights` are separate allocations of W x H cells,
// and the rows read (one above and one below the given ones) lie inside the field.
struct WaterKernels {
  PropagateRowsFn propagateRows;
  SmoothRowsFn smoothRows;
  PropagateSpanFn propagateSpan;
  SmoothSpanFn smoothSpan;
};

// First column past the last updated pair of a row: 2 + 2 * ((W - 3) / 2).
constexpr int propagationColumnEnd(int width) {
  return width < 5 ? 2 : 2 + 2 * ((width - 3) / 2);
}

// The kernels of one path. Asking for a path the processor cannot run gives the scalar set.
const WaterKernels& waterKernels(SimdPath path);
const WaterKernels& activeWaterKernels();

}  // namespace marivelle::kernels
