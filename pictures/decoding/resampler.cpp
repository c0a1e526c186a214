#include "pictures/decoding/resampler.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <numeric>
#include <vector>

#include "kernels/resample_kernels.h"

namespace marivelle::pictures {
namespace {

constexpr std::int64_t kWeightOne = std::int64_t{1} << kernels::kResampleWeightBits;

using Filter = ResampleFilter;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// All in units of 1 / (2 * targetSize) source pixels, where every quantity is a whole
// number: source pixel x sits at 2 * m * x, target pixel i's centre at (2i + 1) * n - m,
// and the tent's radius is 2 * max(n, m), i.e. max(s, 1) source pixels. Only the target
// pixels from `from` on, `span` of them, are made (entry 0 is target pixel `from`): a
// window of a picture scaled beyond the screen costs what the window costs.
Filter makeFilter(int sourceSize, int targetSize, int from, int span) {
  const std::int64_t n = sourceSize;
  const std::int64_t m = targetSize;
  const std::int64_t unit = 2 * m;
  const std::int64_t radius = 2 * std::max(n, m);

  Filter filter;
  filter.first.resize(span);
  filter.count.resize(span);
  filter.offset.resize(span);
  std::vector<std::int64_t> raw;
  std::vector<std::int64_t> remainder;
  std::vector<int> order;
  for (int e = 0; e < span; ++e) {
    const int i = from + e;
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
    filter.offset[e] = filter.weights.size();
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
      ++filter.weights[filter.offset[e] + static_cast<std::size_t>(order[k])];
    filter.first[e] = first;
    filter.count[e] = static_cast<int>(taps);
  }
  return filter;
}

// Target row y from its tap rows, the source rows first[y] .. first[y] + count[y] - 1.
void makeTargetRow(const kernels::ResampleKernels& passes, const Filter& rows,
                   const Filter& columns, int y, const std::uint8_t* const* tapRows,
                   std::size_t lineValues, std::int16_t* line, int width, std::uint8_t* out) {
  passes.verticalPass(tapRows, &rows.weights[rows.offset[y]], rows.count[y], lineValues, line);
  passes.horizontalPass(line, columns.first.data(), columns.count.data(), columns.offset.data(),
                        columns.weights.data(), width, out);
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

  const Filter columns = makeFilter(source.width, width, 0, width);
  const Filter rows = makeFilter(source.height, height, 0, height);
  // Four values per source pixel, the fourth carried along unused: whole pixels keep the
  // loops simple and the loads aligned to pixels.
  const std::size_t lineValues = static_cast<std::size_t>(source.width) * 4;
  std::vector<std::int16_t> line(lineValues);
  std::vector<const std::uint8_t*> tapRows;
  const kernels::ResampleKernels& passes = kernels::activeResampleKernels();
  for (int y = 0; y < height; ++y) {
    tapRows.clear();
    for (int k = 0; k < rows.count[y]; ++k) tapRows.push_back(source.row(rows.first[y] + k));
    makeTargetRow(passes, rows, columns, y, tapRows.data(), lineValues, line.data(), width,
                  target + static_cast<std::size_t>(y) * pitch);
  }
  return true;
}

RowResampler::RowResampler(int width, int height, int pitch, std::uint8_t* target,
                           const DecodeLimits& limits)
    : RowResampler({width, height, 0, 0, width, height}, pitch, target, limits) {}

RowResampler::RowResampler(const ScaledWindow& window, int pitch, std::uint8_t* target,
                           const DecodeLimits& limits)
    : window_(window),
      width_(window.width),
      height_(window.height),
      pitch_(pitch),
      target_(target),
      limits_(limits) {}

bool RowResampler::begin(int sourceWidth, int sourceHeight, RowOrder order, PixelAlpha) {
  const ScaledWindow& w = window_;
  if (width_ < 1 || height_ < 1 || !target_ || pitch_ / 4 < width_ || w.left < 0 || w.top < 0 ||
      w.scaledWidth - w.left < width_ || w.scaledHeight - w.top < height_) {
    refusal_ = "no screen picture to stretch into";
    return false;
  }
  if (sourceWidth < 1 || sourceHeight < 1) {
    refusal_ = "decoded picture is empty";
    return false;
  }
  sourceWidth_ = sourceWidth;
  sourceHeight_ = sourceHeight;
  order_ = order;
  received_ = 0;
  nextTarget_ = 0;
  lineValues_ = static_cast<std::size_t>(sourceWidth) * 4;
  copy_ = sourceWidth == w.scaledWidth && sourceHeight == w.scaledHeight;
  // The whole picture unchanged: the decoder writes straight into the target.
  direct_ = copy_ && w.left == 0 && w.top == 0 && width_ == sourceWidth && height_ == sourceHeight;
  if (direct_) return true;

  try {
    if (copy_) {
      capacity_ = 1;
      held_.assign(lineValues_, 0);
      return true;
    }
    columns_ = makeFilter(sourceWidth, w.scaledWidth, w.left, width_);
    rows_ = makeFilter(sourceHeight, w.scaledHeight, w.top, height_);
    // The vertical pass makes only the source columns the window's tents reach.
    sourceLeft_ = *std::min_element(columns_.first.begin(), columns_.first.end());
    int sourceRight = sourceLeft_;
    for (int x = 0; x < width_; ++x)
      sourceRight = std::max(sourceRight, columns_.first[x] + columns_.count[x]);
    for (int& first : columns_.first) first -= sourceLeft_;
    spanValues_ = static_cast<std::size_t>(sourceRight - sourceLeft_) * 4;
    // The ring holds as many rows as the widest tent reaches: about twice the reduction
    // factor. Only a picture much taller than the screen needs many.
    capacity_ = *std::max_element(rows_.count.begin(), rows_.count.end());
    if (static_cast<std::int64_t>(capacity_) * static_cast<std::int64_t>(lineValues_) >
        limits_.maxHeldBytes) {
      refusal_ = "picture too large to stretch to the screen in the memory allowed";
      return false;
    }
    held_.assign(static_cast<std::size_t>(capacity_) * lineValues_, 0);
    line_.assign(spanValues_, 0);
    taps_.assign(static_cast<std::size_t>(capacity_), nullptr);
  } catch (const std::bad_alloc&) {
    columns_ = rows_ = Filter{};
    held_ = {};
    line_ = {};
    refusal_ = "out of memory for stretching the picture";
    return false;
  }
  return true;
}

std::uint8_t* RowResampler::nextRow() {
  const int y = order_ == RowOrder::TopDown ? received_ : sourceHeight_ - 1 - received_;
  if (direct_) return target_ + static_cast<std::size_t>(y) * pitch_;
  if (copy_) return held_.data();
  return sourceRow(y);
}

void RowResampler::rowDone() {
  if (direct_) {
    std::uint8_t* row = nextRow();
    for (std::size_t x = 3; x < lineValues_; x += 4) row[x] = 0xFF;
    ++received_;
    return;
  }
  if (copy_) {
    // The window's part of a row of the picture at its own size.
    const int y =
        (order_ == RowOrder::TopDown ? received_ : sourceHeight_ - 1 - received_) - window_.top;
    if (y >= 0 && y < height_) {
      std::uint8_t* out = target_ + static_cast<std::size_t>(y) * pitch_;
      std::memcpy(out, held_.data() + static_cast<std::size_t>(window_.left) * 4,
                  static_cast<std::size_t>(width_) * 4);
      for (int x = 0; x < width_; ++x) out[4 * x + 3] = 0xFF;
    }
    ++received_;
    return;
  }
  ++received_;
  makeReadyRows();
}

// A target row is ready once its last tap row (top down) or its first (bottom up) is in;
// the ring still holds every tap row then, because it holds as many rows as the widest
// tent reaches and each tent reaches no higher than the next one.
void RowResampler::makeReadyRows() {
  const kernels::ResampleKernels& passes = kernels::activeResampleKernels();
  const std::size_t skip = static_cast<std::size_t>(sourceLeft_) * 4;
  while (nextTarget_ < height_) {
    const int y = order_ == RowOrder::TopDown ? nextTarget_ : height_ - 1 - nextTarget_;
    const int first = rows_.first[y];
    const int count = rows_.count[y];
    const bool ready = order_ == RowOrder::TopDown ? first + count <= received_
                                                   : first >= sourceHeight_ - received_;
    if (!ready) return;
    for (int k = 0; k < count; ++k) taps_[k] = sourceRow(first + k) + skip;
    makeTargetRow(passes, rows_, columns_, y, taps_.data(), spanValues_, line_.data(), width_,
                  target_ + static_cast<std::size_t>(y) * pitch_);
    ++nextTarget_;
  }
}

}  // namespace marivelle::pictures
