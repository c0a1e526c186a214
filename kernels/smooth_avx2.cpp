// Smoothing with AVX2, eight cells per vector. Only this function is built for AVX2
// (through the target attribute, not a compiler flag). The sums wrap, so they may be
// taken in any order; only the two shifts must stay where the formula puts them.

#include <immintrin.h>

#include <cstdint>

namespace marivelle::kernels {

namespace {

// The row below in `heights` comes from memory, and so does each line of the output
// before it is written: both are fetched ahead, since single-core bandwidth here is bound
// by how many lines are in flight and the hardware prefetcher alone keeps too few.
// (Non-temporal stores for the write-only output were measured too, and were slower.)
constexpr std::int64_t kSourceAhead = 4096;
constexpr std::int64_t kTargetAhead = 2048;

// The distances over whole rows; a span narrower than its row has nothing to read past its
// end, and fetches the next row's cells instead.
struct Ahead {
  std::int64_t source = kSourceAhead, target = kTargetAhead;
};

// By address, not by pointer: the line ahead may lie past the end of the field.
inline void prefetch(const std::int32_t* p, std::int64_t ahead) {
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(p) +
                                             static_cast<std::uintptr_t>(ahead)),
               _MM_HINT_T0);
}

__attribute__((target("avx2"))) inline __m256i load(const std::int32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) inline __m256i smoothVector(const std::int32_t* h, std::int64_t w) {
  const std::int32_t* above = h - w;
  const std::int32_t* below = h + w;
  const __m256i corners = _mm256_add_epi32(_mm256_add_epi32(load(above - 1), load(above + 1)),
                                           _mm256_add_epi32(load(below - 1), load(below + 1)));
  const __m256i centre = load(h);
  const __m256i edges = _mm256_add_epi32(_mm256_add_epi32(load(h - 1), load(h + 1)),
                                         _mm256_add_epi32(load(above), load(below)));
  const __m256i total = _mm256_add_epi32(
      _mm256_add_epi32(_mm256_srai_epi32(corners, 1), _mm256_add_epi32(centre, centre)), edges);
  return _mm256_srai_epi32(total, 3);
}

inline std::int32_t smoothCell(const std::int32_t* h, std::int64_t w) {
  const auto u = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
  const std::uint32_t corners = u(h[-w - 1]) + u(h[-w + 1]) + u(h[w - 1]) + u(h[w + 1]);
  const std::uint32_t total = u(static_cast<std::int32_t>(corners) >> 1) + 2u * u(h[0]) + u(h[-1]) +
                              u(h[1]) + u(h[-w]) + u(h[w]);
  return static_cast<std::int32_t>(total) >> 3;
}

// The engine's tile width (kChunkColumns of water_kernels.h, which this file may not
// include; water_kernels.cpp checks the two agree).
constexpr std::int64_t kChunk = 64;

// Cells [x, end) of one row. With kTrack, whether any value written is not zero; without,
// false.
template <bool kTrack>
__attribute__((target("avx2"))) inline bool smoothSegment(std::int32_t* out, const std::int32_t* h,
                                                          std::int64_t w, std::int64_t x,
                                                          std::int64_t end, Ahead ahead) {
  __m256i any = _mm256_setzero_si256();
  std::int32_t anyCell = 0;
  // One vector written where the span starts, then on from the first 32-byte boundary
  // after it, so that no store of the main loop is split across two cache lines. The
  // few cells in between are written twice with the same value.
  if (end - x >= 24) {
    const __m256i a = smoothVector(h + x, w);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), a);
    if constexpr (kTrack) any = a;
    x += 8 - static_cast<std::int64_t>((reinterpret_cast<std::uintptr_t>(out + x) >> 2) & 7);
  }
  // Sixteen cells are one cache line of each stream: one prefetch per line.
  for (; x + 16 <= end; x += 16) {
    prefetch(h + x + w, ahead.source);
    prefetch(out + x, ahead.target);
    const __m256i a = smoothVector(h + x, w);
    const __m256i b = smoothVector(h + x + 8, w);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 8), b);
    if constexpr (kTrack) any = _mm256_or_si256(any, _mm256_or_si256(a, b));
  }
  if (x + 8 <= end) {
    const __m256i a = smoothVector(h + x, w);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), a);
    if constexpr (kTrack) any = _mm256_or_si256(any, a);
    x += 8;
  }
  for (; x < end; ++x) anyCell |= out[x] = smoothCell(h + x, w);
  if constexpr (!kTrack) return false;
  return anyCell != 0 || !_mm256_testz_si256(any, any);
}

}  // namespace

__attribute__((target("avx2"))) void smoothRowsAvx2(std::int32_t* smoothed,
                                                    const std::int32_t* heights, int width,
                                                    int firstRow, int rowCount) {
  if (width < 3 || rowCount <= 0) return;
  const std::int64_t w = width;
  for (std::int64_t y = firstRow; y < static_cast<std::int64_t>(firstRow) + rowCount; ++y)
    smoothSegment<false>(smoothed + y * w, heights + y * w, w, 1, w - 1, Ahead{});
}

__attribute__((target("avx2"))) void smoothSpanAvx2(std::int32_t* smoothed,
                                                    const std::int32_t* heights, int width,
                                                    int firstRow, int rowCount, int firstColumn,
                                                    int columnEnd, std::uint8_t* nonZero) {
  if (width < 3 || rowCount <= 0) return;
  const std::int64_t w = width;
  const std::int64_t begin = firstColumn > 1 ? firstColumn : 1;
  const std::int64_t end = columnEnd < w - 1 ? columnEnd : w - 1;
  if (begin >= end) return;
  const Ahead ahead = end - begin < w - 2 ? Ahead{4 * w, 4 * w} : Ahead{};
  for (std::int64_t y = firstRow; y < static_cast<std::int64_t>(firstRow) + rowCount; ++y) {
    std::int32_t* out = smoothed + y * w;
    const std::int32_t* h = heights + y * w;
    if (!nonZero) {
      smoothSegment<false>(out, h, w, begin, end, ahead);
      continue;
    }
    for (std::int64_t x = begin; x < end;) {
      const std::int64_t next = (x / kChunk + 1) * kChunk;
      const std::int64_t chunkEnd = next < end ? next : end;
      if (smoothSegment<true>(out, h, w, x, chunkEnd, ahead)) nonZero[x / kChunk] = 1;
      x = chunkEnd;
    }
  }
}

}  // namespace marivelle::kernels
