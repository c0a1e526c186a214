// Refraction with SSE2, eight pixels per step. The sample positions are worked out in
// 16-bit lanes: each slope is saturated to 16 bits before it is limited, which limits it
// exactly as in 32 bits because every limit fits in 16 bits, and one multiply-add of the
// (row, column) pairs gives each sample's byte offset. SSE2 has no gather, so the pictures
// are then read one pixel at a time at those offsets, taken out of the vectors through
// general registers. The caller keeps the sizes within what 16-bit lanes hold
// (refraction_kernels.cpp).

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace marivelle::kernels {

namespace {

// Single-core bandwidth is bound by how many lines are in flight, and the hardware
// prefetcher alone keeps too few, so every stream is fetched ahead: the row below in the
// heights and the output row by this many bytes, and the pictures also this many rows
// down. A sample lies up to a quarter of the slope's value from its pixel, a dozen rows
// either way for ripples, so the lines of a picture row are first wanted well before
// the pass reaches that row, at scattered places the hardware prefetcher does not follow.
constexpr std::ptrdiff_t kPrefetchAhead = 1024;
constexpr std::ptrdiff_t kPictureRowsAhead = 24;

// By address, not by pointer: the line ahead may lie past the end of the buffer.
inline void prefetch(const void* p, std::ptrdiff_t ahead = kPrefetchAhead) {
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(p) +
                                             static_cast<std::uintptr_t>(ahead)),
               _MM_HINT_T0);
}

inline __m128i load(const std::int32_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline std::uint32_t loadPixel(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline void storePixel(std::uint8_t* p, std::uint32_t v) {
  std::memcpy(p, &v, 4);
}

struct Band {
  std::uint8_t* out;
  std::ptrdiff_t outPitch;
  const std::int32_t* src;
  const std::uint8_t* from;
  const std::uint8_t* to;
  int pitch;
  int width, height;
  int limitX, limitY;
};

// The vector constants of one band.
struct Lanes {
  __m128i limitX, negLimitX, limitY, negLimitY;
  __m128i lastColumn, lastRow;
  __m128i pitchAndFour;  // (pitch, 4) in every 32-bit lane, for the multiply-add
  explicit Lanes(const Band& b)
      : limitX(_mm_set1_epi16(static_cast<short>(b.limitX))),
        negLimitX(_mm_set1_epi16(static_cast<short>(-b.limitX))),
        limitY(_mm_set1_epi16(static_cast<short>(b.limitY))),
        negLimitY(_mm_set1_epi16(static_cast<short>(-b.limitY))),
        lastColumn(_mm_set1_epi16(static_cast<short>(b.width - 1))),
        lastRow(_mm_set1_epi16(static_cast<short>(b.height - 1))),
        pitchAndFour(_mm_set1_epi32((4 << 16) | b.pitch)) {}
};

inline std::int32_t quarterSlope(std::int32_t next, std::int32_t here) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(next) -
                                   static_cast<std::uint32_t>(here)) >>
         2;
}

