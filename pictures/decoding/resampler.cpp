#include "pictures/decoding/resampler.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <numeric>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace marivelle::pictures {
namespace {

constexpr int kWeightBits = 14;
constexpr std::int64_t kWeightOne = std::int64_t{1} << kWeightBits;
// The vertical pass leaves values with 7 fractional bits, at most 255 * 2^7 = 32640: with
// the weights (at most 2^14) they fit signed 16 bits, so a pair of taps is one pmaddwd.
constexpr int kLineFractionBits = 7;
constexpr int kVerticalShift = kWeightBits - kLineFractionBits;
constexpr int kHorizontalShift = kWeightBits + kLineFractionBits;
constexpr std::int32_t kVerticalHalf = 1 << (kVerticalShift - 1);
constexpr std::int32_t kHorizontalHalf = 1 << (kHorizontalShift - 1);

// For each target pixel along one direction: a run of consecutive source pixels and
// their weights.
struct Filter {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<std::size_t> offset;    // into weights
  std::vector<std::int16_t> weights;  // each at most 2^14
};

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// All in units of 1 / (2 * targetSize) source pixels, where every quantity is a whole
// number: source pixel x sits at 2 * m * x, target pixel i's centre at (2i + 1) * n - m,
// and the tent's radius is 2 * max(n, m), i.e. max(s, 1) source pixels.
Filter makeFilter(int sourceSize, int targetSize) {
  const std::int64_t n = sourceSize;
  const std::int64_t m = targetSize;
  const std::int64_t unit = 2 * m;
  const std::int64_t radius = 2 * std::max(n, m);

  Filter filter;
  filter.first.resize(targetSize);
  filter.count.resize(targetSize);
  filter.offset.resize(targetSize);
  std::vector<std::int64_t> raw;
  std::vector<std::int64_t> remainder;
  std::vector<int> order;
  for (int i = 0; i < targetSize; ++i) {
    const std::int64_t centre = (2 * std::int64_t{i} + 1) * n - m;
    const std::int64_t lo = floorDiv(centre - radius, unit);
    const std::int64_t hi = floorDiv(centre + radius, unit) + 1;
    const int first = static_cast<int>(std::clamp<std::int64_t>(lo, 0, n - 1));
    const int last = static_cast<int>(std::clamp<std::int64_t>(hi, 0, n - 1));
    raw.assign(static_cast<std::size_t>(last - first + 1), 0);
    for (std::int64_t x = lo; x <= hi; ++x) {
      const std::int64_t distance = x * unit > centre ? x * unit - centre : centre - x * unit;
      if (distance >= radius) continue;
      raw[static_cast<std::size_t>(std::clamp<std::int64_t>(x, 0, n - 1) - first)] +=
          radius - distance;
    }

    // Largest remainder: floor every share, then hand the missing units to the shares
    // that lost the most, the lower source index first among equals.
    const std::int64_t total = std::accumulate(raw.begin(), raw.end(), std::int64_t{0});
    const std::size_t taps = raw.size();
    remainder.resize(taps);
    std::int64_t given = 0;
    filter.offset[i] = filter.weights.size();
    for (std::size_t k = 0; k < taps; ++k) {
      const std::int64_t share = raw[k] * kWeightOne;
      filter.weights.push_back(static_cast<std::int16_t>(share / total));
      remainder[k] = share % total;
      given += share / total;
    }
    order.resize(taps);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
      return remainder[a] != remainder[b] ? remainder[a] > remainder[b] : a < b;
    });
    for (std::int64_t k = 0; k < kWeightOne - given; ++k)
      ++filter.weights[filter.offset[i] + static_cast<std::size_t>(order[k])];
    filter.first[i] = first;
    filter.count[i] = static_cast<int>(taps);
  }
  return filter;
}

// Both passes sum taps in pairs: a pair of 16-bit values times a pair of 16-bit weights
// is one 32-bit sum (pmaddwd on SSE2). An odd last tap pairs with itself at weight 0.
// Integer sums in any grouping are the same, so the SSE2 and the plain code agree to the
// bit.

