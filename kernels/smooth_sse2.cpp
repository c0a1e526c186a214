// Smoothing with SSE2, four cells per vector and two rows per pass. The sums wrap, so
// they may be taken in any order; only the two shifts (corners halved, total divided by
// eight) must stay where the formula puts them. That freedom lets two neighbouring output
// rows share the pair sums r[x - 1] + r[x + 1] of the rows both read, which saves a third
// of the loads: this path is bound by instructions before it is bound by memory.

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "kernels/water_kernels.h"

namespace marivelle::kernels {

namespace {

// The rows below in `heights` come from memory, and so does each line of the output
// before it is written: both are fetched ahead, since single-core bandwidth here is bound
// by how many lines are in flight and the hardware prefetcher alone keeps too few.
// (Non-temporal stores for the write-only output were measured too, and were slower.)
constexpr std::ptrdiff_t kSourceAhead = 4096;
constexpr std::ptrdiff_t kTargetAhead = 2048;

// The distances over whole rows; a span narrower than its row has nothing to read past its
// end, and fetches the cells of the rows it does next instead.
struct Ahead {
  std::ptrdiff_t source = kSourceAhead, target = kTargetAhead;
};

// By address, not by pointer: the line ahead may lie past the end of the field.
inline void prefetch(const std::int32_t* p, std::ptrdiff_t ahead) {
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(p) +
                                             static_cast<std::uintptr_t>(ahead)),
               _MM_HINT_T0);
}

inline __m128i load(const std::int32_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void store(std::int32_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// r[x - 1] + r[x + 1] for four cells of one row.
inline __m128i pairSum(const std::int32_t* r) {
  return _mm_add_epi32(load(r - 1), load(r + 1));
}

// One output vector from the pair sums and centres of the rows above, at and below it.
inline __m128i smoothed(__m128i pairAbove, __m128i pairHere, __m128i pairBelow, __m128i above,
                        __m128i here, __m128i below) {
  const __m128i corners = _mm_srai_epi32(_mm_add_epi32(pairAbove, pairBelow), 1);
  const __m128i edges = _mm_add_epi32(pairHere, _mm_add_epi32(above, below));
  return _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(corners, _mm_add_epi32(here, here)), edges), 3);
}

inline __m128i smoothVector(const std::int32_t* h, std::ptrdiff_t w) {
  return smoothed(pairSum(h - w), pairSum(h), pairSum(h + w), load(h - w), load(h), load(h + w));
}

// Output rows y and y + 1 at once, from rows y - 1 .. y + 2; the OR of the two vectors
// written.
inline __m128i smoothVectorPair(std::int32_t* out, const std::int32_t* h, std::ptrdiff_t w) {
  const std::int32_t* above = h - w;
  const std::int32_t* below = h + w;
  const std::int32_t* next = below + w;
  const __m128i pairAbove = pairSum(above), pairHere = pairSum(h), pairBelow = pairSum(below),
                pairNext = pairSum(next);
  const __m128i a = load(above), c = load(h), b = load(below), n = load(next);
  const __m128i first = smoothed(pairAbove, pairHere, pairBelow, a, c, b);
  const __m128i second = smoothed(pairHere, pairBelow, pairNext, c, b, n);
  store(out, first);
  store(out + w, second);
  return _mm_or_si128(first, second);
}

inline std::int32_t smoothCell(const std::int32_t* h, std::ptrdiff_t w) {
  const auto u = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
  const std::uint32_t corners = u(h[-w - 1]) + u(h[-w + 1]) + u(h[w - 1]) + u(h[w + 1]);
  const std::uint32_t total = u(static_cast<std::int32_t>(corners) >> 1) + 2u * u(h[0]) + u(h[-1]) +
                              u(h[1]) + u(h[-w]) + u(h[w]);
  return static_cast<std::int32_t>(total) >> 3;
}

// The first column from which the stores of a row start on a 16-byte boundary, after one
// vector written at column x (the cells in between are written twice with the same
// value), so that no store of the main loop is split across two cache lines.
inline std::ptrdiff_t alignedStart(const std::int32_t* row, std::ptrdiff_t x) {
  return x + 4 - static_cast<std::ptrdiff_t>((reinterpret_cast<std::uintptr_t>(row + x) >> 2) & 3);
}

// What the segments below gather with kTrack: whether any value written is not zero.
struct AnyWritten {
  __m128i vectors = _mm_setzero_si128();
  std::int32_t cells = 0;
  void add(__m128i v) { vectors = _mm_or_si128(vectors, v); }
  bool any() const {
    return cells != 0 || _mm_movemask_epi8(_mm_cmpeq_epi32(vectors, _mm_setzero_si128())) != 0xFFFF;
  }
};