inline std::int32_t clampTo(std::int32_t v, std::int32_t lo, std::int32_t hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

// Byte offset of the sample of interior pixel (x, y), whose height cell is h[0]: the long
// way, for rows too short for a vector.
inline std::ptrdiff_t sampleOffset(const Band& b, const std::int32_t* h, int x, int y) {
  const std::int32_t dx = clampTo(quarterSlope(h[1], h[0]), -b.limitX, b.limitX);
  const std::int32_t dy = clampTo(quarterSlope(h[b.width], h[0]), -b.limitY, b.limitY);
  return static_cast<std::ptrdiff_t>(clampTo(y - dy, 0, b.height - 1)) * b.pitch +
         4 * clampTo(x - dx, 0, b.width - 1);
}

// Byte offsets of the samples of interior pixels x .. x + 7 of a row, whose height cells
// start at h: pixels x .. x + 3 in `first`, the next four in `second`.
inline void sampleOffsets(const std::int32_t* h, std::ptrdiff_t w, __m128i columns, __m128i row,
                          const Lanes& k, __m128i& first, __m128i& second) {
  const __m128i h0 = load(h);
  const __m128i h1 = load(h + 4);
  const __m128i slopeX = _mm_packs_epi32(_mm_srai_epi32(_mm_sub_epi32(load(h + 1), h0), 2),
                                         _mm_srai_epi32(_mm_sub_epi32(load(h + 5), h1), 2));
  const __m128i slopeY = _mm_packs_epi32(_mm_srai_epi32(_mm_sub_epi32(load(h + w), h0), 2),
                                         _mm_srai_epi32(_mm_sub_epi32(load(h + w + 4), h1), 2));
  const __m128i dx = _mm_min_epi16(_mm_max_epi16(slopeX, k.negLimitX), k.limitX);
  const __m128i dy = _mm_min_epi16(_mm_max_epi16(slopeY, k.negLimitY), k.limitY);
  const __m128i zero = _mm_setzero_si128();
  const __m128i sx = _mm_min_epi16(_mm_max_epi16(_mm_sub_epi16(columns, dx), zero), k.lastColumn);
  const __m128i sy = _mm_min_epi16(_mm_max_epi16(_mm_sub_epi16(row, dy), zero), k.lastRow);
  first = _mm_madd_epi16(_mm_unpacklo_epi16(sy, sx), k.pitchAndFour);
  second = _mm_madd_epi16(_mm_unpackhi_epi16(sy, sx), k.pitchAndFour);
}

// How far ahead each stream is fetched, in bytes: along the row over whole rows; a span
// narrower than its row has nothing to read past its end, and fetches the next row's
// pixels instead.
struct Ahead {
  std::ptrdiff_t heights, picture, output;
  Ahead(const Band& b, int span) {
    const bool narrow = span < b.width;
    heights = narrow ? 4 * static_cast<std::ptrdiff_t>(b.width) : kPrefetchAhead;
    picture = kPictureRowsAhead * b.pitch + (narrow ? b.pitch : kPrefetchAhead);
    output = narrow ? b.outPitch : kPrefetchAhead;
  }
};

inline __m128i columnsFrom(int x) {
  return _mm_add_epi16(_mm_set1_epi16(static_cast<short>(x)),
                       _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
}

// Four 32-bit offsets as the two 64-bit halves of a vector, two in each.
struct FourOffsets {
  std::int64_t pair0, pair1;
};

inline FourOffsets offsetsOf(__m128i v) {
  return {_mm_cvtsi128_si64(v), _mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v))};
}

// The pixel at the lower or upper offset of a pair (offsets are below 2^31, the caller
// keeping the pitch non-negative).
inline std::uint32_t lowerOf(const std::uint8_t* picture, std::int64_t pair) {
  return loadPixel(picture + static_cast<std::uint32_t>(pair));
}
inline std::uint32_t upperOf(const std::uint8_t* picture, std::int64_t pair) {
  return loadPixel(picture + (static_cast<std::uint64_t>(pair) >> 32));
}

inline void copyFour(std::uint8_t* out, const std::uint8_t* picture, __m128i at) {
  const FourOffsets o = offsetsOf(at);
  storePixel(out, lowerOf(picture, o.pair0));
  storePixel(out + 4, upperOf(picture, o.pair0));
  storePixel(out + 8, lowerOf(picture, o.pair1));
  storePixel(out + 12, upperOf(picture, o.pair1));
}

inline __m128i readFour(const std::uint8_t* picture, const FourOffsets& o) {
  return _mm_setr_epi32(
      static_cast<int>(lowerOf(picture, o.pair0)), static_cast<int>(upperOf(picture, o.pair0)),
      static_cast<int>(lowerOf(picture, o.pair1)), static_cast<int>(upperOf(picture, o.pair1)));
}

