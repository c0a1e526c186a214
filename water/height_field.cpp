/*
 * Keeps three grids of 32-bit heights and steps the wave over them. propagateBand writes the next
 * step over the older grid, swap makes that grid the newest by exchanging two pointers, and
 * smoothBand fills a separate copy from the newest heights. swap must wait until every band of the
 * step is done, since the bands read both pointers. Writes noted from outside these passes queue
 * up under the index of their allocation until takeNotedWrites hands them over.
 */
#include "water/height_field.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "kernels/water_kernels.h"
#include "water/drop.h"

namespace marivelle::water {
namespace {

constexpr std::size_t kBufferAlignment = 64;

std::int32_t* allocateZeroed(std::size_t cells) {
  std::size_t bytes = cells * sizeof(std::int32_t);
  // aligned_alloc wants a size that is a multiple of the alignment: 9 x 9 cells take 324 bytes,
  // rounded up to 384.
  bytes = (bytes + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
  void* p = std::aligned_alloc(kBufferAlignment, bytes);
  if (p) std::memset(p, 0, bytes);
  return static_cast<std::int32_t*>(p);
}

}  // namespace

RowBands propagationBands(int height) {
  const int q = height / 4;
  // For height 10, q is 2 and the bands are row 1, rows 2-3, rows 4-5 and rows 6-8.
  return {{{1, q - 1}, {q, q}, {2 * q, q}, {3 * q, height - 3 * q - 1}}};
}

bool HeightField::allocate(int width, int height) {
  release();
  if (width < kMinFieldSide || height < kMinFieldSide || width > kMaxFieldSide ||
      height > kMaxFieldSide || std::int64_t{width} * height > kMaxFieldCells)
    return false;
  const std::size_t cells = static_cast<std::size_t>(width) * height;
  first_.reset(allocateZeroed(cells));
  second_.reset(allocateZeroed(cells));
  smoothed_.reset(allocateZeroed(cells));
  if (!first_ || !second_ || !smoothed_) {
    release();
    return false;
  }
  width_ = width;
  height_ = height;
  heights_ = first_.get();
  prior_ = second_.get();
  ++allocations_;
  return true;
}

void HeightField::release() {
  first_.reset();
  second_.reset();
  smoothed_.reset();
  heights_ = prior_ = nullptr;
  width_ = height_ = 0;
  noted_.clear();
  notedWhole_ = false;
}

RowBand HeightField::clampBand(const RowBand& band) const {
  // A pass reads one row above and below each row it writes; keeping the rows inside
  // 1 .. H - 2 keeps every read inside the buffers whatever band a caller passes.
  const int first = std::max(band.firstRow, 1);
  const int end = std::min(band.firstRow + std::max(band.rowCount, 0), height_ - 1);
  // A row cut off at the top is not made up at the bottom: {0, 5} becomes {1, 4}.
  return {first, std::max(end - first, 0)};
}

void HeightField::propagateBand(const RowBand& band, int attenuation) {
  if (!isAllocated()) return;
  const RowBand rows = clampBand(band);
  kernels::activeWaterKernels().propagateRows(prior_, heights_, width_, rows.firstRow, rows.rowCount,
                                     attenuation);
}

void HeightField::swap() { std::swap(heights_, prior_); }

void HeightField::smoothBand(const RowBand& band) {
  if (!isAllocated()) return;
  const RowBand rows = clampBand(band);
  kernels::activeWaterKernels().smoothRows(smoothed_.get(), heights_, width_, rows.firstRow, rows.rowCount);
}

void HeightField::addDrop(int x, int y, int radius, int intensity) {
  if (!isAllocated()) return;
  // The right and bottom edges are exclusive, hence the + 1: x = 10 with radius 3 notes columns 7
  // to 13.
  if (stampDrop(heightsSpan(), x, y, radius, width_, intensity))
    noteHeightsWritten({x - radius, y - radius, x + radius + 1, y + radius + 1});
}

void HeightField::noteWritten(int buffer, const CellRect& cells) {
  if (!isAllocated() || notedWhole_) return;
  if (noted_.size() >= kMaxNotedWrites) {
    noted_.clear();
    notedWhole_ = true;
    return;
  }
  noted_.push_back({buffer, cells});
}

void HeightField::takeNotedWrites(std::vector<NotedWrite>& into) {
  into.clear();
  if (notedWhole_) {
    const CellRect all{0, 0, width_, height_};
    into.push_back({0, all});
    into.push_back({1, all});
  } else {
    // The cleared vector goes back to noted_, so its storage serves the next notes.
    into.swap(noted_);
  }
  notedWhole_ = false;
}

}  // namespace marivelle::water
