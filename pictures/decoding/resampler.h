#pragma once
// Stretches a decoded picture to exactly the screen's size, in both directions
// independently (the aspect ratio is not kept: the picture fills the screen).
//
// The filter is a separable triangle (tent). Shrinking by a factor s, each target pixel
// weighs the source pixels within s source pixels of its centre by 1 - distance / s, so
// the tents of neighbouring target pixels overlap and every source pixel reaches at least
// one of them with at least half the peak weight: no source pixel is skipped, however
// large the reduction. Enlarging, the tent has a radius of one source pixel, which is
// linear interpolation. A target pixel i has its centre at (i + 0.5) * s - 0.5 in source
// pixels; beyond the picture's edges the edge pixels repeat.
//
// Arithmetic is integer, so every machine gives the same bytes: the weights of each
// target pixel are whole numbers summing to exactly 2^14 (the rounding remainder goes to
// the weights that lost the largest fractions); the vertical pass rounds half up to 7
// fractional bits and the horizontal pass rounds half up to the final byte. Because the weights sum
// exactly, a constant picture stays exactly constant. A source already of the target size
// is copied unchanged. The fourth byte of every target pixel is set to 0xFF; the row tail
// beyond width * 4 bytes is not touched.
//
// Cost: the source is read once per overlapping tent (about twice when shrinking), with
// one source-wide row of intermediate values; the two passes are kernels of
// kernels/resample_kernels.h. RowResampler takes the source row by row as a decoder makes
// it and keeps only the rows the tents of the target row being made reach (about twice the
// vertical reduction factor, plus two): a few of the source's rows, never the whole source.
// resamplePicture gives the same bytes from a whole decoded picture.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pictures/decoded_image.h"
#include "pictures/decoding/row_sink.h"

namespace marivelle::pictures {

// false, and nothing written, when the source holds no picture or the target is not at
// least 1 x 1 with a pitch of at least width * 4.
bool resamplePicture(const DecodedImage& source, int width, int height, int pitch,
                     std::uint8_t* target);

// For each target pixel along one direction: a run of consecutive source pixels and
// their weights.
struct ResampleFilter {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<std::size_t> offset;    // into weights
  std::vector<std::int16_t> weights;  // each at most 2^14
};

// The part of a picture scaled to scaledWidth x scaledHeight that a target shows: the
// width x height scaled pixels from (left, top). Each of them is the pixel the whole
// scaled picture has there, so a window of a picture scaled beyond the screen (a picture
// that fills it) is a crop of the same picture.
struct ScaledWindow {
  int scaledWidth = 0, scaledHeight = 0;
  int left = 0, top = 0, width = 0, height = 0;
};

// Stretches the rows a decoder delivers into a target of width x height pixels with rows
// of pitch bytes, writing each target row as soon as the source rows it needs are in, in
// either row order. begin refuses a source whose rows the filter would have to keep in more
// than limits.maxHeldBytes, and a target that is not at least 1 x 1 with a pitch of
// width * 4; the rows outside width * 4 bytes are never touched. The fourth byte of the
// source is not read: the rows come opaque (a sink in front of this one composites).
class RowResampler final : public RowSink {
 public:
  RowResampler(int width, int height, int pitch, std::uint8_t* target, const DecodeLimits& limits);
  // Only the window of the scaled picture, written with its top left pixel at `target`.
  RowResampler(const ScaledWindow& window, int pitch, std::uint8_t* target,
               const DecodeLimits& limits);

  bool begin(int sourceWidth, int sourceHeight, RowOrder order,
             PixelAlpha alpha = PixelAlpha::Opaque) override;
  const char* refusal() const override { return refusal_; }
  std::uint8_t* nextRow() override;
  void rowDone() override;
  bool complete() const override { return sourceHeight_ > 0 && received_ == sourceHeight_; }

 private:
  std::uint8_t* sourceRow(int y) {
    return held_.data() + static_cast<std::size_t>(y % capacity_) * lineValues_;
  }
  void makeReadyRows();

  ScaledWindow window_;
  int width_, height_, pitch_;
  std::uint8_t* target_;
  DecodeLimits limits_;
  const char* refusal_ = "";

  int sourceWidth_ = 0, sourceHeight_ = 0;
  RowOrder order_ = RowOrder::TopDown;
  bool copy_ = false;              // the source is already of the scaled size
  bool direct_ = false;            // ... and the window is all of it: rows are decoded in place
  ResampleFilter columns_, rows_;  // columns_.first counts from sourceLeft_
  std::size_t lineValues_ = 0;
  int sourceLeft_ = 0;          // the first source column the window's tents reach
  std::size_t spanValues_ = 0;  // the values of the source columns they reach
  int capacity_ = 0;  // source rows kept, a ring indexed by source row
  std::vector<std::uint8_t> held_;
  std::vector<std::int16_t> line_;
  std::vector<const std::uint8_t*> taps_;
  int received_ = 0;
  int nextTarget_ = 0;  // the next target row to make, counting in the order rows come
};

}  // namespace marivelle::pictures