// The cross-fade of four pixels, byte by byte. Of the two saturated differences one is
// zero; each is scaled by t with a high-half multiply by t * 256, which is the product
// shifted right by 8, exactly.
inline __m128i blend(__m128i p, __m128i q, __m128i levelHigh) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i up = _mm_subs_epu8(q, p);
  const __m128i down = _mm_subs_epu8(p, q);
  const __m128i upScaled =
      _mm_packus_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(up, zero), levelHigh),
                       _mm_mulhi_epu16(_mm_unpackhi_epi8(up, zero), levelHigh));
  const __m128i downScaled =
      _mm_packus_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(down, zero), levelHigh),
                       _mm_mulhi_epu16(_mm_unpackhi_epi8(down, zero), levelHigh));
  return _mm_sub_epi8(_mm_add_epi8(p, upScaled), downScaled);
}

inline std::uint32_t blendPixel(std::uint32_t p, std::uint32_t q, __m128i levelHigh) {
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(blend(
      _mm_cvtsi32_si128(static_cast<int>(p)), _mm_cvtsi32_si128(static_cast<int>(q)), levelHigh)));
}

// Pixels [begin, end) of a row mixed at their own place.
void blendInPlace(std::uint8_t* out, const std::uint8_t* p, const std::uint8_t* q, int begin,
                  int end, __m128i levelHigh) {
  const auto at = [](const std::uint8_t* row, int x) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * x));
  };
  if (end - begin < 4) {
    for (int x = begin; x < end; ++x)
      storePixel(out + 4 * x, blendPixel(loadPixel(p + 4 * x), loadPixel(q + 4 * x), levelHigh));
    return;
  }
  // Whole vectors, the last one moved back to end at the row's end; the pixels it shares
  // with the one before are written twice with the same value.
  for (int x = begin;; x += 4) {
    if (x > end - 4) x = end - 4;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), blend(at(p, x), at(q, x), levelHigh));
    if (x == end - 4) break;
  }
}

// Pixels [x0, x1) of a row copied from the picture at their own place.
inline void copySpan(std::uint8_t* out, const std::uint8_t* from, int x0, int x1) {
  if (x1 > x0) std::memcpy(out + 4 * x0, from + 4 * x0, 4 * static_cast<std::size_t>(x1 - x0));
}

// A ring of `B` pixels copies the picture unrefracted: one for the plain pass, two for the
// pass over a picture that already holds the cross-fade (as the blended pass has it).
// Pixels [x0, x1) of row y are written (0 <= x0 < x1 <= W).
template <int B>
void refractRow(const Band& b, const Lanes& k, int y, int x0, int x1) {
  const int w = b.width;
  std::uint8_t* out = b.out + y * b.outPitch;
  const std::uint8_t* from = b.from + static_cast<std::ptrdiff_t>(y) * b.pitch;
  if (y < B || y > b.height - 1 - B || w < 2 * B + 1) {
    copySpan(out, from, x0, x1);
    return;
  }
  copySpan(out, from, x0, std::min(x1, B));
  copySpan(out, from, std::max(x0, w - B), x1);
  const int begin = std::max(x0, B), stop = std::min(x1, w - B);
  if (begin >= stop) return;
  const std::int32_t* h = b.src + static_cast<std::ptrdiff_t>(y) * w;
  if (stop - begin < 8) {
    for (int x = begin; x < stop; ++x)
      storePixel(out + 4 * x, loadPixel(b.from + sampleOffset(b, h + x, x, y)));
    return;
  }
  const __m128i row = _mm_set1_epi16(static_cast<short>(y));
  const Ahead ahead(b, x1 - x0);
  // Where the output rows are aligned (as the window's memory is), whole lines of it are
  // written past the cache: the line is never read first. The pixels before the first
  // aligned pixel and after the last whole step go the long way.
  if ((reinterpret_cast<std::uintptr_t>(out) & 15) == 0 && stop - begin >= 64) {
    const int first = (begin + 3) & ~3;
    const int end = first + (stop - first) / 8 * 8;
    for (int x = begin; x < first; ++x)
      storePixel(out + 4 * x, loadPixel(b.from + sampleOffset(b, h + x, x, y)));
    for (int x = first; x < end; x += 8) {
      if ((x & 8) == 0) {
        prefetch(h + x + w, ahead.heights);
        prefetch(from + 4 * x, ahead.picture);
      }
      __m128i lo, hi;
      sampleOffsets(h + x, w, columnsFrom(x), row, k, lo, hi);
      _mm_stream_si128(reinterpret_cast<__m128i*>(out + 4 * x), readFour(b.from, offsetsOf(lo)));
      _mm_stream_si128(reinterpret_cast<__m128i*>(out + 4 * x + 16),
                       readFour(b.from, offsetsOf(hi)));
    }
    for (int x = end; x < stop; ++x)
      storePixel(out + 4 * x, loadPixel(b.from + sampleOffset(b, h + x, x, y)));
    return;
  }
  // Eight pixels are half a line of each stream, so every other step prefetches. The last
  // step is moved back to end at the span's last pixel; the pixels it shares with the one
  // before are written twice with the same value.
  const int last = stop - 8;
  for (int x = begin;; x += 8) {
    if (x > last) x = last;
    if ((x & 8) == 0) {
      prefetch(h + x + w, ahead.heights);
      prefetch(from + 4 * x, ahead.picture);
      prefetch(out + 4 * x, ahead.output);
    }
    __m128i first, second;
    sampleOffsets(h + x, w, columnsFrom(x), row, k, first, second);
    copyFour(out + 4 * x, b.from, first);
    copyFour(out + 4 * x + 16, b.from, second);
    if (x == last) break;
  }
}

