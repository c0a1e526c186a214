// Refraction with AVX2, sixteen pixels per step. As in the SSE2 kernels the sample
// positions are worked out in 16-bit lanes (each slope saturated to 16 bits before it is
// limited, which limits it exactly as in 32 bits since every limit fits in 16 bits) and one
// multiply-add of the (row, column) pairs gives each sample's byte offset. The caller keeps
// the sizes within what 16-bit lanes hold (refraction_kernels.cpp). Only the functions
// marked for AVX2 are built for it (through the target attribute, not a compiler flag), so
// nothing shared with other files can end up needing AVX2 on a processor without it.

#include <immintrin.h>

#include <cstdint>

namespace marivelle::kernels {

namespace {

// Single-core bandwidth is bound by how many lines are in flight, and the hardware
// prefetcher alone keeps too few, so every stream is fetched ahead: the row below in the
// heights and the output row by this many bytes, and the pictures also this many rows
// down. A sample lies up to a quarter of the slope's value from its pixel, a dozen rows
// either way for ripples, so the lines of a picture row are first wanted well before
// the pass reaches that row, at scattered places the hardware prefetcher does not follow.
constexpr std::int64_t kPrefetchAhead = 1024;
constexpr std::int64_t kPictureRowsAhead = 24;

// By address, not by pointer: the line ahead may lie past the end of the buffer.
inline void prefetch(const void* p, std::int64_t ahead = kPrefetchAhead) {
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(p) +
                                             static_cast<std::uintptr_t>(ahead)),
               _MM_HINT_T0);
}

