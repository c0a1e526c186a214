// The overlay conversion with AVX2, sixteen pixels per step: the SSE2 kernel's multiply-adds
// on twice the lanes. The pack works within each 128-bit half, so one permutation of the
// 64-bit quarters puts the two halves' bytes back in pixel order. Only the functions marked
// for AVX2 are built for it (through the target attribute, not a compiler flag), so nothing
// shared with other files can end up needing AVX2 on a processor without it.

#include <immintrin.h>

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
  __m256i lumaBlueRed, lumaGreen, chromaBlueRed, chromaGreen, chromaOffset, blueRedMask;
};

__attribute__((target("avx2"))) inline Coefficients coefficients() {
  return {_mm256_setr_epi16(14, 38, 14, 38, 14, 38, 14, 38, 14, 38, 14, 38, 14, 38, 14, 38),
          _mm256_setr_epi16(75, 0, 75, 0, 75, 0, 75, 0, 75, 0, 75, 0, 75, 0, 75, 0),
          // U for the even pixels, V for the odd ones.
          _mm256_setr_epi16(56, -19, -9, 55, 56, -19, -9, 55, 56, -19, -9, 55, 56, -19, -9, 55),
          _mm256_setr_epi16(-37, 0, -46, 0, -37, 0, -46, 0, -37, 0, -46, 0, -37, 0, -46, 0),
          _mm256_set1_epi32(16384), _mm256_set1_epi32(0x00FF00FF)};
}

template <bool uyvy>
__attribute__((target("avx2"))) inline __m256i convertEight(__m256i pixels, const Coefficients& k) {
  const __m256i blueRed = _mm256_and_si256(pixels, k.blueRedMask);
  const __m256i green = _mm256_srli_epi16(pixels, 8);
  const __m256i luma = _mm256_add_epi32(_mm256_madd_epi16(blueRed, k.lumaBlueRed),
                                        _mm256_madd_epi16(green, k.lumaGreen));
  const __m256i chroma =
      _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(blueRed, k.chromaBlueRed),
                                        _mm256_madd_epi16(green, k.chromaGreen)),
                       k.chromaOffset);
  const __m256i lanes = uyvy ? _mm256_or_si256(chroma, _mm256_slli_epi32(luma, 16))
                             : _mm256_or_si256(luma, _mm256_slli_epi32(chroma, 16));
  return _mm256_srli_epi16(lanes, 7);
}

template <bool uyvy, bool stream>
__attribute__((target("avx2"))) void yuvRows(const std::uint8_t* src, int srcPitch,
                                             std::uint8_t* dst, int dstPitch, int vectorWidth,
                                             int height) {
  const Coefficients k = coefficients();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* s = src + static_cast<std::ptrdiff_t>(y) * srcPitch;
    std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;
    for (int x = 0; x < vectorWidth; x += 16) {
      prefetchAhead(s + 4 * x);
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * x));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * x + 32));
      const __m256i packed =
          _mm256_packus_epi16(convertEight<uyvy>(a, k), convertEight<uyvy>(b, k));
      const __m256i out = _mm256_permute4x64_epi64(packed, 0xD8);
      if constexpr (stream) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(d + 2 * x), out);
      } else {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 2 * x), out);
      }
    }
  }
  if constexpr (stream) _mm_sfence();
}

bool aligned32(const void* p, int pitch) {
  return ((reinterpret_cast<std::uintptr_t>(p) | static_cast<std::uintptr_t>(pitch)) & 31) == 0;
}

}  // namespace

// Columns [0, vectorWidth) of every row, vectorWidth a multiple of 16.
__attribute__((target("avx2"))) void yuvRowsAvx2(const std::uint8_t* src, int srcPitch,
                                                 std::uint8_t* dst, int dstPitch, int vectorWidth,
                                                 int height, bool uyvy) {
  const bool stream = aligned32(dst, dstPitch);
  if (uyvy) {
    stream ? yuvRows<true, true>(src, srcPitch, dst, dstPitch, vectorWidth, height)
           : yuvRows<true, false>(src, srcPitch, dst, dstPitch, vectorWidth, height);
  } else {
    stream ? yuvRows<false, true>(src, srcPitch, dst, dstPitch, vectorWidth, height)
           : yuvRows<false, false>(src, srcPitch, dst, dstPitch, vectorWidth, height);
  }
}

__attribute__((target("avx2"))) void copyRowsAvx2(const std::uint8_t* src, int srcPitch,
                                                  std::uint8_t* dst, int dstPitch, int rowBytes,
                                                  int height) {
  const bool stream = aligned32(dst, dstPitch);
  const int vectorBytes = rowBytes & ~127;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* s = src + static_cast<std::ptrdiff_t>(y) * srcPitch;
    std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;
    for (int x = 0; x < vectorBytes; x += 128) {
      prefetchAhead(s + x);
      prefetchAhead(s + x + 64);
      const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x));
      const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x + 32));
      const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x + 64));
      const __m256i v3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x + 96));
      __m256i* out = reinterpret_cast<__m256i*>(d + x);
      if (stream) {
        _mm256_stream_si256(out, v0);
        _mm256_stream_si256(out + 1, v1);
        _mm256_stream_si256(out + 2, v2);
        _mm256_stream_si256(out + 3, v3);
      } else {
        _mm256_storeu_si256(out, v0);
        _mm256_storeu_si256(out + 1, v1);
        _mm256_storeu_si256(out + 2, v2);
        _mm256_storeu_si256(out + 3, v3);
      }
    }
    if (rowBytes > vectorBytes)
      std::memcpy(d + vectorBytes, s + vectorBytes,
                  static_cast<std::size_t>(rowBytes - vectorBytes));
  }
  if (stream) _mm_sfence();
}

}  // namespace marivelle::kernels