void blendRefractRow(const Band& b, const Lanes& k, int y, int x0, int x1, __m128i levelHigh) {
  const int w = b.width;
  std::uint8_t* out = b.out + y * b.outPitch;
  const std::ptrdiff_t rowStart = static_cast<std::ptrdiff_t>(y) * b.pitch;
  const std::uint8_t* from = b.from + rowStart;
  const std::uint8_t* to = b.to + rowStart;
  if (y < 2 || y > b.height - 3 || w < 5) {
    blendInPlace(out, from, to, x0, x1, levelHigh);
    return;
  }
  if (x0 < 2) blendInPlace(out, from, to, x0, std::min(x1, 2), levelHigh);
  if (x1 > w - 2) blendInPlace(out, from, to, std::max(x0, w - 2), x1, levelHigh);
  const int begin = std::max(x0, 2), stop = std::min(x1, w - 2);
  if (begin >= stop) return;
  const std::int32_t* h = b.src + static_cast<std::ptrdiff_t>(y) * w;
  if (stop - begin < 8) {
    for (int x = begin; x < stop; ++x) {
      const std::ptrdiff_t at = sampleOffset(b, h + x, x, y);
      storePixel(out + 4 * x, blendPixel(loadPixel(b.from + at), loadPixel(b.to + at), levelHigh));
    }
    return;
  }
  const __m128i row = _mm_set1_epi16(static_cast<short>(y));
  const Ahead ahead(b, x1 - x0);
  const int last = stop - 8;
  for (int x = begin;; x += 8) {
    if (x > last) x = last;
    if ((x & 8) == 0) {
      prefetch(h + x + w, ahead.heights);
      prefetch(from + 4 * x, ahead.picture);
      prefetch(to + 4 * x, ahead.picture);
      prefetch(out + 4 * x, ahead.output);
    }
    __m128i first, second;
    sampleOffsets(h + x, w, columnsFrom(x), row, k, first, second);
    const FourOffsets o1 = offsetsOf(first), o2 = offsetsOf(second);
    std::uint8_t* o = out + 4 * x;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                     blend(readFour(b.from, o1), readFour(b.to, o1), levelHigh));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16),
                     blend(readFour(b.from, o2), readFour(b.to, o2), levelHigh));
    if (x == last) break;
  }
}

}  // namespace

void refractRowsSse2(std::uint8_t* out, int outPitch, const std::int32_t* src,
                     const std::uint8_t* from, int picturePitch, int width, int height,
                     int firstRow, int rowCount, int firstColumn, int columnEnd) {
  const Band b{out,          outPitch, src,    from,      nullptr,
               picturePitch, width,    height, width / 4, width / 4};
  const Lanes k(b);
  for (int y = firstRow; y < firstRow + rowCount; ++y)
    refractRow<1>(b, k, y, firstColumn, columnEnd);
  // The rows written past the cache must be in memory before the pass says it is done.
  _mm_sfence();
}

