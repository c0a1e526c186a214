/*
 * Takes decoded rows and scales them into one or more screens of a shared target image. The
 * constructor clips the screens, begin works out a place for each, blackens what may stay
 * uncovered and sets up one RowResampler per screen. After begin succeeds, the decoder fills the
 * buffer from nextRow and calls rowDone, once per source row. With one screen that buffer is the
 * scaler's own; with several it is row_, copied to every scaler.
 */
#include "pictures/decoding/placed_rows.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace marivelle::pictures {
namespace {

// However narrow a picture, its scaled size stays far inside what an int holds.
constexpr std::int64_t kMaxScaledSide = std::int64_t{1} << 30;

// a * b / c rounded to nearest, for positive numbers, limited to [low, kMaxScaledSide].
int scaleSide(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t low) {
  // Adding half the divisor rounds to nearest: 5 * 3 / 2 is (30 + 2) / 4 = 8. Arguments that fit
  // an int cannot overflow the 64-bit sum.
  const std::int64_t v = (2 * a * b + c) / (2 * c);
  return static_cast<int>(std::clamp(v, low, kMaxScaledSide));
}

// Sums are made in 64 bits so that left + width cannot overflow an int. A screen at left -10, 50
// wide, becomes left 0, 40 wide; one wholly outside gets a zero side.
PictureRect clipped(const PictureRect& r, int width, int height) {
  const int left = std::max(r.left, 0), top = std::max(r.top, 0);
  const int right = static_cast<int>(std::min<std::int64_t>(std::int64_t{r.left} + r.width, width));
  const int bottom =
      static_cast<int>(std::min<std::int64_t>(std::int64_t{r.top} + r.height, height));
  return {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

// Does no clipping, so r must lie inside the target.
void fillBlack(PictureImage& target, const PictureRect& r) {
  static constexpr std::uint8_t kBlack[4] = {0, 0, 0, 0xFF};
  for (int y = r.top; y < r.top + r.height; ++y) {
    std::uint8_t* row = target.row(y) + static_cast<std::size_t>(r.left) * 4;
    for (int x = 0; x < r.width; ++x) std::memcpy(row + 4 * x, kBlack, 4);
  }
}

}  // namespace

PlacedPicture placePicture(PictureFit fit, PictureSize picture, const PictureRect& screen) {
  // Sides below 1 count as 1, which keeps the divisions in scaleSide from dividing by zero.
  const std::int64_t w = std::max(picture.width, 1), h = std::max(picture.height, 1);
  const int sw = std::max(screen.width, 1), sh = std::max(screen.height, 1);
  // Whether the picture is wider than the screen for its height.
  const bool wider = w * sh > h * sw;
  PlacedPicture placed;
  switch (fit) {
    case PictureFit::Stretch:
      placed.window = {sw, sh, 0, 0, sw, sh};
      placed.shown = {screen.left, screen.top, sw, sh};
      break;
    // A 4000 x 3000 picture on 1920 x 1080 is not wider, so it gets height 1080, width 1440 and
    // bars of 240. The lower limit of 1 keeps a very thin picture visible.
    case PictureFit::Fit: {
      const int width = wider ? sw : std::min(scaleSide(w, sh, h, 1), sw);
      const int height = wider ? std::min(scaleSide(h, sw, w, 1), sh) : sh;
      placed.window = {width, height, 0, 0, width, height};
      placed.shown = {screen.left + (sw - width) / 2, screen.top + (sh - height) / 2, width,
                      height};
      break;
    }
    // The same picture here gets width 1920 and height 1440, with 180 rows cut at the top. The
    // screen's side as lower limit keeps the cut from going negative.
    case PictureFit::Fill: {
      const int width = wider ? scaleSide(w, sh, h, sw) : sw;
      const int height = wider ? sh : scaleSide(h, sw, w, sh);
      placed.window = {width, height, (width - sw) / 2, (height - sh) / 2, sw, sh};
      placed.shown = {screen.left, screen.top, sw, sh};
      break;
    }
  }
  return placed;
}

PlacedRows::PlacedRows(PictureImage* target, PicturePlacement placement, const DecodeLimits& limits)
    : target_(target), fit_(placement.fit), limits_(limits) {
  if (placement.screens.empty()) placement.screens.push_back({0, 0, target->width, target->height});
  for (const PictureRect& screen : placement.screens) {
    const PictureRect r = clipped(screen, target->width, target->height);
    // Screens outside the target are dropped, so the list can end up empty, which begin refuses.
    if (r.width > 0 && r.height > 0) screens_.push_back(r);
  }
}

PlacedRows::~PlacedRows() = default;

PictureSize PlacedRows::wantedSize(int width, int height) const {
  PictureSize wanted;
  for (const PictureRect& screen : screens_) {
    const ScaledWindow w = placePicture(fit_, {width, height}, screen).window;
    // The two maxima are independent: stretching to 1920 x 1080 and 1200 x 1920 asks for 1920 x
    // 1920, enough for both.
    wanted.width = std::max(wanted.width, w.scaledWidth);
    wanted.height = std::max(wanted.height, w.scaledHeight);
  }
  return wanted;
}

bool PlacedRows::begin(int width, int height, RowOrder order, PixelAlpha alpha) {
  if (screens_.empty()) {
    refusal_ = "no screen picture to stretch into";
    return false;
  }
  width_ = width;
  alpha_ = alpha;
  scalers_.clear();
  std::vector<PlacedPicture> places;
  for (const PictureRect& screen : screens_)
    places.push_back(placePicture(fit_, {width, height}, screen));

  // Black wherever no picture lands: only where a placement leaves something uncovered, so
  // a stretched picture writes every pixel once.
  std::int64_t covered = 0;
  // The sum proves full cover for a single place only: two 960 x 1080 places on the same half of a
  // 1920 x 1080 target add up to its area, yet leave the other half bare.
  for (const PlacedPicture& p : places) covered += std::int64_t{p.shown.width} * p.shown.height;
  if (covered != std::int64_t{target_->width} * target_->height || places.size() > 1)
    fillBlack(*target_, {0, 0, target_->width, target_->height});

  try {
    for (const PlacedPicture& p : places) {
      std::uint8_t* at = target_->row(p.shown.top) + static_cast<std::size_t>(p.shown.left) * 4;
      scalers_.push_back(std::make_unique<RowResampler>(p.window, target_->pitch, at, limits_));
      // The alpha is not passed on, because rowDone has put the row over black before a scaler
      // takes it.
      if (!scalers_.back()->begin(width, height, order)) {
        refusal_ = scalers_.back()->refusal();
        return false;
      }
    }
    if (scalers_.size() > 1) row_.assign(static_cast<std::size_t>(width) * 4, 0);
  } catch (const std::bad_alloc&) {
    scalers_.clear();
    refusal_ = "out of memory for stretching the picture";
    return false;
  }
  return true;
}

std::uint8_t* PlacedRows::nextRow() {
  return scalers_.size() == 1 ? scalers_.front()->nextRow() : row_.data();
}

void PlacedRows::rowDone() {
  // Relies on nextRow giving the same address until the scaler's rowDone moves it on.
  std::uint8_t* row = nextRow();
  // Done before scaling, which mixes colours without regard to alpha: the hidden colour of a
  // transparent pixel would otherwise bleed into its neighbours.
  if (alpha_ == PixelAlpha::Straight) compositeOverBlack(row, width_);
  if (scalers_.size() == 1) return scalers_.front()->rowDone();
  for (const std::unique_ptr<RowResampler>& scaler : scalers_) {
    std::memcpy(scaler->nextRow(), row, row_.size());
    scaler->rowDone();
  }
}

bool PlacedRows::complete() const {
  // std::all_of is true for an empty range, so without this test a sink with no scalers would
  // count as complete.
  return !scalers_.empty() &&
         std::all_of(scalers_.begin(), scalers_.end(), [](const auto& s) { return s->complete(); });
}

}  // namespace marivelle::pictures