// Cells [x, end) of one row.
template <bool kTrack>
bool smoothRow(std::int32_t* out, const std::int32_t* h, std::ptrdiff_t w, std::ptrdiff_t x,
               std::ptrdiff_t end, Ahead ahead) {
  AnyWritten written;
  const auto put = [&](std::int32_t* at, __m128i v) {
    store(at, v);
    if constexpr (kTrack) written.add(v);
  };
  if (end - x >= 20) {
    put(out + x, smoothVector(h + x, w));
    x = alignedStart(out, x);
  }
  // Sixteen cells are one cache line of each stream: one prefetch per line.
  for (; x + 16 <= end; x += 16) {
    prefetch(h + x + w, ahead.source);
    prefetch(out + x, ahead.target);
    for (int k = 0; k < 16; k += 4) put(out + x + k, smoothVector(h + x + k, w));
  }
  for (; x + 4 <= end; x += 4) put(out + x, smoothVector(h + x, w));
  for (; x < end; ++x) written.cells |= out[x] = smoothCell(h + x, w);
  return kTrack && written.any();
}

// Cells [x, end) of two rows at once.
template <bool kTrack>
bool smoothRowPair(std::int32_t* out, const std::int32_t* h, std::ptrdiff_t w, std::ptrdiff_t x,
                   std::ptrdiff_t end, Ahead ahead) {
  AnyWritten written;
  const auto pair = [&](std::ptrdiff_t at) {
    const __m128i both = smoothVectorPair(out + at, h + at, w);
    if constexpr (kTrack) written.add(both);
  };
  if (end - x >= 20) {
    pair(x);
    x = alignedStart(out, x);
  }
  for (; x + 16 <= end; x += 16) {
    prefetch(h + x + w, ahead.source);
    prefetch(h + x + 2 * w, ahead.source);
    prefetch(out + x, ahead.target);
    prefetch(out + x + w, ahead.target);
    for (int k = 0; k < 16; k += 4) pair(x + k);
  }
  for (; x + 4 <= end; x += 4) pair(x);
  for (; x < end; ++x) {
    written.cells |= out[x] = smoothCell(h + x, w);
    written.cells |= out[x + w] = smoothCell(h + x + w, w);
  }
  return kTrack && written.any();
}

// Rows [firstRow, firstRow + rowCount), cells [begin, end) of each, two rows at a time;
// with kTrack, nonZero as smoothSpanSse2 fills it.
template <bool kTrack>
void smoothSpan(std::int32_t* smoothed, const std::int32_t* heights, std::ptrdiff_t w, int firstRow,
                int rowCount, std::ptrdiff_t begin, std::ptrdiff_t end, std::uint8_t* nonZero) {
  const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(firstRow) + rowCount;
  // A pair of rows is followed by the next pair, two rows down.
  const bool narrow = end - begin < w - 2;
  const Ahead pairAhead = narrow ? Ahead{8 * w, 8 * w} : Ahead{};
  const Ahead rowAhead = narrow ? Ahead{4 * w, 4 * w} : Ahead{};
  const auto chunks = [&](auto&& rows) {
    if constexpr (!kTrack) {
      rows(begin, end);
    } else {
      for (std::ptrdiff_t x = begin; x < end;) {
        const std::ptrdiff_t chunkEnd =
            std::min<std::ptrdiff_t>((x / kChunkColumns + 1) * kChunkColumns, end);
        if (rows(x, chunkEnd)) nonZero[x / kChunkColumns] = 1;
        x = chunkEnd;
      }
    }
  };
  std::ptrdiff_t y = firstRow;
  for (; y + 2 <= last; y += 2)
    chunks([&](std::ptrdiff_t x, std::ptrdiff_t e) {
      return smoothRowPair<kTrack>(smoothed + y * w, heights + y * w, w, x, e, pairAhead);
    });
  if (y < last)
    chunks([&](std::ptrdiff_t x, std::ptrdiff_t e) {
      return smoothRow<kTrack>(smoothed + y * w, heights + y * w, w, x, e, rowAhead);
    });
}

}  // namespace

void smoothRowsSse2(std::int32_t* smoothed, const std::int32_t* heights, int width, int firstRow,
                    int rowCount) {
  if (width < 3 || rowCount <= 0) return;
  smoothSpan<false>(smoothed, heights, width, firstRow, rowCount, 1, width - 1, nullptr);
}

void smoothSpanSse2(std::int32_t* smoothed, const std::int32_t* heights, int width, int firstRow,
                    int rowCount, int firstColumn, int columnEnd, std::uint8_t* nonZero) {
  if (width < 3 || rowCount <= 0) return;
  const std::ptrdiff_t begin = std::max(firstColumn, 1);
  const std::ptrdiff_t end = std::min(columnEnd, width - 1);
  if (begin >= end) return;
  if (nonZero) {
    smoothSpan<true>(smoothed, heights, width, firstRow, rowCount, begin, end, nonZero);
  } else {
    smoothSpan<false>(smoothed, heights, width, firstRow, rowCount, begin, end, nullptr);
  }
}

}  // namespace marivelle::kernels