// As the AVX2 one, four pixels a step.
bool shiftsAsBeforeSse2(const std::int32_t* now, const std::int32_t* before, int width,
                        int firstRow, int rowEnd, int firstColumn, int columnEnd) {
  const std::ptrdiff_t w = width;
  if (columnEnd - firstColumn < 4) {
    for (int y = firstRow; y < rowEnd; ++y)
      for (int x = firstColumn; x < columnEnd; ++x) {
        const std::int32_t* n = now + y * w + x;
        const std::int32_t* b = before + y * w + x;
        if (quarterSlope(n[1], n[0]) != quarterSlope(b[1], b[0]) ||
            quarterSlope(n[w], n[0]) != quarterSlope(b[w], b[0]))
          return false;
      }
    return true;
  }
  const auto shiftX = [](const std::int32_t* h) {
    return _mm_srai_epi32(_mm_sub_epi32(load(h + 1), load(h)), 2);
  };
  const auto shiftY = [w](const std::int32_t* h) {
    return _mm_srai_epi32(_mm_sub_epi32(load(h + w), load(h)), 2);
  };
  for (int y = firstRow; y < rowEnd; ++y) {
    const std::ptrdiff_t row = y * w;
    __m128i differ = _mm_setzero_si128();
    for (int x = firstColumn;; x += 4) {
      if (x > columnEnd - 4) x = columnEnd - 4;
      const std::int32_t* n = now + row + x;
      const std::int32_t* b = before + row + x;
      differ = _mm_or_si128(differ, _mm_or_si128(_mm_xor_si128(shiftX(n), shiftX(b)),
                                                 _mm_xor_si128(shiftY(n), shiftY(b))));
      if (x == columnEnd - 4) break;
    }
    const __m128i same = _mm_cmpeq_epi32(differ, _mm_setzero_si128());
    if (_mm_movemask_epi8(same) != 0xFFFF) return false;
  }
  return true;
}

void refractMixedRowsSse2(std::uint8_t* out, int outPitch, const std::int32_t* src,
                          const std::uint8_t* mixed, int picturePitch, int width, int height,
                          int firstRow, int rowCount, int firstColumn, int columnEnd) {
  const Band b{out,          outPitch, src,    mixed,     nullptr,
               picturePitch, width,    height, width / 4, height / 4};
  const Lanes k(b);
  for (int y = firstRow; y < firstRow + rowCount; ++y)
    refractRow<2>(b, k, y, firstColumn, columnEnd);
  _mm_sfence();
}

void mixPictureRowsSse2(std::uint8_t* out, int outPitch, const std::uint8_t* from,
                        const std::uint8_t* to, int picturePitch, int width, int firstRow,
                        int rowCount, std::uint8_t fadeLevel) {
  const __m128i levelHigh = _mm_set1_epi16(static_cast<short>(fadeLevel << 8));
  for (int y = firstRow; y < firstRow + rowCount; ++y) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * picturePitch;
    blendInPlace(out + static_cast<std::ptrdiff_t>(y) * outPitch, from + at, to + at, 0, width,
                 levelHigh);
  }
}

void blendRefractRowsSse2(std::uint8_t* out, int outPitch, const std::int32_t* src,
                          const std::uint8_t* from, const std::uint8_t* to, int picturePitch,
                          int width, int height, int firstRow, int rowCount, std::uint8_t fadeLevel,
                          int firstColumn, int columnEnd) {
  const Band b{out, outPitch, src, from, to, picturePitch, width, height, width / 4, height / 4};
  const Lanes k(b);
  const __m128i levelHigh = _mm_set1_epi16(static_cast<short>(fadeLevel << 8));
  for (int y = firstRow; y < firstRow + rowCount; ++y)
    blendRefractRow(b, k, y, firstColumn, columnEnd, levelHigh);
}

}  // namespace marivelle::kernels
