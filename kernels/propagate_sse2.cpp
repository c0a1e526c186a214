// Propagation with SSE2, four cells per vector and four vectors per iteration. The
// arithmetic is the reference's lane by lane: wrap-around adds, arithmetic shifts, and
// the damping shift taken from a register so that a count of 32 or more fills with the
// sign exactly as the reference does.

#include <emmintrin.h>

#include <cstddef>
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

inline __m128i load(const std::int32_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline __m128i propagateVector(const std::int32_t* h, const std::int32_t* p, std::ptrdiff_t w,
                               __m128i d) {
  const __m128i sum = _mm_add_epi32(_mm_add_epi32(load(h - 1), load(h + 1)),
                                    _mm_add_epi32(load(h - w), load(h + w)));
  const __m128i f = _mm_sub_epi32(_mm_srai_epi32(sum, 1), load(p));
  return _mm_sub_epi32(f, _mm_sra_epi32(f, d));
}

// The few cells past the last whole vector of a row.
inline void propagateCell(std::int32_t* p, const std::int32_t* h, std::ptrdiff_t w, unsigned d) {
  const std::uint32_t sum = (static_cast<std::uint32_t>(h[-1]) + static_cast<std::uint32_t>(h[1])) +
                            (static_cast<std::uint32_t>(h[-w]) + static_cast<std::uint32_t>(h[w]));
  const std::int32_t f =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(sum) >> 1) -
                                static_cast<std::uint32_t>(*p));
  *p =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(f) - static_cast<std::uint32_t>(f >> d));
}

}  // namespace

void propagateRowsSse2(std::int32_t* prior, const std::int32_t* heights, int width, int firstRow,
                       int rowCount, int attenuation) {
  if (width < 5 || rowCount <= 0) return;
  const std::uint32_t count = 17u - static_cast<std::uint32_t>(attenuation);
  // Any count past 31 behaves like 31: only the sign is left.
  const unsigned d = count > 31 ? 31 : count;
  const __m128i dv = _mm_cvtsi32_si128(static_cast<int>(d));
  const std::ptrdiff_t w = width;
  const std::ptrdiff_t end = 2 + 2 * ((w - 3) / 2);
  for (std::ptrdiff_t y = firstRow; y < static_cast<std::ptrdiff_t>(firstRow) + rowCount; ++y) {
    std::int32_t* p = prior + y * w;
    const std::int32_t* h = heights + y * w;
    std::ptrdiff_t x = 2;
    // Single cells up to the first 16-byte boundary of the row in `prior`, so that no
    // store of the main loop is split across two cache lines.
    const std::ptrdiff_t aligned =
        x +
        static_cast<std::ptrdiff_t>((4 - ((reinterpret_cast<std::uintptr_t>(p + x) >> 2) & 3)) & 3);
    for (; x < aligned && x < end; ++x) propagateCell(p + x, h + x, w, d);
    // Sixteen cells are one cache line of each stream: one prefetch per line.
    for (; x + 16 <= end; x += 16) {
      prefetch(h + x + w);
      prefetch(p + x);
      const __m128i a = propagateVector(h + x, p + x, w, dv);
      const __m128i b = propagateVector(h + x + 4, p + x + 4, w, dv);
      const __m128i c = propagateVector(h + x + 8, p + x + 8, w, dv);
      const __m128i e = propagateVector(h + x + 12, p + x + 12, w, dv);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x), a);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x + 4), b);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x + 8), c);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x + 12), e);
    }
    for (; x + 4 <= end; x += 4) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x), propagateVector(h + x, p + x, w, dv));
    }
    for (; x < end; ++x) propagateCell(p + x, h + x, w, d);
  }
}

}  // namespace marivelle::kernels
