// Propagation with SSE2, four cells per vector and four vectors per iteration. The
// arithmetic is the reference's lane by lane: wrap-around adds, arithmetic shifts, and
// the damping shift taken from a register so that a count of 32 or more fills with the
// sign exactly as the reference does.

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "kernels/water_kernels.h"

namespace marivelle::kernels {

namespace {

// The two streams that come from memory (the row below in `heights`, and `prior`) are
// fetched this far ahead: single-core bandwidth here is bound by how many lines are in
// flight, and the hardware prefetcher alone keeps too few.
constexpr std::ptrdiff_t kPrefetchAhead = 2048;

// By address, not by pointer: the line ahead may lie past the end of the field. A span
// narrower than the row fetches the next row's cells instead: past its end the row holds
// nothing the pass reads.
inline void prefetch(const std::int32_t* p, std::ptrdiff_t ahead) {
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(p) +
                                             static_cast<std::uintptr_t>(ahead)),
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

// The few cells past the last whole vector of a row; the value written.
inline std::int32_t propagateCell(std::int32_t* p, const std::int32_t* h, std::ptrdiff_t w,
                                  unsigned d) {
  const std::uint32_t sum = (static_cast<std::uint32_t>(h[-1]) + static_cast<std::uint32_t>(h[1])) +
                            (static_cast<std::uint32_t>(h[-w]) + static_cast<std::uint32_t>(h[w]));
  const std::int32_t f =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(sum) >> 1) -
                                static_cast<std::uint32_t>(*p));
  *p =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(f) - static_cast<std::uint32_t>(f >> d));
  return *p;
}

// Cells [x, end) of one row, whose cells start at p and h. With kTrack, whether any value
// written is not zero (the values are gathered with an OR, which costs nothing beside the
// loads); without, false.
template <bool kTrack>
inline bool propagateSegment(std::int32_t* p, const std::int32_t* h, std::ptrdiff_t w,
                             std::ptrdiff_t x, std::ptrdiff_t end, unsigned d, __m128i dv,
                             std::ptrdiff_t ahead) {
  __m128i any = _mm_setzero_si128();
  std::int32_t anyCell = 0;
  // Single cells up to the first 16-byte boundary of the row in `prior`, so that no
  // store of the main loop is split across two cache lines.
  const std::ptrdiff_t aligned =
      x +
      static_cast<std::ptrdiff_t>((4 - ((reinterpret_cast<std::uintptr_t>(p + x) >> 2) & 3)) & 3);
  for (; x < aligned && x < end; ++x) anyCell |= propagateCell(p + x, h + x, w, d);
  // Sixteen cells are one cache line of each stream: one prefetch per line.
  for (; x + 16 <= end; x += 16) {
    prefetch(h + x + w, ahead);
    prefetch(p + x, ahead);
    const __m128i a = propagateVector(h + x, p + x, w, dv);
    const __m128i b = propagateVector(h + x + 4, p + x + 4, w, dv);
    const __m128i c = propagateVector(h + x + 8, p + x + 8, w, dv);
    const __m128i e = propagateVector(h + x + 12, p + x + 12, w, dv);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x + 4), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x + 8), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x + 12), e);
    if constexpr (kTrack)
      any = _mm_or_si128(any, _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, e)));
  }
  for (; x + 4 <= end; x += 4) {
    const __m128i a = propagateVector(h + x, p + x, w, dv);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x), a);
    if constexpr (kTrack) any = _mm_or_si128(any, a);
  }
  for (; x < end; ++x) anyCell |= propagateCell(p + x, h + x, w, d);
  if constexpr (!kTrack) return false;
  return anyCell != 0 || _mm_movemask_epi8(_mm_cmpeq_epi32(any, _mm_setzero_si128())) != 0xFFFF;
}

struct Damping {
  unsigned d;
  __m128i dv;
};

Damping dampingOf(int attenuation) {
  const std::uint32_t count = 17u - static_cast<std::uint32_t>(attenuation);
  // Any count past 31 behaves like 31: only the sign is left.
  const unsigned d = count > 31 ? 31 : count;
  return {d, _mm_cvtsi32_si128(static_cast<int>(d))};
}

}  // namespace

void propagateRowsSse2(std::int32_t* prior, const std::int32_t* heights, int width, int firstRow,
                       int rowCount, int attenuation) {
  if (width < 5 || rowCount <= 0) return;
  const Damping damping = dampingOf(attenuation);
  const std::ptrdiff_t w = width;
  const std::ptrdiff_t end = 2 + 2 * ((w - 3) / 2);
  for (std::ptrdiff_t y = firstRow; y < static_cast<std::ptrdiff_t>(firstRow) + rowCount; ++y)
    propagateSegment<false>(prior + y * w, heights + y * w, w, 2, end, damping.d, damping.dv,
                            kPrefetchAhead);
}

void propagateSpanSse2(std::int32_t* prior, const std::int32_t* heights, int width, int firstRow,
                       int rowCount, int attenuation, int firstColumn, int columnEnd,
                       std::uint8_t* nonZero) {
  if (width < 5 || rowCount <= 0) return;
  const Damping damping = dampingOf(attenuation);
  const std::ptrdiff_t w = width;
  const std::ptrdiff_t begin = firstColumn > 2 ? firstColumn : 2;
  const std::ptrdiff_t end = std::min<std::ptrdiff_t>(columnEnd, 2 + 2 * ((w - 3) / 2));
  if (begin >= end) return;
  const std::ptrdiff_t ahead = end - begin < 2 * ((w - 3) / 2) ? 4 * w : kPrefetchAhead;
  for (std::ptrdiff_t y = firstRow; y < static_cast<std::ptrdiff_t>(firstRow) + rowCount; ++y) {
    std::int32_t* p = prior + y * w;
    const std::int32_t* h = heights + y * w;
    if (!nonZero) {
      propagateSegment<false>(p, h, w, begin, end, damping.d, damping.dv, ahead);
      continue;
    }
    for (std::ptrdiff_t x = begin; x < end;) {
      const std::ptrdiff_t chunkEnd =
          std::min<std::ptrdiff_t>((x / kChunkColumns + 1) * kChunkColumns, end);
      if (propagateSegment<true>(p, h, w, x, chunkEnd, damping.d, damping.dv, ahead))
        nonZero[x / kChunkColumns] = 1;
      x = chunkEnd;
    }
  }
}

}  // namespace marivelle::kernels