__attribute__((target("avx2"))) inline __m256i load(const std::int32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) inline __m256i loadPixels(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) inline void storePixels(std::uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

inline std::uint32_t loadPixel(const std::uint8_t* p) {
  std::uint32_t v;
  __builtin_memcpy(&v, p, 4);
  return v;
}

inline void storePixel(std::uint8_t* p, std::uint32_t v) {
  __builtin_memcpy(p, &v, 4);
}

struct Band {
  std::uint8_t* out;
  std::int64_t outPitch;
  const std::int32_t* src;
  const std::uint8_t* from;
  const std::uint8_t* to;
  int pitch;
  int width, height;
  int limitX, limitY;
};

// How far ahead each stream is fetched, in bytes: along the row over whole rows; a span
// narrower than its row has nothing to read past its end, and fetches the next row's
// pixels instead.
struct Ahead {
  std::int64_t heights, picture, output;
  Ahead(const Band& b, int span) {
    const bool narrow = span < b.width;
    heights = narrow ? 4 * static_cast<std::int64_t>(b.width) : kPrefetchAhead;
    picture = kPictureRowsAhead * b.pitch + (narrow ? b.pitch : kPrefetchAhead);
    output = narrow ? b.outPitch : kPrefetchAhead;
  }
};

// The vector constants of one band.
struct Lanes {
  __m256i limitX, negLimitX, limitY, negLimitY;
  __m256i lastColumn, lastRow;
  __m256i pitchAndFour;  // (pitch, 4) in every 32-bit lane, for the multiply-add
  // Packing two vectors of eight 32-bit lanes into sixteen 16-bit lanes interleaves them
  // by halves: these are the columns, relative to the step's first, that the packed lanes
  // hold. Unpacking the (row, column) pairs undoes the interleave, so the offsets come out
  // in pixel order.
  __m256i packedColumns;
  __attribute__((target("avx2"))) explicit Lanes(const Band& b)
      : limitX(_mm256_set1_epi16(static_cast<short>(b.limitX))),
        negLimitX(_mm256_set1_epi16(static_cast<short>(-b.limitX))),
        limitY(_mm256_set1_epi16(static_cast<short>(b.limitY))),
        negLimitY(_mm256_set1_epi16(static_cast<short>(-b.limitY))),
        lastColumn(_mm256_set1_epi16(static_cast<short>(b.width - 1))),
        lastRow(_mm256_set1_epi16(static_cast<short>(b.height - 1))),
        pitchAndFour(_mm256_set1_epi32((4 << 16) | b.pitch)),
        packedColumns(_mm256_setr_epi16(0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15)) {}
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
inline std::int64_t sampleOffset(const Band& b, const std::int32_t* h, int x, int y) {
  const std::int32_t dx = clampTo(quarterSlope(h[1], h[0]), -b.limitX, b.limitX);
  const std::int32_t dy = clampTo(quarterSlope(h[b.width], h[0]), -b.limitY, b.limitY);
  return static_cast<std::int64_t>(clampTo(y - dy, 0, b.height - 1)) * b.pitch +
         4 * clampTo(x - dx, 0, b.width - 1);
}

// The limited shifts of the samples of interior pixels x .. x + 15 of a row, whose height
// cells start at h, in sixteen 16-bit lanes (packed as Lanes::packedColumns says).
struct Shifts {
  __m256i dx, dy;
};

__attribute__((target("avx2"))) inline Shifts shiftsOf(const std::int32_t* h, std::int64_t w,
                                                       const Lanes& k) {
  const __m256i h0 = load(h);
  const __m256i h1 = load(h + 8);
  const __m256i slopeX =
      _mm256_packs_epi32(_mm256_srai_epi32(_mm256_sub_epi32(load(h + 1), h0), 2),
                         _mm256_srai_epi32(_mm256_sub_epi32(load(h + 9), h1), 2));
  const __m256i slopeY =
      _mm256_packs_epi32(_mm256_srai_epi32(_mm256_sub_epi32(load(h + w), h0), 2),
                         _mm256_srai_epi32(_mm256_sub_epi32(load(h + w + 8), h1), 2));
  return {_mm256_min_epi16(_mm256_max_epi16(slopeX, k.negLimitX), k.limitX),
          _mm256_min_epi16(_mm256_max_epi16(slopeY, k.negLimitY), k.limitY)};
}

// Whether none of the sixteen samples moves: each pixel then shows the picture at its own
// place, which is a plain copy of the row's sixteen pixels. Most of the water that moves is
// barely stirred, its slopes too small to shift a sample, so this saves the sixteen single
// reads there.
__attribute__((target("avx2"))) inline bool still(const Shifts& s) {
  const __m256i moved = _mm256_or_si256(s.dx, s.dy);
  return _mm256_testz_si256(moved, moved) != 0;
}

// Byte offsets of the samples of interior pixels x .. x + 15 of row `row`: pixels x .. x + 7
// in `first`, the next eight in `second`.
__attribute__((target("avx2"))) inline void sampleOffsets(const Shifts& s, int x, __m256i row,
                                                          const Lanes& k, __m256i& first,
                                                          __m256i& second) {
  const __m256i columns =
      _mm256_add_epi16(_mm256_set1_epi16(static_cast<short>(x)), k.packedColumns);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i sx =
      _mm256_min_epi16(_mm256_max_epi16(_mm256_sub_epi16(columns, s.dx), zero), k.lastColumn);
  const __m256i sy =
      _mm256_min_epi16(_mm256_max_epi16(_mm256_sub_epi16(row, s.dy), zero), k.lastRow);
  first = _mm256_madd_epi16(_mm256_unpacklo_epi16(sy, sx), k.pitchAndFour);
  second = _mm256_madd_epi16(_mm256_unpackhi_epi16(sy, sx), k.pitchAndFour);
}

// The pictures are read one pixel at a time at offsets taken out of the vector through
// general registers. A gather does the same in one instruction, but where the processor
// carries the microcode fix for gathers (as the recent Intel ones do) it costs more than
// the eight loads; both were measured, in the plain and the blended pass.

// Eight 32-bit offsets as the four 64-bit quarters of a vector, two in each.
struct EightOffsets {
  std::int64_t pair0, pair1, pair2, pair3;
};

__attribute__((target("avx2"))) inline EightOffsets offsetsOf(__m256i v) {
  const __m128i low = _mm256_castsi256_si128(v);
  const __m128i high = _mm256_extracti128_si256(v, 1);
  return {_mm_cvtsi128_si64(low), _mm_extract_epi64(low, 1), _mm_cvtsi128_si64(high),
          _mm_extract_epi64(high, 1)};
}

// The pixel at the lower or upper offset of a pair (offsets are below 2^31, the caller
// keeping the pitch non-negative).
inline std::uint32_t lowerOf(const std::uint8_t* picture, std::int64_t pair) {
  return loadPixel(picture + static_cast<std::uint32_t>(pair));
}
inline std::uint32_t upperOf(const std::uint8_t* picture, std::int64_t pair) {
  return loadPixel(picture + (static_cast<std::uint64_t>(pair) >> 32));
}

__attribute__((target("avx2"))) inline void copyEight(std::uint8_t* out,
                                                      const std::uint8_t* picture, __m256i at) {
  const EightOffsets o = offsetsOf(at);
  storePixel(out, lowerOf(picture, o.pair0));
  storePixel(out + 4, upperOf(picture, o.pair0));
  storePixel(out + 8, lowerOf(picture, o.pair1));
  storePixel(out + 12, upperOf(picture, o.pair1));
  storePixel(out + 16, lowerOf(picture, o.pair2));
  storePixel(out + 20, upperOf(picture, o.pair2));
  storePixel(out + 24, lowerOf(picture, o.pair3));
  storePixel(out + 28, upperOf(picture, o.pair3));
}

__attribute__((target("avx2"))) inline __m256i readEight(const std::uint8_t* picture,
                                                         const EightOffsets& o) {
  const auto lower = [&](std::int64_t pair) { return static_cast<int>(lowerOf(picture, pair)); };
  const auto upper = [&](std::int64_t pair) { return static_cast<int>(upperOf(picture, pair)); };
  return _mm256_setr_epi32(lower(o.pair0), upper(o.pair0), lower(o.pair1), upper(o.pair1),
                           lower(o.pair2), upper(o.pair2), lower(o.pair3), upper(o.pair3));
}

// The sixteen refracted pixels of a step from x on, into out[0 .. 63]: written past the
// cache as one whole line (out then aligned), or with the ordinary stores.
template <bool kPastTheCache>
__attribute__((target("avx2"), always_inline)) inline void writeStep(std::uint8_t* out,
                                                                     const std::uint8_t* picture,
                                                                     const Shifts& s, int x,
                                                                     __m256i row, const Lanes& k) {
  __m256i first, second;
  sampleOffsets(s, x, row, k, first, second);
  if constexpr (kPastTheCache) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(out), readEight(picture, offsetsOf(first)));
    _mm256_stream_si256(reinterpret_cast<__m256i*>(out + 32),
                        readEight(picture, offsetsOf(second)));
  } else {
    copyEight(out, picture, first);
    copyEight(out + 32, picture, second);
  }
}

