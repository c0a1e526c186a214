#pragma once
// Where a decoder puts a picture as it decodes it: one row at a time, in the order the file
// stores them. Stretching a picture to the screen then needs only the rows the filter is
// looking at, not the whole picture at its own size (resampler.h), and the same decoders
// still give a whole DecodedImage (ImageRows).
//
// A decoder calls begin once it knows the size and before its bulk work, then for each row
// nextRow, fills the width * 4 bytes it returns completely (blue, green, red, 0xFF) and
// calls rowDone. A decoder that succeeds has delivered exactly height rows; one that fails
// may stop after any row, and the sink's contents are then not to be used.

#include <cstdint>
#include <span>
#include <string>

#include "pictures/decoded_image.h"

namespace marivelle::pictures {

// Bitmaps and Targa pictures usually store their bottom row first.
enum class RowOrder { TopDown, BottomUp };

class RowSink {
 public:
  virtual ~RowSink() = default;
  // false when the sink cannot take a picture of this size (refusal() says why); the
  // decoder then stops and fails with that reason. Allocates nothing it cannot have: a
  // lack of memory is a refusal, never an exception.
  virtual bool begin(int width, int height, RowOrder order) = 0;
  // A short text of ours, for a refused begin.
  virtual const char* refusal() const = 0;
  virtual std::uint8_t* nextRow() = 0;
  virtual void rowDone() = 0;
  // Every row of the picture was delivered.
  virtual bool complete() const = 0;
};

// The row form of every decoder.
using RowDecodeFunction = bool (*)(std::span<const std::uint8_t> data, const DecodeLimits& limits,
                                   RowSink& rows, std::string* error);

// The whole picture at its own size.
class ImageRows final : public RowSink {
 public:
  explicit ImageRows(DecodedImage* image) : image_(image) {}

  bool begin(int width, int height, RowOrder order) override;
  const char* refusal() const override { return refusal_; }
  std::uint8_t* nextRow() override {
    return image_->row(order_ == RowOrder::TopDown ? delivered_ : image_->height - 1 - delivered_);
  }
  void rowDone() override { ++delivered_; }
  bool complete() const override { return image_->height > 0 && delivered_ == image_->height; }

 private:
  DecodedImage* image_;
  RowOrder order_ = RowOrder::TopDown;
  int delivered_ = 0;
  const char* refusal_ = "";
};

// What each decoder's whole-image form does with its row form: the image when every row
// came; otherwise false, and *out as it was.
template <typename DecodeRows>
bool decodeWholeImage(DecodedImage* out, std::string* error, DecodeRows&& decodeRows) {
  DecodedImage image;
  ImageRows rows(&image);
  if (!decodeRows(rows)) return false;
  if (!rows.complete()) {
    if (error) *error = "picture ended before its last row";
    return false;
  }
  *out = std::move(image);
  return true;
}

}  // namespace marivelle::pictures
