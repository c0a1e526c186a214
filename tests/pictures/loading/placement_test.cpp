// How a picture is put on the screen: stretched, fitted inside it or filling it, on one
// screen or several. Placement and bars are given by hand; the picture inside must be the
// resampler's own picture of the placed size, pixel for pixel, for a fill the part of it
// the screen shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "pictures/decoding/load_picture.h"
#include "pictures/decoding/placed_rows.h"
#include "pictures/decoding/resampler.h"

namespace marivelle::pictures {
namespace {

DecodedImage noise(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  DecodedImage image;
  image.width = width;
  image.height = height;
  for (int i = 0; i < width * height; ++i)
    image.pixels.insert(image.pixels.end(),
                        {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                         static_cast<std::uint8_t>(random()), 0xFF});
  return image;
}

// A 24-bit Windows bitmap of the picture, bottom row first, as the decoders meet them.
std::vector<std::uint8_t> bitmapOf(const DecodedImage& image) {
  const int stride = (image.width * 3 + 3) / 4 * 4;
  std::vector<std::uint8_t> file;
  const auto u16 = [&](unsigned v) {
    file.insert(file.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
  };
  const auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  file.insert(file.end(), {'B', 'M'});
  u32(54 + stride * image.height), u32(0), u32(54);
  u32(40), u32(image.width), u32(image.height), u16(1), u16(24), u32(0), u32(0), u32(0), u32(0),
      u32(0), u32(0);
  for (int y = image.height - 1; y >= 0; --y) {
    for (int x = 0; x < image.width; ++x)
      file.insert(file.end(), image.row(y) + 4 * x, image.row(y) + 4 * x + 3);
    file.resize(file.size() + stride - image.width * 3, 0);
  }
  return file;
}

PictureImage screenOf(int width, int height) {
  PictureImage screen;
  screen.allocate(width, height, (width * 4 + 63) / 64 * 64);
  // Not black, so a bar that was never painted shows.
  for (std::uint8_t& byte : screen.pixels) byte = 0x5A;
  return screen;
}

// The picture scaled to the window's full size by the resampler itself.
DecodedImage scaledWhole(const DecodedImage& source, const ScaledWindow& w) {
  DecodedImage scaled;
  scaled.width = w.scaledWidth;
  scaled.height = w.scaledHeight;
  scaled.pixels.resize(static_cast<std::size_t>(w.scaledWidth) * w.scaledHeight * 4);
  EXPECT_TRUE(resamplePicture(source, w.scaledWidth, w.scaledHeight, w.scaledWidth * 4,
                              scaled.pixels.data()));
  return scaled;
}

// Every pixel of `screen` is the scaled picture where the placement shows it, black
// elsewhere.
::testing::AssertionResult showsPlaced(const PictureImage& screen, const DecodedImage& source,
                                       const std::vector<PlacedPicture>& places) {
  std::vector<DecodedImage> scaled;
  for (const PlacedPicture& p : places) scaled.push_back(scaledWhole(source, p.window));
  for (int y = 0; y < screen.height; ++y)
    for (int x = 0; x < screen.width; ++x) {
      std::uint8_t want[4] = {0, 0, 0, 0xFF};
      for (std::size_t i = 0; i < places.size(); ++i) {
        const PlacedPicture& p = places[i];
        const int sx = x - p.shown.left, sy = y - p.shown.top;
        if (sx < 0 || sy < 0 || sx >= p.shown.width || sy >= p.shown.height) continue;
        const std::uint8_t* s = scaled[i].row(sy + p.window.top) + 4 * (sx + p.window.left);
        std::copy(s, s + 4, want);
      }
      const std::uint8_t* got = screen.row(y) + 4 * x;
      if (!std::equal(want, want + 4, got))
        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") is " << int(got[0]) << "," << int(got[1]) << ","
               << int(got[2]) << "," << int(got[3]) << ", expected " << int(want[0]) << ","
               << int(want[1]) << "," << int(want[2]) << "," << int(want[3]);
    }
  return ::testing::AssertionSuccess();
}

struct PlaceCase {
  const char* what;
  PictureFit fit;
  int pictureWidth, pictureHeight;
  int screenWidth, screenHeight;
  PictureRect shown;    // where the picture lands
  ScaledWindow window;  // the picture scaled, and the part of it shown
  friend void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.what; }
};

// Rounded to nearest; offsets round down.
const PlaceCase kPlaceCases[] = {
    {"portrait_fit_4x3", PictureFit::Fit, 12, 18, 40, 30, {10, 0, 20, 30}, {20, 30, 0, 0, 20, 30}},
    {"portrait_fill_4x3",
     PictureFit::Fill,
     12,
     18,
     40,
     30,
     {0, 0, 40, 30},
     {40, 60, 0, 15, 40, 30}},
    {"landscape_fit_4x3", PictureFit::Fit, 30, 8, 40, 30, {0, 9, 40, 11}, {40, 11, 0, 0, 40, 11}},
    {"landscape_fill_4x3",
     PictureFit::Fill,
     30,
     8,
     40,
     30,
     {0, 0, 40, 30},
     {113, 30, 36, 0, 40, 30}},
    {"square_fit_4x3", PictureFit::Fit, 10, 10, 40, 30, {5, 0, 30, 30}, {30, 30, 0, 0, 30, 30}},
    {"square_fill_4x3", PictureFit::Fill, 10, 10, 40, 30, {0, 0, 40, 30}, {40, 40, 0, 5, 40, 30}},
    {"tiny_fit_4x3", PictureFit::Fit, 2, 2, 40, 30, {5, 0, 30, 30}, {30, 30, 0, 0, 30, 30}},
    {"tiny_strip_fill_4x3",
     PictureFit::Fill,
     3,
     1,
     40,
     30,
     {0, 0, 40, 30},
     {90, 30, 25, 0, 40, 30}},
    {"tiny_strip_fit_4x3", PictureFit::Fit, 3, 1, 40, 30, {0, 8, 40, 13}, {40, 13, 0, 0, 40, 13}},
    {"portrait_fit_wide", PictureFit::Fit, 12, 18, 64, 27, {23, 0, 18, 27}, {18, 27, 0, 0, 18, 27}},
    {"landscape_fit_wide", PictureFit::Fit, 30, 8, 64, 27, {0, 5, 64, 17}, {64, 17, 0, 0, 64, 17}},
    {"square_fill_wide", PictureFit::Fill, 10, 10, 64, 27, {0, 0, 64, 27}, {64, 64, 0, 18, 64, 27}},
    {"landscape_fit_tall", PictureFit::Fit, 30, 8, 20, 36, {0, 15, 20, 5}, {20, 5, 0, 0, 20, 5}},
    {"landscape_fill_tall",
     PictureFit::Fill,
     30,
     8,
     20,
     36,
     {0, 0, 20, 36},
     {135, 36, 57, 0, 20, 36}},
    {"portrait_fill_tall",
     PictureFit::Fill,
     12,
     18,
     20,
     36,
     {0, 0, 20, 36},
     {24, 36, 2, 0, 20, 36}},
    {"portrait_fit_square",
     PictureFit::Fit,
     12,
     18,
     17,
     17,
     {3, 0, 11, 17},
     {11, 17, 0, 0, 11, 17}},
    {"landscape_fill_square",
     PictureFit::Fill,
     30,
     8,
     17,
     17,
     {0, 0, 17, 17},
     {64, 17, 23, 0, 17, 17}},
    {"same_shape_fit", PictureFit::Fit, 20, 15, 40, 30, {0, 0, 40, 30}, {40, 30, 0, 0, 40, 30}},
    {"own_size_fill", PictureFit::Fill, 40, 30, 40, 30, {0, 0, 40, 30}, {40, 30, 0, 0, 40, 30}},
    {"own_width_fill_cut",
     PictureFit::Fill,
     40,
     34,
     40,
     30,
     {0, 0, 40, 30},
     {40, 34, 0, 2, 40, 30}},
    {"larger_fill_cut", PictureFit::Fill, 80, 64, 40, 30, {0, 0, 40, 30}, {40, 32, 0, 1, 40, 30}},
    {"own_size_fit_centred",
     PictureFit::Fit,
     20,
     30,
     40,
     30,
     {10, 0, 20, 30},
     {20, 30, 0, 0, 20, 30}},
    {"stretch", PictureFit::Stretch, 12, 18, 40, 30, {0, 0, 40, 30}, {40, 30, 0, 0, 40, 30}},
};

class Placement : public ::testing::TestWithParam<PlaceCase> {};

bool sameWindow(const ScaledWindow& a, const ScaledWindow& b) {
  return a.scaledWidth == b.scaledWidth && a.scaledHeight == b.scaledHeight && a.left == b.left &&
         a.top == b.top && a.width == b.width && a.height == b.height;
}

TEST_P(Placement, PutsThePictureWhereItsFitSaysAndBlackAroundIt) {
  const PlaceCase& c = GetParam();
  const PlacedPicture placed =
      placePicture(c.fit, {c.pictureWidth, c.pictureHeight}, {0, 0, c.screenWidth, c.screenHeight});
  EXPECT_EQ(placed.shown, c.shown);
  EXPECT_TRUE(sameWindow(placed.window, c.window))
      << placed.window.scaledWidth << "x" << placed.window.scaledHeight << " from "
      << placed.window.left << "," << placed.window.top;

  // Through the whole load: a bitmap file decoded row by row into the screen picture.
  const DecodedImage picture = noise(c.pictureWidth, c.pictureHeight, 7);
  PictureImage screen = screenOf(c.screenWidth, c.screenHeight);
  std::string why;
  ASSERT_TRUE(
      loadPicture(std::span<const std::uint8_t>(bitmapOf(picture)), &screen, {}, &why, {c.fit, {}}))
      << why;
  EXPECT_TRUE(showsPlaced(screen, picture, {PlacedPicture{c.shown, c.window}}));
}

INSTANTIATE_TEST_SUITE_P(Fits, Placement, ::testing::ValuesIn(kPlaceCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(Placement, EachScreenShowsThePictureInItsOwnRectangle) {
  // Two screens side by side and a third apart, on a picture wider than all of them; what
  // lies outside every screen is black.
  const std::vector<PictureRect> screens = {{0, 0, 30, 20}, {30, 0, 20, 30}, {52, 24, 10, 6}};
  const DecodedImage picture = noise(16, 9, 3);
  for (const PictureFit fit : {PictureFit::Stretch, PictureFit::Fit, PictureFit::Fill}) {
    SCOPED_TRACE(static_cast<int>(fit));
    PictureImage screen = screenOf(64, 32);
    std::string why;
    ASSERT_TRUE(loadPicture(std::span<const std::uint8_t>(bitmapOf(picture)), &screen, {}, &why,
                            {fit, screens}))
        << why;
    std::vector<PlacedPicture> places;
    for (const PictureRect& s : screens) places.push_back(placePicture(fit, {16, 9}, s));
    EXPECT_TRUE(showsPlaced(screen, picture, places));
  }
}

TEST(Placement, AStretchedPictureIsTheResamplersWholePicture) {
  // Stretch is what the program always did: no bars, nothing cut, every pixel written once.
  const DecodedImage picture = noise(13, 29, 11);
  PictureImage screen = screenOf(37, 21);
  ASSERT_TRUE(loadPicture(std::span<const std::uint8_t>(bitmapOf(picture)), &screen));
  PictureImage expected = screenOf(37, 21);
  ASSERT_TRUE(resamplePicture(picture, 37, 21, expected.pitch, expected.pixels.data()));
  EXPECT_EQ(screen.pixels, expected.pixels) << "row tails included";
}

TEST(Placement, AJpegIsDecodedAtTheScaleItsPlacedSizeNeeds) {
  // A fill needs more of the picture than the screen's size: the size asked of a decoder
  // that can shrink is the placed one.
  PictureImage screen = screenOf(100, 30);
  PlacedRows fill(&screen, {PictureFit::Fill, {}}, {});
  EXPECT_EQ(fill.wantedSize(800, 600), (PictureSize{100, 75}));
  PlacedRows fit(&screen, {PictureFit::Fit, {}}, {});
  EXPECT_EQ(fit.wantedSize(800, 600), (PictureSize{40, 30}));
  PlacedRows two(&screen, {PictureFit::Fit, {{0, 0, 50, 30}, {50, 0, 50, 10}}}, {});
  EXPECT_EQ(two.wantedSize(800, 600), (PictureSize{40, 30})) << "the largest of its places";
}

}  // namespace
}  // namespace marivelle::pictures
