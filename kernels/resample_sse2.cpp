// The resampler's passes with SSE2: pairs of taps in one pmaddwd, sixteen values of a line
// or the three channels of a pixel at once.
#include <emmintrin.h>

#include <cstring>

#include "kernels/resample_kernels.h"

namespace marivelle::kernels {
namespace {

constexpr int kVerticalShift = kResampleWeightBits - kResampleLineFractionBits;
constexpr int kHorizontalShift = kResampleWeightBits + kResampleLineFractionBits;

// Two weights as the 16-bit pair a pmaddwd multiplies with.
inline __m128i weightPair(std::int16_t a, std::int16_t b) {
  // The first weight goes in the low half, where pmaddwd meets the first tap: 3 and 5 give
  // 0x00050003. Casting through 16 unsigned bits keeps a negative first weight's sign bits out of
  // the second.
  const std::uint32_t pair = static_cast<std::uint16_t>(a) | static_cast<std::uint32_t>(static_cast<std::uint16_t>(b)) << 16;
  return _mm_set1_epi32(static_cast<int>(pair));
}

}  // namespace

void resampleVerticalSse2(const std::uint8_t* const* tapRows, const std::int16_t* weights, int taps,
                          std::size_t values, std::int16_t* line) {
  std::size_t j = 0;
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi32(1 << (kVerticalShift - 1));
  // Whole blocks of sixteen only, so no load passes the `values` bytes of a row: 20 values make
  // one block and leave 16 to 19 to the scalar loop.
  for (; j + 16 <= values; j += 16) {
    __m128i s0 = zero, s1 = zero, s2 = zero, s3 = zero;
    for (int k = 0; k < taps; k += 2) {
      const bool pair = k + 1 < taps;
      const auto* a = reinterpret_cast<const __m128i*>(tapRows[k] + j);
      // With an odd tap count, index k + 1 is past the last tap, so neither its row nor its weight
      // may be read.
      const auto* b = pair ? reinterpret_cast<const __m128i*>(tapRows[k + 1] + j) : a;
      const __m128i w = weightPair(weights[k], pair ? weights[k + 1] : 0);
      const __m128i va = _mm_loadu_si128(a), vb = _mm_loadu_si128(b);
      // Interleaving puts the two rows' bytes for one value side by side, so after widening each
      // 32-bit lane sums both taps of that value. s0 to s3 take four consecutive values each, and
      // the packs below keep that order.
      const __m128i lo = _mm_unpacklo_epi8(va, vb), hi = _mm_unpackhi_epi8(va, vb);
      s0 = _mm_add_epi32(s0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), w));
      s1 = _mm_add_epi32(s1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), w));
      s2 = _mm_add_epi32(s2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), w));
      s3 = _mm_add_epi32(s3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), w));
    }
    const auto round = [&](__m128i v) { return _mm_srai_epi32(_mm_add_epi32(v, half), kVerticalShift); };
    auto* out = reinterpret_cast<__m128i*>(line + j);
    // The pack saturates where the scalar cast would wrap; both agree because rounded values stay
    // at or below 32640.
    _mm_storeu_si128(out, _mm_packs_epi32(round(s0), round(s1)));
    _mm_storeu_si128(out + 1, _mm_packs_epi32(round(s2), round(s3)));
  }
  for (; j < values; ++j) {
    std::int32_t sum = 0;
    for (int k = 0; k < taps; ++k) sum += weights[k] * tapRows[k][j];
    line[j] = static_cast<std::int16_t>((sum + (1 << (kVerticalShift - 1))) >> kVerticalShift);
  }
}

void resampleHorizontalSse2(const std::int16_t* line, const int* first, const int* count,
                            const std::size_t* offset, const std::int16_t* weights, int width,
                            std::uint8_t* out) {
  const __m128i half = _mm_set1_epi32(1 << (kHorizontalShift - 1));
  for (int x = 0; x < width; ++x, out += 4) {
    const std::int16_t* w = weights + offset[x];
    const std::int16_t* in = line + static_cast<std::size_t>(first[x]) * 4;
    const int taps = count[x];
    __m128i sum = _mm_setzero_si128();
    for (int k = 0; k < taps; k += 2, in += 8) {
      const bool pair = k + 1 < taps;
      // Eight bytes are one source pixel, so once interleaved each lane sums one channel over two
      // neighbouring pixels.
      const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in));
      const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pair ? in + 4 : in));
      sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), weightPair(w[k], pair ? w[k + 1] : 0)));
    }
    sum = _mm_srai_epi32(_mm_add_epi32(sum, half), kHorizontalShift);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(sum, sum), sum);
    // The fourth lane was summed along with the colours; the OR replaces whatever it holds with
    // 0xFF.
    const std::uint32_t pixel = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes)) | 0xFF000000u;
    std::memcpy(out, &pixel, 4);  // x86 is little-endian: B, G, R, 0xFF in memory
  }
}

}  // namespace marivelle::kernels