// The cross-fade of eight pixels, byte by byte. Of the two saturated differences one is
// zero; each is scaled by t with a high-half multiply by t * 256, which is the product
// shifted right by 8, exactly. Unpacking and packing both work within 128-bit halves, so
// the bytes come back in place.
__attribute__((target("avx2"))) inline __m256i blend(__m256i p, __m256i q, __m256i levelHigh) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i up = _mm256_subs_epu8(q, p);
  const __m256i down = _mm256_subs_epu8(p, q);
  const __m256i upScaled =
      _mm256_packus_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi8(up, zero), levelHigh),
                          _mm256_mulhi_epu16(_mm256_unpackhi_epi8(up, zero), levelHigh));
  const __m256i downScaled =
      _mm256_packus_epi16(_mm256_mulhi_epu16(_mm256_unpacklo_epi8(down, zero), levelHigh),
                          _mm256_mulhi_epu16(_mm256_unpackhi_epi8(down, zero), levelHigh));
  return _mm256_sub_epi8(_mm256_add_epi8(p, upScaled), downScaled);
}

__attribute__((target("avx2"))) inline std::uint32_t blendPixel(std::uint32_t p, std::uint32_t q,
                                                                __m256i levelHigh) {
  const __m256i mixed =
      blend(_mm256_castsi128_si256(_mm_cvtsi32_si128(static_cast<int>(p))),
            _mm256_castsi128_si256(_mm_cvtsi32_si128(static_cast<int>(q))), levelHigh);
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(mixed)));
}

// The blended sample of interior pixel (x, y) of a row whose heights start at h, the long
// way. A function of its own, built for AVX2 like its callers: a lambda would not be, and
// handing it a 256-bit vector would then break the calling convention.
__attribute__((target("avx2"))) inline std::uint32_t blendedSample(const Band& b,
                                                                   const std::int32_t* h, int x,
                                                                   int y, __m256i levelHigh) {
  const std::int64_t at = sampleOffset(b, h + x, x, y);
  return blendPixel(loadPixel(b.from + at), loadPixel(b.to + at), levelHigh);
}

