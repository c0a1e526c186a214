/*
 * Sizes the whole-picture sink's buffer at four bytes per pixel, then rewinds its row counter;
 * both kinds of refusal return before the image's width and height change.
 */
#include "pictures/decoding/row_sink.h"

#include <new>

namespace marivelle::pictures {

bool ImageRows::begin(int width, int height, RowOrder order) {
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
  image_->width = width;
  image_->height = height;
  order_ = order;
  delivered_ = 0;
  return true;
}

}  // namespace marivelle::pictures
