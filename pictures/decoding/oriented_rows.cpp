/*
 * A sink placed between a decoder and the real sink, so that the latter receives the picture
 * upright. Orientations that keep width and height pass each row straight through, reversing the
 * row order or mirroring in place; those that swap them collect the whole picture and hand it on
 * after its last row.
 */
#include "pictures/decoding/oriented_rows.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace marivelle::pictures {
namespace {

RowOrder reversed(RowOrder order) {
  return order == RowOrder::TopDown ? RowOrder::BottomUp : RowOrder::TopDown;
}

// Swaps whole four-byte pixels from the ends inward; of five, the middle one stays.
void mirror(std::uint8_t* row, int width) {
  for (int a = 0, b = width - 1; a < b; ++a, --b)
    std::swap_ranges(row + 4 * a, row + 4 * a + 4, row + 4 * b);
}

}  // namespace

// Values outside 1 to 8 count as 1, already upright.
OrientedRows::OrientedRows(RowSink& upright, int orientation, const DecodeLimits& limits)
    : upright_(upright),
      orientation_(orientation >= 1 && orientation <= 8 ? orientation : 1),
      limits_(limits) {}

// The sink thinks in upright sizes: a stored 4000 x 3000 is asked about as 3000 x 4000, and an
// answer of 1080 x 1440 goes back as 1440 x 1080.
PictureSize OrientedRows::wantedSize(int width, int height) const {
  if (!turns()) return upright_.wantedSize(width, height);
  const PictureSize wanted = upright_.wantedSize(height, width);
  return {wanted.height, wanted.width};
}

bool OrientedRows::begin(int width, int height, RowOrder order, PixelAlpha alpha) {
  width_ = width;
  height_ = height;
  order_ = order;
  received_ = 0;
  if (!turns()) {
    // 3 and 4 are upside down: the same rows, taken the other way round.
    const bool flips = orientation_ == 3 || orientation_ == 4;
    return upright_.begin(width, height, flips ? reversed(order) : order, alpha);
  }
  // Computed in 64 bits, as 30000 x 20000 x 4 already exceeds a 32-bit int.
  const std::int64_t bytes = std::int64_t{width} * height * 4;
  if (width < 1 || height < 1 || bytes > limits_.maxHeldBytes) {
    refusal_ = "picture too large to turn upright in the memory allowed";
    return false;
  }
  try {
    whole_.assign(static_cast<std::size_t>(bytes), 0);
  } catch (const std::bad_alloc&) {
    refusal_ = "out of memory for turning the picture upright";
    return false;
  }
  // Always top down, because handOnTurned produces rows that way whatever order they arrived in.
  return upright_.begin(height, width, RowOrder::TopDown, alpha);
}

std::uint8_t* OrientedRows::nextRow() {
  if (!turns()) return upright_.nextRow();
  // Bottom up with 100 rows, the first received is row 99. Only rowDone advances the count.
  const int y = order_ == RowOrder::TopDown ? received_ : height_ - 1 - received_;
  return whole_.data() + static_cast<std::size_t>(y) * width_ * 4;
}

void OrientedRows::rowDone() {
  if (!turns()) {
    // Counts on the sink returning the row just filled again until its rowDone is called.
    if (mirrorsRows()) mirror(upright_.nextRow(), width_);
    upright_.rowDone();
    return;
  }
  if (++received_ == height_) handOnTurned();
}

// Upright row r of the turned picture (width_ rows of height_ pixels), pixel c, is stored
// pixel (x, y) of the picture as decoded:
//   5: (r, c)   6: (r, H - 1 - c)   7: (W - 1 - r, H - 1 - c)   8: (W - 1 - r, c)
void OrientedRows::handOnTurned() {
  // For example, with orientation 6 and 4 x 3 stored, the first upright pixel comes from (0, 2),
  // the bottom left.
  const std::size_t stride = static_cast<std::size_t>(width_) * 4;
  for (int r = 0; r < width_; ++r) {
    std::uint8_t* out = upright_.nextRow();
    const int x = orientation_ == 5 || orientation_ == 6 ? r : width_ - 1 - r;
    const bool upward = orientation_ == 6 || orientation_ == 7;
    for (int c = 0; c < height_; ++c) {
      const int y = upward ? height_ - 1 - c : c;
      std::memcpy(out + 4 * static_cast<std::size_t>(c), whole_.data() + y * stride + 4 * x, 4);
    }
    upright_.rowDone();
    if (limits_.cancelled()) break;
  }
  whole_ = {};
}

}  // namespace marivelle::pictures
