#pragma once
// Where a decoder puts a picture as it decodes it: one row at a time, in the order the file
// stores them. Stretching a picture to the screen then needs only the rows the filter is
// looking at, not the whole picture at its own size (resampler.h), and the same decoders
// still give a whole DecodedImage (ImageRows).
//
// A decoder calls begin once it knows the size and before its bulk work, then for each row
// nextRow, fills the width * 4 bytes it returns completely (blue, green, red, then 0xFF, or
// the pixel's alpha when it said at begin that the picture has some) and calls rowDone. A
// decoder that succeeds has delivered exactly height rows; one that fails may stop after
// any row, and the sink's contents are then not to be used.
//
// Pictures with alpha are shown over black: each pixel's colour times its alpha, before the
// picture is scaled. Doing it first is what makes the scaling right: a filter that mixed a
// transparent pixel's colour (which nobody was meant to see) into its opaque neighbours
// would leave fringes of it round every edge; over black that colour counts for nothing,
// and the scaled picture is the premultiplied one, which over black is the picture shown.

#include <cstdint>
#include <span>
#include <string>

#include "pictures/decoded_image.h"

namespace marivelle::pictures {

// Bitmaps and Targa pictures usually store their bottom row first.
enum class RowOrder { TopDown, BottomUp };

// What the fourth byte of the rows a decoder delivers holds. A picture whose colours are
// premultiplied by their alpha already is over black as it stands: it says Opaque.
enum class PixelAlpha {
  Opaque,    // nothing: the byte is 0xFF
  Straight,  // the pixel's alpha, its colour not multiplied by it
};

// A row of straight-alpha pixels as it shows over black: each colour byte times the alpha,
// rounded to nearest, and 0xFF in the fourth byte. Opaque pixels keep their bytes.
void compositeOverBlack(std::uint8_t* row, int width);

// A size in pixels; 0 x 0 is none.
struct PictureSize {
  int width = 0, height = 0;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

class RowSink {
 public:
  virtual ~RowSink() = default;
  // false when the sink cannot take a picture of this size (refusal() says why); the
  // decoder then stops and fails with that reason. Allocates nothing it cannot have: a
  // lack of memory is a refusal, never an exception.
  virtual bool begin(int width, int height, RowOrder order,
                     PixelAlpha alpha = PixelAlpha::Opaque) = 0;
  // The size the sink will scale a picture of width x height to (the largest, when it
  // shows it more than once), for decoders that can decode at a reduced size; 0 x 0 when it
  // keeps the picture's own size.
  virtual PictureSize wantedSize(int width, int height) const {
    (void)width;
    (void)height;
    return {};
  }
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

// The whole picture at its own size, over black.
class ImageRows final : public RowSink {
 public:
  explicit ImageRows(DecodedImage* image) : image_(image) {}

  bool begin(int width, int height, RowOrder order, PixelAlpha alpha = PixelAlpha::Opaque) override;
  const char* refusal() const override { return refusal_; }
  std::uint8_t* nextRow() override {
    return image_->row(order_ == RowOrder::TopDown ? delivered_ : image_->height - 1 - delivered_);
  }
  void rowDone() override {
    if (alpha_ == PixelAlpha::Straight) compositeOverBlack(nextRow(), image_->width);
    ++delivered_;
  }
  bool complete() const override { return image_->height > 0 && delivered_ == image_->height; }

 private:
  DecodedImage* image_;
  RowOrder order_ = RowOrder::TopDown;
  PixelAlpha alpha_ = PixelAlpha::Opaque;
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
