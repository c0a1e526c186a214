// The resampler's passes written straight from their formulas.
#include "kernels/resample_kernels.h"

namespace marivelle::kernels {
namespace {

// 14 - 7 = 7: the vertical pass drops half of the weights' 14 bits and keeps 7 as fraction, so a
// byte of 255 under full weight leaves as 32640.
constexpr int kVerticalShift = kResampleWeightBits - kResampleLineFractionBits;
// 14 + 7 = 21 takes off this pass's weight bits and the line's fraction together. The largest sum,
// 32640 * 16384 = 255 * 2^21, still fits a signed 32-bit integer.
constexpr int kHorizontalShift = kResampleWeightBits + kResampleLineFractionBits;

}  // namespace

void resampleVerticalScalar(const std::uint8_t* const* tapRows, const std::int16_t* weights, int taps,
                            std::size_t values, std::int16_t* line) {
  for (std::size_t j = 0; j < values; ++j) {
    std::int32_t sum = 0;
    for (int k = 0; k < taps; ++k) sum += weights[k] * tapRows[k][j];
    line[j] = static_cast<std::int16_t>((sum + (1 << (kVerticalShift - 1))) >> kVerticalShift);
  }
}

void resampleHorizontalScalar(const std::int16_t* line, const int* first, const int* count,
                              const std::size_t* offset, const std::int16_t* weights, int width,
                              std::uint8_t* out) {
  constexpr std::int32_t half = 1 << (kHorizontalShift - 1);
  for (int x = 0; x < width; ++x, out += 4) {
    const std::int16_t* w = weights + offset[x];
    const std::int16_t* in = line + static_cast<std::size_t>(first[x]) * 4;
    std::int32_t b = 0, g = 0, r = 0;
    for (int k = 0; k < count[x]; ++k, in += 4) {
      b += w[k] * in[0];
      g += w[k] * in[1];
      r += w[k] * in[2];
    }
    // The cast narrows without clamping: nonnegative weights summing to 2^14 over line values of
    // at most 32640 keep the result within 0 to 255.
    out[0] = static_cast<std::uint8_t>((b + half) >> kHorizontalShift);
    out[1] = static_cast<std::uint8_t>((g + half) >> kHorizontalShift);
    out[2] = static_cast<std::uint8_t>((r + half) >> kHorizontalShift);
    out[3] = 0xFF;
  }
}

}  // namespace marivelle::kernels
