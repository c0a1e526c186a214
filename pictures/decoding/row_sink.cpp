/*
 * Composites straight-alpha rows over black in place, and sizes a caller's image to receive rows.
 */
#include "pictures/decoding/row_sink.h"

#include <new>

namespace marivelle::pictures {

void compositeOverBlack(std::uint8_t* row, int width) {
  for (int x = 0; x < width; ++x, row += 4) {
    const unsigned alpha = row[3];
    if (alpha == 0xFF) continue;
    for (int c = 0; c < 3; ++c) {
      // Divides by 255 and rounds without a division: colour 200 at alpha 128 gives t = 25728,
      // then (25728 + 100) >> 8 = 100.
      const unsigned t = row[c] * alpha + 128;
      row[c] = static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
    }
    row[3] = 0xFF;
  }
}

bool ImageRows::begin(int width, int height, RowOrder order, PixelAlpha alpha) {
  if (width < 1 || height < 1) {
    refusal_ = "decoded picture is empty";
    return false;
  }
  try {
    image_->pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  } catch (const std::bad_alloc&) {
    refusal_ = "out of memory for the picture";
    return false;
  }
  // Set only once the pixels are allocated, so a refusal keeps the old dimensions.
  image_->width = width;
  image_->height = height;
  order_ = order;
  alpha_ = alpha;
  delivered_ = 0;
  return true;
}

}  // namespace marivelle::pictures