// Pixels [begin, end) of a row mixed at their own place.
__attribute__((target("avx2"))) void blendInPlace(std::uint8_t* out, const std::uint8_t* p,
                                                  const std::uint8_t* q, int begin, int end,
                                                  __m256i levelHigh) {
  if (end - begin < 8) {
    for (int x = begin; x < end; ++x)
      storePixel(out + 4 * x, blendPixel(loadPixel(p + 4 * x), loadPixel(q + 4 * x), levelHigh));
    return;
  }
  // Whole vectors, the last one moved back to end at `end`; the pixels it shares with the
  // one before are written twice with the same value.
  for (int x = begin;; x += 8) {
    if (x > end - 8) x = end - 8;
    storePixels(out + 4 * x, blend(loadPixels(p + 4 * x), loadPixels(q + 4 * x), levelHigh));
    if (x == end - 8) break;
  }
}

// Pixels [x0, x1) of a row copied from the picture at their own place.
__attribute__((target("avx2"))) void copySpan(std::uint8_t* out, const std::uint8_t* from, int x0,
                                              int x1) {
  if (x1 - x0 < 8) {
    for (int x = x0; x < x1; ++x) storePixel(out + 4 * x, loadPixel(from + 4 * x));
    return;
  }
  for (int x = x0;; x += 8) {
    if (x > x1 - 8) x = x1 - 8;
    storePixels(out + 4 * x, loadPixels(from + 4 * x));
    if (x == x1 - 8) break;
  }
}

inline int minOf(int a, int b) {
  return a < b ? a : b;
}
inline int maxOf(int a, int b) {
  return a > b ? a : b;
}

// A ring of `B` pixels copies the picture unrefracted: one for the plain pass, two for the
// pass over a picture that already holds the cross-fade (as the blended pass has it).
// Pixels [x0, x1) of row y are written (0 <= x0 < x1 <= W).
template <int B>
__attribute__((target("avx2"))) void refractRow(const Band& b, const Lanes& k, int y, int x0,
                                                int x1) {
  const int w = b.width;
  std::uint8_t* out = b.out + y * b.outPitch;
  const std::uint8_t* from = b.from + static_cast<std::int64_t>(y) * b.pitch;
  if (y < B || y > b.height - 1 - B || w < 2 * B + 1) {
    copySpan(out, from, x0, x1);
    return;
  }
  for (int x = x0; x < minOf(x1, B); ++x) storePixel(out + 4 * x, loadPixel(from + 4 * x));
  for (int x = maxOf(x0, w - B); x < x1; ++x) storePixel(out + 4 * x, loadPixel(from + 4 * x));
  const int begin = maxOf(x0, B), stop = minOf(x1, w - B);
  if (begin >= stop) return;
  const std::int32_t* h = b.src + static_cast<std::int64_t>(y) * w;
  if (stop - begin < 16) {
    for (int x = begin; x < stop; ++x)
      storePixel(out + 4 * x, loadPixel(b.from + sampleOffset(b, h + x, x, y)));
    return;
  }
  const __m256i row = _mm256_set1_epi16(static_cast<short>(y));
  const Ahead ahead(b, x1 - x0);
  // Where the output rows are aligned (as the window's memory is), whole lines of it are
  // written past the cache: the line is never read first, which is a third of what the
  // pass would otherwise move. The pixels before the first aligned line and after the last
  // go the long way.
  if ((reinterpret_cast<std::uintptr_t>(out) & 31) == 0 && stop - begin >= 64) {
    const int first = (begin + 7) & ~7;
    const int end = first + (stop - first) / 16 * 16;
    for (int x = begin; x < first; ++x)
      storePixel(out + 4 * x, loadPixel(b.from + sampleOffset(b, h + x, x, y)));
    for (int x = first; x < end; x += 16) {
      prefetch(h + x + w, ahead.heights);
      prefetch(from + 4 * x, ahead.picture);
      const Shifts shifts = shiftsOf(h + x, w, k);
      if (still(shifts)) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(out + 4 * x), loadPixels(from + 4 * x));
        _mm256_stream_si256(reinterpret_cast<__m256i*>(out + 4 * x + 32),
                            loadPixels(from + 4 * x + 32));
        continue;
      }
      writeStep<true>(out + 4 * x, b.from, shifts, x, row, k);
    }
    for (int x = end; x < stop; ++x)
      storePixel(out + 4 * x, loadPixel(b.from + sampleOffset(b, h + x, x, y)));
    return;
  }
  // Sixteen pixels are one line of each stream: one prefetch per line. The last step is
  // moved back to end at the span's last pixel.
  const int last = stop - 16;
  for (int x = begin;; x += 16) {
    if (x > last) x = last;
    prefetch(h + x + w, ahead.heights);
    prefetch(from + 4 * x, ahead.picture);
    prefetch(out + 4 * x, ahead.output);
    const Shifts shifts = shiftsOf(h + x, w, k);
    if (still(shifts)) {
      storePixels(out + 4 * x, loadPixels(from + 4 * x));
      storePixels(out + 4 * x + 32, loadPixels(from + 4 * x + 32));
    } else {
      writeStep<false>(out + 4 * x, b.from, shifts, x, row, k);
    }
    if (x == last) break;
  }
}

