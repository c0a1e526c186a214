// The overlay conversion with SSE2, eight pixels per step. Two multiply-adds per output
// byte do the work: one pixel's blue and red in the two 16-bit halves of a 32-bit lane
// against a pair of coefficients, its green (and the unused byte, against 0) against
// another. Each pixel gives its luma and its chroma (U for the even pixels, V for the odd
// ones) as two 32-bit sums, which fit in 16 bits and go into the two halves of one lane in
// the format's order; one shift of the 16-bit lanes and one pack make the bytes. Every sum
// stays far inside 16 bits, so no saturation the reference does could ever differ.

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace marivelle::kernels {
namespace {

// The image was written past the cache and is read once: it is fetched ahead into the
// nearest cache only, so that reading it does not push the height field and the pictures,
// which the next frame needs, out of the larger ones. By address: the line ahead may lie
// past the end of the buffer.
inline void prefetchAhead(const std::uint8_t* p) {
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(p) + 1024),
               _MM_HINT_NTA);
}

struct Coefficients {
  __m128i lumaBlueRed, lumaGreen, chromaBlueRed, chromaGreen, chromaOffset, blueRedMask;
};

Coefficients coefficients() {
  return {_mm_setr_epi16(14, 38, 14, 38, 14, 38, 14, 38),
          _mm_setr_epi16(75, 0, 75, 0, 75, 0, 75, 0),
          // U for the even pixels, V for the odd ones.
          _mm_setr_epi16(56, -19, -9, 55, 56, -19, -9, 55),
          _mm_setr_epi16(-37, 0, -46, 0, -37, 0, -46, 0), _mm_set1_epi32(16384),
          _mm_set1_epi32(0x00FF00FF)};
}

// Four pixels into eight 16-bit lanes: each pixel's two bytes, not yet packed.
template <bool uyvy>
inline __m128i convertFour(__m128i pixels, const Coefficients& k) {
  const __m128i blueRed = _mm_and_si128(pixels, k.blueRedMask);
  const __m128i green = _mm_srli_epi16(pixels, 8);
  const __m128i luma =
      _mm_add_epi32(_mm_madd_epi16(blueRed, k.lumaBlueRed), _mm_madd_epi16(green, k.lumaGreen));
  const __m128i chroma = _mm_add_epi32(
      _mm_add_epi32(_mm_madd_epi16(blueRed, k.chromaBlueRed), _mm_madd_epi16(green, k.chromaGreen)),
      k.chromaOffset);
  const __m128i lanes = uyvy ? _mm_or_si128(chroma, _mm_slli_epi32(luma, 16))
                             : _mm_or_si128(luma, _mm_slli_epi32(chroma, 16));
  return _mm_srli_epi16(lanes, 7);
}

template <bool uyvy, bool stream>
void yuvRows(const std::uint8_t* src, int srcPitch, std::uint8_t* dst, int dstPitch,
             int vectorWidth, int height) {
  const Coefficients k = coefficients();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* s = src + static_cast<std::ptrdiff_t>(y) * srcPitch;
    std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;
    for (int x = 0; x < vectorWidth; x += 8) {
      if ((x & 15) == 0) prefetchAhead(s + 4 * x);
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x + 16));
      const __m128i out = _mm_packus_epi16(convertFour<uyvy>(a, k), convertFour<uyvy>(b, k));
      if constexpr (stream) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + 2 * x), out);
      } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * x), out);
      }
    }
  }
  if constexpr (stream) _mm_sfence();
}

bool aligned16(const void* p, int pitch) {
  return ((reinterpret_cast<std::uintptr_t>(p) | static_cast<std::uintptr_t>(pitch)) & 15) == 0;
}

}  // namespace

// Columns [0, vectorWidth) of every row, vectorWidth a multiple of 8. The overlay is read
// by the display, not by us: where its rows allow, it is written past the cache.
void yuvRowsSse2(const std::uint8_t* src, int srcPitch, std::uint8_t* dst, int dstPitch,
                 int vectorWidth, int height, bool uyvy) {
  const bool stream = aligned16(dst, dstPitch);
  if (uyvy) {
    stream ? yuvRows<true, true>(src, srcPitch, dst, dstPitch, vectorWidth, height)
           : yuvRows<true, false>(src, srcPitch, dst, dstPitch, vectorWidth, height);
  } else {
    stream ? yuvRows<false, true>(src, srcPitch, dst, dstPitch, vectorWidth, height)
           : yuvRows<false, false>(src, srcPitch, dst, dstPitch, vectorWidth, height);
  }
}

void copyRowsSse2(const std::uint8_t* src, int srcPitch, std::uint8_t* dst, int dstPitch,
                  int rowBytes, int height) {
  const bool stream = aligned16(dst, dstPitch);
  const int vectorBytes = rowBytes & ~63;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* s = src + static_cast<std::ptrdiff_t>(y) * srcPitch;
    std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;
    for (int x = 0; x < vectorBytes; x += 64) {
      prefetchAhead(s + x);
      const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
      const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x + 16));
      const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x + 32));
      const __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x + 48));
      __m128i* out = reinterpret_cast<__m128i*>(d + x);
      if (stream) {
        _mm_stream_si128(out, v0);
        _mm_stream_si128(out + 1, v1);
        _mm_stream_si128(out + 2, v2);
        _mm_stream_si128(out + 3, v3);
      } else {
        _mm_storeu_si128(out, v0);
        _mm_storeu_si128(out + 1, v1);
        _mm_storeu_si128(out + 2, v2);
        _mm_storeu_si128(out + 3, v3);
      }
    }
    if (rowBytes > vectorBytes)
      std::memcpy(d + vectorBytes, s + vectorBytes,
                  static_cast<std::size_t>(rowBytes - vectorBytes));
  }
  if (stream) _mm_sfence();
}

}  // namespace marivelle::kernels
