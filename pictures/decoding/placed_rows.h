#pragma once
// The sink a picture is decoded into on its way to the screen: each row shown over black
// when it has alpha, then scaled into every screen of the placement, in the place the fit
// gives it there. What no picture covers (the bars of a fitted picture, and whatever lies
// outside every screen) is black.

#include <memory>
#include <vector>

#include "pictures/decoding/resampler.h"
#include "pictures/decoding/row_sink.h"
#include "pictures/picture_image.h"
#include "pictures/picture_placement.h"

namespace marivelle::pictures {

// Where a picture of the given size goes in one screen: `window` is the picture scaled (for
// a fill, beyond the screen) and the part of it shown; `shown` is where that part lands, a
// rectangle inside the screen's. Every size is at least one pixel. Offsets round down, so a
// bar or a cut that cannot be split evenly is a pixel larger at the bottom and the right.
struct PlacedPicture {
  PictureRect shown;
  ScaledWindow window;
};
PlacedPicture placePicture(PictureFit fit, PictureSize picture, const PictureRect& screen);

class PlacedRows final : public RowSink {
 public:
  // `target` is allocated at the screen picture's size and pitch; screens are clipped to it.
  PlacedRows(PictureImage* target, PicturePlacement placement, const DecodeLimits& limits);
  ~PlacedRows() override;

  bool begin(int width, int height, RowOrder order, PixelAlpha alpha = PixelAlpha::Opaque) override;
  PictureSize wantedSize(int width, int height) const override;
  const char* refusal() const override { return refusal_; }
  std::uint8_t* nextRow() override;
  void rowDone() override;
  bool complete() const override;

 private:
  PictureImage* target_;
  std::vector<PictureRect> screens_;  // clipped, each at least one pixel
  PictureFit fit_;
  DecodeLimits limits_;
  const char* refusal_ = "";
  int width_ = 0;
  PixelAlpha alpha_ = PixelAlpha::Opaque;
  std::vector<std::unique_ptr<RowResampler>> scalers_;
  std::vector<std::uint8_t> row_;  // the row being decoded, when it goes to several screens
};

}  // namespace marivelle::pictures