// Whether any of the sixteen samples comes from another place than before.
__attribute__((target("avx2"))) inline bool moved(const Shifts& now, const Shifts& then) {
  const __m256i differ =
      _mm256_or_si256(_mm256_xor_si256(now.dx, then.dx), _mm256_xor_si256(now.dy, then.dy));
  return !_mm256_testz_si256(differ, differ);
}

// Pixels [x0, x1) of row y of the plain or mixed pass (ring B) over an output that holds the
// pass's result from the heights `before`: only the sixteen-pixel steps where a sample moved
// are written, with the ordinary stores (a step left alone must keep its bytes). Whether any
// moved. The ring's pixels show the picture at their own place whatever the heights.
template <int B>
__attribute__((target("avx2"))) int refreshRow(const Band& b, const Lanes& k,
                                               const std::int32_t* before, int y, int x0, int x1) {
  const int w = b.width;
  if (y < B || y > b.height - 1 - B || w < 2 * B + 1) return 0;
  const int begin = maxOf(x0, B), stop = minOf(x1, w - B);
  if (begin >= stop) return 0;
  std::uint8_t* out = b.out + y * b.outPitch;
  const std::int64_t rowStart = static_cast<std::int64_t>(y) * w;
  const std::int32_t* h = b.src + rowStart;
  const std::int32_t* was = before + rowStart;
  int written = 0;
  if (stop - begin < 16) {
    for (int x = begin; x < stop; ++x) {
      const std::int64_t at = sampleOffset(b, h + x, x, y);
      if (at == sampleOffset(b, was + x, x, y)) continue;
      storePixel(out + 4 * x, loadPixel(b.from + at));
      ++written;
    }
    return written;
  }
  const __m256i row = _mm256_set1_epi16(static_cast<short>(y));
  const auto refreshPixel = [&](int x) {
    const std::int64_t at = sampleOffset(b, h + x, x, y);
    if (at == sampleOffset(b, was + x, x, y)) return;
    storePixel(out + 4 * x, loadPixel(b.from + at));
    ++written;
  };
  // As in the whole pass, a step that moved is written past the cache where the output rows
  // are aligned: all sixteen of its pixels, a whole line never read first.
  if ((reinterpret_cast<std::uintptr_t>(out) & 31) == 0 && stop - begin >= 64) {
    const int first = (begin + 7) & ~7;
    const int end = first + (stop - first) / 16 * 16;
    for (int x = begin; x < first; ++x) refreshPixel(x);
    for (int x = first; x < end; x += 16) {
      const Shifts now = shiftsOf(h + x, w, k);
      if (!moved(now, shiftsOf(was + x, w, k))) continue;
      writeStep<true>(out + 4 * x, b.from, now, x, row, k);
      written += 16;
    }
    for (int x = end; x < stop; ++x) refreshPixel(x);
    return written;
  }
  const int last = stop - 16;
  for (int x = begin;; x += 16) {
    if (x > last) x = last;
    const Shifts now = shiftsOf(h + x, w, k);
    if (moved(now, shiftsOf(was + x, w, k))) {
      writeStep<false>(out + 4 * x, b.from, now, x, row, k);
      written += 16;
    }
    if (x == last) break;
  }
  return written;
}

