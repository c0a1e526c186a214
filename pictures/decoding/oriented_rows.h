#pragma once
// A sink in front of another that turns the picture upright as its Exif orientation says
// (exif_orientation.h), before it is scaled: mirroring left to right is done row by row,
// top to bottom by taking the rows in the other order; the four orientations that turn
// the picture on its side need the whole picture first, and are refused when it would
// take more than DecodeLimits::maxHeldBytes.

#include <vector>

#include "pictures/decoding/row_sink.h"

namespace marivelle::pictures {

class OrientedRows final : public RowSink {
 public:
  // `orientation` outside 1 to 8 counts as 1.
  OrientedRows(RowSink& upright, int orientation, const DecodeLimits& limits);

  bool begin(int width, int height, RowOrder order, PixelAlpha alpha = PixelAlpha::Opaque) override;
  PictureSize wantedSize(int width, int height) const override;
  const char* refusal() const override { return refusal_ ? refusal_ : upright_.refusal(); }
  std::uint8_t* nextRow() override;
  void rowDone() override;
  bool complete() const override { return upright_.complete(); }

 private:
  bool turns() const { return orientation_ >= 5; }
  bool mirrorsRows() const { return orientation_ == 2 || orientation_ == 3; }
  void handOnTurned();

  RowSink& upright_;
  int orientation_;
  DecodeLimits limits_;
  const char* refusal_ = nullptr;
  int width_ = 0, height_ = 0;
  RowOrder order_ = RowOrder::TopDown;
  int received_ = 0;
  std::vector<std::uint8_t> whole_;  // the stored picture, top row first, when it turns
};

}  // namespace marivelle::pictures