// One source-wide line of weighted sums of the tap rows, with kLineFractionBits.
void verticalPass(const std::uint8_t* const* tapRows, const std::int16_t* weights, int taps,
                  std::size_t values, std::int16_t* line) {
  std::size_t j = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi32(kVerticalHalf);
  for (; j + 16 <= values; j += 16) {
    __m128i s0 = zero, s1 = zero, s2 = zero, s3 = zero;
    for (int k = 0; k < taps; k += 2) {
      const bool pair = k + 1 < taps;
      const auto* a = reinterpret_cast<const __m128i*>(tapRows[k] + j);
      const auto* b = pair ? reinterpret_cast<const __m128i*>(tapRows[k + 1] + j) : a;
      const std::uint32_t wa = static_cast<std::uint16_t>(weights[k]);
      const std::uint32_t wb = pair ? static_cast<std::uint16_t>(weights[k + 1]) : 0;
      const __m128i w = _mm_set1_epi32(static_cast<int>(wa | wb << 16));
      const __m128i va = _mm_loadu_si128(a), vb = _mm_loadu_si128(b);
      const __m128i lo = _mm_unpacklo_epi8(va, vb), hi = _mm_unpackhi_epi8(va, vb);
      s0 = _mm_add_epi32(s0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), w));
      s1 = _mm_add_epi32(s1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), w));
      s2 = _mm_add_epi32(s2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), w));
      s3 = _mm_add_epi32(s3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), w));
    }
    const auto round = [&](__m128i v) {
      return _mm_srai_epi32(_mm_add_epi32(v, half), kVerticalShift);
    };
    auto* out = reinterpret_cast<__m128i*>(line + j);
    _mm_storeu_si128(out, _mm_packs_epi32(round(s0), round(s1)));
    _mm_storeu_si128(out + 1, _mm_packs_epi32(round(s2), round(s3)));
  }
#endif
  for (; j < values; ++j) {
    std::int32_t sum = 0;
    for (int k = 0; k < taps; ++k) sum += weights[k] * tapRows[k][j];
    line[j] = static_cast<std::int16_t>((sum + kVerticalHalf) >> kVerticalShift);
  }
}

// One target row from the line: blue, green, red rounded to bytes, then 0xFF.
void horizontalPass(const std::int16_t* line, const Filter& columns, int width, std::uint8_t* out) {
  for (int x = 0; x < width; ++x, out += 4) {
    const std::int16_t* w = &columns.weights[columns.offset[x]];
    const std::int16_t* in = line + static_cast<std::size_t>(columns.first[x]) * 4;
    const int taps = columns.count[x];
#if defined(__SSE2__)
    __m128i sum = _mm_setzero_si128();
    for (int k = 0; k < taps; k += 2, in += 8) {
      const bool pair = k + 1 < taps;
      const std::uint32_t wa = static_cast<std::uint16_t>(w[k]);
      const std::uint32_t wb = pair ? static_cast<std::uint16_t>(w[k + 1]) : 0;
      const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in));
      const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pair ? in + 4 : in));
      sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpacklo_epi16(a, b),
                                              _mm_set1_epi32(static_cast<int>(wa | wb << 16))));
    }
    sum = _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(kHorizontalHalf)), kHorizontalShift);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(sum, sum), sum);
    const std::uint32_t pixel = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes)) | 0xFF000000u;
    std::memcpy(out, &pixel, 4);  // x86 is little-endian: B, G, R, 0xFF in memory
#else
    std::int32_t b = 0, g = 0, r = 0;
    for (int k = 0; k < taps; ++k, in += 4) {
      b += w[k] * in[0];
      g += w[k] * in[1];
      r += w[k] * in[2];
    }
    out[0] = static_cast<std::uint8_t>((b + kHorizontalHalf) >> kHorizontalShift);
    out[1] = static_cast<std::uint8_t>((g + kHorizontalHalf) >> kHorizontalShift);
    out[2] = static_cast<std::uint8_t>((r + kHorizontalHalf) >> kHorizontalShift);
    out[3] = 0xFF;
#endif
  }
}

void copyUnchanged(const DecodedImage& source, int pitch, std::uint8_t* target) {
  const std::size_t rowBytes = static_cast<std::size_t>(source.width) * 4;
  for (int y = 0; y < source.height; ++y) {
    std::uint8_t* row = target + static_cast<std::size_t>(y) * pitch;
    std::memcpy(row, source.row(y), rowBytes);
    for (std::size_t x = 3; x < rowBytes; x += 4) row[x] = 0xFF;
  }
}

}  // namespace

bool resamplePicture(const DecodedImage& source, int width, int height, int pitch,
                     std::uint8_t* target) {
  if (source.width < 1 || source.height < 1 ||
      source.pixels.size() < static_cast<std::size_t>(source.width) * source.height * 4)
    return false;
  if (width < 1 || height < 1 || !target || pitch / 4 < width) return false;

  if (source.width == width && source.height == height) {
    copyUnchanged(source, pitch, target);
    return true;
  }

  const Filter columns = makeFilter(source.width, width);
  const Filter rows = makeFilter(source.height, height);
  // Four values per source pixel, the fourth carried along unused: whole pixels keep the
  // loops simple and the loads aligned to pixels.
  const std::size_t lineValues = static_cast<std::size_t>(source.width) * 4;
  std::vector<std::int16_t> line(lineValues);
  std::vector<const std::uint8_t*> tapRows;
  for (int y = 0; y < height; ++y) {
    tapRows.clear();
    for (int k = 0; k < rows.count[y]; ++k) tapRows.push_back(source.row(rows.first[y] + k));
    verticalPass(tapRows.data(), &rows.weights[rows.offset[y]], rows.count[y], lineValues,
                 line.data());
    horizontalPass(line.data(), columns, width, target + static_cast<std::size_t>(y) * pitch);
  }
  return true;
}

}  // namespace marivelle::pictures