__attribute__((target("avx2"))) void blendRefractRow(const Band& b, const Lanes& k, int y, int x0,
                                                     int x1, __m256i levelHigh) {
  const int w = b.width;
  std::uint8_t* out = b.out + y * b.outPitch;
  const std::int64_t rowStart = static_cast<std::int64_t>(y) * b.pitch;
  const std::uint8_t* from = b.from + rowStart;
  const std::uint8_t* to = b.to + rowStart;
  if (y < 2 || y > b.height - 3 || w < 5) {
    blendInPlace(out, from, to, x0, x1, levelHigh);
    return;
  }
  if (x0 < 2) blendInPlace(out, from, to, x0, minOf(x1, 2), levelHigh);
  if (x1 > w - 2) blendInPlace(out, from, to, maxOf(x0, w - 2), x1, levelHigh);
  const int begin = maxOf(x0, 2), stop = minOf(x1, w - 2);
  if (begin >= stop) return;
  const std::int32_t* h = b.src + static_cast<std::int64_t>(y) * w;
  if (stop - begin < 16) {
    for (int x = begin; x < stop; ++x) {
      const std::int64_t at = sampleOffset(b, h + x, x, y);
      storePixel(out + 4 * x, blendPixel(loadPixel(b.from + at), loadPixel(b.to + at), levelHigh));
    }
    return;
  }
  const __m256i row = _mm256_set1_epi16(static_cast<short>(y));
  const Ahead ahead(b, x1 - x0);
  // As in the plain pass: aligned output rows are written past the cache.
  if ((reinterpret_cast<std::uintptr_t>(out) & 31) == 0 && stop - begin >= 64) {
    const int first = (begin + 7) & ~7;
    const int end = first + (stop - first) / 16 * 16;
    for (int x = begin; x < first; ++x)
      storePixel(out + 4 * x, blendedSample(b, h, x, y, levelHigh));
    for (int x = first; x < end; x += 16) {
      prefetch(h + x + w, ahead.heights);
      prefetch(from + 4 * x, ahead.picture);
      prefetch(to + 4 * x, ahead.picture);
      const Shifts shifts = shiftsOf(h + x, w, k);
      if (still(shifts)) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(out + 4 * x),
                            blend(loadPixels(from + 4 * x), loadPixels(to + 4 * x), levelHigh));
        _mm256_stream_si256(
            reinterpret_cast<__m256i*>(out + 4 * x + 32),
            blend(loadPixels(from + 4 * x + 32), loadPixels(to + 4 * x + 32), levelHigh));
        continue;
      }
      __m256i lo, hi;
      sampleOffsets(shifts, x, row, k, lo, hi);
      const EightOffsets o1 = offsetsOf(lo), o2 = offsetsOf(hi);
      _mm256_stream_si256(reinterpret_cast<__m256i*>(out + 4 * x),
                          blend(readEight(b.from, o1), readEight(b.to, o1), levelHigh));
      _mm256_stream_si256(reinterpret_cast<__m256i*>(out + 4 * x + 32),
                          blend(readEight(b.from, o2), readEight(b.to, o2), levelHigh));
    }
    for (int x = end; x < stop; ++x) storePixel(out + 4 * x, blendedSample(b, h, x, y, levelHigh));
    return;
  }
  // As in the plain pass: one prefetch per line, the last step moved back.
  const int last = stop - 16;
  for (int x = begin;; x += 16) {
    if (x > last) x = last;
    prefetch(h + x + w, ahead.heights);
    prefetch(from + 4 * x, ahead.picture);
    prefetch(to + 4 * x, ahead.picture);
    prefetch(out + 4 * x, ahead.output);
    const Shifts shifts = shiftsOf(h + x, w, k);
    if (still(shifts)) {
      storePixels(out + 4 * x, blend(loadPixels(from + 4 * x), loadPixels(to + 4 * x), levelHigh));
      storePixels(out + 4 * x + 32,
                  blend(loadPixels(from + 4 * x + 32), loadPixels(to + 4 * x + 32), levelHigh));
    } else {
      __m256i first, second;
      sampleOffsets(shifts, x, row, k, first, second);
      const EightOffsets o1 = offsetsOf(first), o2 = offsetsOf(second);
      storePixels(out + 4 * x, blend(readEight(b.from, o1), readEight(b.to, o1), levelHigh));
      storePixels(out + 4 * x + 32, blend(readEight(b.from, o2), readEight(b.to, o2), levelHigh));
    }
    if (x == last) break;
  }
}

}  // namespace

