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
constexpr std::int64_t kPrefetchAhead = 2048;

// By address, not by pointer: the line ahead may lie past the end of the field. A span
// narrower than the row fetches the next row's cells instead: past its end the row holds
// nothing the pass reads.
inline void prefetch(const std::int32_t* p, std::int64_t ahead) {
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(p) +
                                             static_cast<std::uintptr_t>(ahead)),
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

inline std::int32_t propagateCell(std::int32_t* p, const std::int32_t* h, std::int64_t w,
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

// The engine's tile width (kChunkColumns of water_kernels.h, which this file may not
// include; water_kernels.cpp checks the two agree).
constexpr std::int64_t kChunk = 64;

// Cells [x, end) of one row, whose cells start at p and h. With kTrack, whether any value
// written is not zero (gathered with an OR beside the loads, which costs nothing in a pass
// bound by memory); without, false.
template <bool kTrack>
__attribute__((target("avx2"))) inline bool propagateSegment(std::int32_t* p, const std::int32_t* h,
                                                             std::int64_t w, std::int64_t x,
                                                             std::int64_t end, unsigned d,
                                                             __m128i dv, std::int64_t ahead) {
  __m256i any = _mm256_setzero_si256();
  std::int32_t anyCell = 0;
  // Single cells up to the first 32-byte boundary of the row in `prior`, so that no
  // store of the main loop is split across two cache lines.
  const std::int64_t aligned =
      x + static_cast<std::int64_t>((8 - ((reinterpret_cast<std::uintptr_t>(p + x) >> 2) & 7)) & 7);
  for (; x < aligned && x < end; ++x) anyCell |= propagateCell(p + x, h + x, w, d);
  // Sixteen cells are one cache line of each stream: one prefetch per line.
  for (; x + 16 <= end; x += 16) {
    prefetch(h + x + w, ahead);
    prefetch(p + x, ahead);
    const __m256i a = propagateVector(h + x, p + x, w, dv);
    const __m256i b = propagateVector(h + x + 8, p + x + 8, w, dv);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + x), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + x + 8), b);
    if constexpr (kTrack) any = _mm256_or_si256(any, _mm256_or_si256(a, b));
  }
  if (x + 8 <= end) {
    const __m256i a = propagateVector(h + x, p + x, w, dv);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + x), a);
    if constexpr (kTrack) any = _mm256_or_si256(any, a);
    x += 8;
  }
  for (; x < end; ++x) anyCell |= propagateCell(p + x, h + x, w, d);
  if constexpr (!kTrack) return false;
  return anyCell != 0 || !_mm256_testz_si256(any, any);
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
  for (std::int64_t y = firstRow; y < static_cast<std::int64_t>(firstRow) + rowCount; ++y)
    propagateSegment<false>(prior + y * w, heights + y * w, w, 2, end, d, dv, kPrefetchAhead);
}

__attribute__((target("avx2"))) void propagateSpanAvx2(std::int32_t* prior,
                                                       const std::int32_t* heights, int width,
                                                       int firstRow, int rowCount, int attenuation,
                                                       int firstColumn, int columnEnd,
                                                       std::uint8_t* nonZero) {
  if (width < 5 || rowCount <= 0) return;
  const std::uint32_t count = 17u - static_cast<std::uint32_t>(attenuation);
  const unsigned d = count > 31 ? 31 : count;
  const __m128i dv = _mm_cvtsi32_si128(static_cast<int>(d));
  const std::int64_t w = width;
  const std::int64_t updatedEnd = 2 + 2 * ((w - 3) / 2);
  const std::int64_t begin = firstColumn > 2 ? firstColumn : 2;
  const std::int64_t end = columnEnd < updatedEnd ? columnEnd : updatedEnd;
  if (begin >= end) return;
  const std::int64_t ahead = end - begin < updatedEnd - 2 ? 4 * w : kPrefetchAhead;
  for (std::int64_t y = firstRow; y < static_cast<std::int64_t>(firstRow) + rowCount; ++y) {
    std::int32_t* p = prior + y * w;
    const std::int32_t* h = heights + y * w;
    if (!nonZero) {
      propagateSegment<false>(p, h, w, begin, end, d, dv, ahead);
      continue;
    }
    for (std::int64_t x = begin; x < end;) {
      const std::int64_t next = (x / kChunk + 1) * kChunk;
      const std::int64_t chunkEnd = next < end ? next : end;
      if (propagateSegment<true>(p, h, w, x, chunkEnd, d, dv, ahead)) nonZero[x / kChunk] = 1;
      x = chunkEnd;
    }
  }
}

}  // namespace marivelle::kernels
