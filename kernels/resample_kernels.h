#pragma once
// The two passes of the picture resampler's separable triangle filter, as exchangeable
// kernels. Taps are summed in pairs: a pair of 16-bit values times a pair of 16-bit weights
// is one 32-bit sum (pmaddwd on SSE2); an odd last tap pairs with itself at weight 0.
// Integer sums in any grouping are the same, so every path gives the reference's bytes.

#include <cstddef>
#include <cstdint>

#include "kernels/simd_path.h"

namespace marivelle::kernels {

// Weights are whole numbers summing to 2^kResampleWeightBits per target pixel.
inline constexpr int kResampleWeightBits = 14;
// The vertical pass leaves values with 7 fractional bits, at most 255 * 2^7 = 32640: with
// the weights (at most 2^14) they fit signed 16 bits.
inline constexpr int kResampleLineFractionBits = 7;

// One line of `values` weighted sums of the `taps` source rows, each rounded half up to
// kResampleLineFractionBits: line[j] = (sum_k weights[k] * tapRows[k][j] + half) >> 7.
using VerticalPassFn = void (*)(const std::uint8_t* const* tapRows, const std::int16_t* weights,
                                int taps, std::size_t values, std::int16_t* line);

// One target row of `width` pixels from the line (four values per source pixel): pixel x
// sums count[x] source pixels from first[x] with the weights at weights + offset[x],
// rounded half up to bytes for blue, green and red; the fourth byte is 0xFF.
using HorizontalPassFn = void (*)(const std::int16_t* line, const int* first, const int* count,
                                  const std::size_t* offset, const std::int16_t* weights,
                                  int width, std::uint8_t* out);

struct ResampleKernels {
  VerticalPassFn verticalPass;
  HorizontalPassFn horizontalPass;
};

const ResampleKernels& resampleKernels(SimdPath path);
const ResampleKernels& activeResampleKernels();

}  // namespace marivelle::kernels