namespace {

// The plain pass (ring 1, both shifts limited to a quarter of the width) and the pass over a
// picture that holds the cross-fade (ring 2, the vertical shift limited to a quarter of the
// height), as the scalar reference has them.
template <int B>
Band ringBand(std::uint8_t* out, int outPitch, const std::int32_t* src, const std::uint8_t* picture,
              int picturePitch, int width, int height) {
  return Band{out,          outPitch, src,    picture,   nullptr,
              picturePitch, width,    height, width / 4, B == 1 ? width / 4 : height / 4};
}

template <int B>
__attribute__((target("avx2"))) void refractRingRows(const Band& b, int firstRow, int rowCount,
                                                     int firstColumn, int columnEnd) {
  const Lanes k(b);
  for (int y = firstRow; y < firstRow + rowCount; ++y)
    refractRow<B>(b, k, y, firstColumn, columnEnd);
  // The rows written past the cache must be in memory before the pass says it is done.
  _mm_sfence();
}

template <int B>
__attribute__((target("avx2"))) int refreshRingRows(const Band& b, const std::int32_t* before,
                                                    int firstRow, int rowCount, int firstColumn,
                                                    int columnEnd) {
  const Lanes k(b);
  int written = 0;
  for (int y = firstRow; y < firstRow + rowCount; ++y)
    written += refreshRow<B>(b, k, before, y, firstColumn, columnEnd);
  _mm_sfence();
  return written;
}

}  // namespace

__attribute__((target("avx2"))) void refractRowsAvx2(std::uint8_t* out, int outPitch,
                                                     const std::int32_t* src,
                                                     const std::uint8_t* from, int picturePitch,
                                                     int width, int height, int firstRow,
                                                     int rowCount, int firstColumn, int columnEnd) {
  refractRingRows<1>(ringBand<1>(out, outPitch, src, from, picturePitch, width, height), firstRow,
                     rowCount, firstColumn, columnEnd);
}

__attribute__((target("avx2"))) void refractMixedRowsAvx2(std::uint8_t* out, int outPitch,
                                                          const std::int32_t* src,
                                                          const std::uint8_t* mixed,
                                                          int picturePitch, int width, int height,
                                                          int firstRow, int rowCount,
                                                          int firstColumn, int columnEnd) {
  refractRingRows<2>(ringBand<2>(out, outPitch, src, mixed, picturePitch, width, height), firstRow,
                     rowCount, firstColumn, columnEnd);
}

__attribute__((target("avx2"))) int refractChangedRowsAvx2(
    std::uint8_t* out, int outPitch, const std::int32_t* src, const std::int32_t* before,
    const std::uint8_t* from, int picturePitch, int width, int height, int firstRow, int rowCount,
    int firstColumn, int columnEnd) {
  return refreshRingRows<1>(ringBand<1>(out, outPitch, src, from, picturePitch, width, height),
                            before, firstRow, rowCount, firstColumn, columnEnd);
}

__attribute__((target("avx2"))) int refractMixedChangedRowsAvx2(
    std::uint8_t* out, int outPitch, const std::int32_t* src, const std::int32_t* before,
    const std::uint8_t* mixed, int picturePitch, int width, int height, int firstRow, int rowCount,
    int firstColumn, int columnEnd) {
  return refreshRingRows<2>(ringBand<2>(out, outPitch, src, mixed, picturePitch, width, height),
                            before, firstRow, rowCount, firstColumn, columnEnd);
}

__attribute__((target("avx2"))) void mixPictureRowsAvx2(std::uint8_t* out, int outPitch,
                                                        const std::uint8_t* from,
                                                        const std::uint8_t* to, int picturePitch,
                                                        int width, int firstRow, int rowCount,
                                                        std::uint8_t fadeLevel) {
  const __m256i levelHigh = _mm256_set1_epi16(static_cast<short>(fadeLevel << 8));
  for (int y = firstRow; y < firstRow + rowCount; ++y) {
    const std::int64_t at = static_cast<std::int64_t>(y) * picturePitch;
    blendInPlace(out + static_cast<std::int64_t>(y) * outPitch, from + at, to + at, 0, width,
                 levelHigh);
  }
}

__attribute__((target("avx2"))) void blendRefractRowsAvx2(
    std::uint8_t* out, int outPitch, const std::int32_t* src, const std::uint8_t* from,
    const std::uint8_t* to, int picturePitch, int width, int height, int firstRow, int rowCount,
    std::uint8_t fadeLevel, int firstColumn, int columnEnd) {
  const Band b{out, outPitch, src, from, to, picturePitch, width, height, width / 4, height / 4};
  const Lanes k(b);
  const __m256i levelHigh = _mm256_set1_epi16(static_cast<short>(fadeLevel << 8));
  for (int y = firstRow; y < firstRow + rowCount; ++y)
    blendRefractRow(b, k, y, firstColumn, columnEnd, levelHigh);
  _mm_sfence();
}

}  // namespace marivelle::kernels
