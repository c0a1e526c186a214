// Propagation with AVX2, eight cells per vector and two vectors per iteration. Only this
// function is built for AVX2 (through the target attribute, not a compiler flag), so no
// inline code shared with other files can end up needing AVX2 on a processor without it.

#include <immintrin.h>

#include <cstdint>

namespace marivelle::kernels {

namespace {

// The two streams that come from memory (the row below in `heights`, and `prior`) are
// fetched this far ahead: single-core bandwidth here is bound by how many lines are in
// flight, and the hardware prefetcher alone keeps too few.
constexpr std::uintptr_t kPrefetchAhead = 2048;

// By address, not by pointer: the line ahead may lie past the end of the field.
inline void prefetch(const std::int32_t* p) {
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(p) + kPrefetchAhead),
               _MM_HINT_T0);
}

__attribute__((target("avx2"))) inline __m256i load(const std::int32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) inline __m256i propagateVector(const std::int32_t* h,
                                                               const std::int32_t* p,
                                                               std::int64_t w, __m128i d) {
  const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(load(h - 1), load(h + 1)),
                                       _mm256_add_epi32(load(h - w), load(h + w)));
  const __m256i f = _mm256_sub_epi32(_mm256_srai_epi32(sum, 1), load(p));
  return _mm256_sub_epi32(f, _mm256_sra_epi32(f, d));
}

inline void propagateCell(std::int32_t* p, const std::int32_t* h, std::int64_t w, unsigned d) {
  const std::uint32_t sum = (static_cast<std::uint32_t>(h[-1]) + static_cast<std::uint32_t>(h[1])) +
                            (static_cast<std::uint32_t>(h[-w]) + static_cast<std::uint32_t>(h[w]));
  const std::int32_t f =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(sum) >> 1) -
                                static_cast<std::uint32_t>(*p));
  *p =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(f) - static_cast<std::uint32_t>(f >> d));
}

}  // namespace

__attribute__((target("avx2"))) void propagateRowsAvx2(std::int32_t* prior,
                                                       const std::int32_t* heights, int width,
                                                       int firstRow, int rowCount,
                                                       int attenuation) {
  if (width < 5 || rowCount <= 0) return;
  const std::uint32_t count = 17u - static_cast<std::uint32_t>(attenuation);
  // Any count past 31 behaves like 31: only the sign is left.
  const unsigned d = count > 31 ? 31 : count;
  const __m128i dv = _mm_cvtsi32_si128(static_cast<int>(d));
  const std::int64_t w = width;
  const std::int64_t end = 2 + 2 * ((w - 3) / 2);
  for (std::int64_t y = firstRow; y < static_cast<std::int64_t>(firstRow) + rowCount; ++y) {
    std::int32_t* p = prior + y * w;
    const std::int32_t* h = heights + y * w;
    std::int64_t x = 2;
    // Single cells up to the first 32-byte boundary of the row in `prior`, so that no
    // store of the main loop is split across two cache lines.
    const std::int64_t aligned =
        x +
        static_cast<std::int64_t>((8 - ((reinterpret_cast<std::uintptr_t>(p + x) >> 2) & 7)) & 7);
    for (; x < aligned && x < end; ++x) propagateCell(p + x, h + x, w, d);
    // Sixteen cells are one cache line of each stream: one prefetch per line.
    for (; x + 16 <= end; x += 16) {
      prefetch(h + x + w);
      prefetch(p + x);
      const __m256i a = propagateVector(h + x, p + x, w, dv);
      const __m256i b = propagateVector(h + x + 8, p + x + 8, w, dv);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + x), a);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + x + 8), b);
    }
    if (x + 8 <= end) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + x), propagateVector(h + x, p + x, w, dv));
      x += 8;
    }
    for (; x < end; ++x) propagateCell(p + x, h + x, w, d);
  }
}

}  // namespace marivelle::kernels
