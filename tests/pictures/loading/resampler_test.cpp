#include "pictures/decoding/resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace marivelle::pictures {
namespace {

constexpr std::uint8_t kUntouched = 0xAB;

DecodedImage filled(int width, int height, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
  DecodedImage image;
  image.width = width;
  image.height = height;
  for (int i = 0; i < width * height; ++i) image.pixels.insert(image.pixels.end(), {b, g, r, 0x00});
  return image;
}

void setPixel(DecodedImage* image, int x, int y, std::uint8_t value) {
  std::uint8_t* p = image->row(y) + 4 * x;
  p[0] = p[1] = p[2] = value;
}

// A target with a row tail and one spare row, all marked, so that writing outside the
// picture shows.
struct Target {
  int width, height, pitch;
  std::vector<std::uint8_t> bytes;

  Target(int w, int h, int tail = 12)
      : width(w),
        height(h),
        pitch(w * 4 + tail),
        bytes(static_cast<std::size_t>(pitch) * (h + 1), kUntouched) {}
  bool resample(const DecodedImage& source) {
    return resamplePicture(source, width, height, pitch, bytes.data());
  }
  const std::uint8_t* pixel(int x, int y) const {
    return bytes.data() + static_cast<std::size_t>(y) * pitch + 4 * x;
  }
  bool outsideUntouched() const {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const std::size_t y = i / pitch, xByte = i % pitch;
      const bool inside =
          y < static_cast<std::size_t>(height) && xByte < static_cast<std::size_t>(width) * 4;
      if (!inside && bytes[i] != kUntouched) return false;
    }
    return true;
  }
};

struct SizeCase {
  int sourceWidth, sourceHeight, width, height;
  friend void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.sourceWidth << "x" << c.sourceHeight << " to " << c.width << "x" << c.height;
  }
};

std::string sizeName(const ::testing::TestParamInfo<SizeCase>& info) {
  const SizeCase& c = info.param;
  return std::to_string(c.sourceWidth) + "x" + std::to_string(c.sourceHeight) + "_to_" +
         std::to_string(c.width) + "x" + std::to_string(c.height);
}

class ResampleSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ResampleSizes, KeepsAConstantPictureExactlyConstantAndStaysInsideTheTarget) {
  const SizeCase& c = GetParam();
  Target target(c.width, c.height);
  ASSERT_TRUE(target.resample(filled(c.sourceWidth, c.sourceHeight, 17, 200, 99)));
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      const std::uint8_t* p = target.pixel(x, y);
      ASSERT_EQ(p[0], 17) << x << "," << y;
      ASSERT_EQ(p[1], 200) << x << "," << y;
      ASSERT_EQ(p[2], 99) << x << "," << y;
      ASSERT_EQ(p[3], 0xFF) << x << "," << y;
    }
  EXPECT_TRUE(target.outsideUntouched());
}

INSTANTIATE_TEST_SUITE_P(Sizes, ResampleSizes,
                         ::testing::Values(SizeCase{120, 90, 12, 9},      // shrink 10x
                                           SizeCase{1000, 7, 13, 3},      // shrink by odd factors
                                           SizeCase{13, 7, 40, 30},       // enlarge
                                           SizeCase{780, 520, 192, 108},  // stretch both ways
                                           SizeCase{30, 200, 300, 20},    // wider, lower
                                           SizeCase{1, 1, 17, 9},         // a single pixel
                                           SizeCase{64, 48, 1, 1},        // to a single pixel
                                           SizeCase{5, 400, 5, 7}),       // one direction only
                         sizeName);

// Every source pixel must reach the result: a single bright pixel on black, or a single
// dark one on white, changes the target wherever it lies, most of all in the target
// pixel that covers it.
class EveryPixelCounts : public ::testing::TestWithParam<SizeCase> {};

TEST_P(EveryPixelCounts, ASinglePixelAnywhereChangesTheResult) {
  const SizeCase& c = GetParam();
  const int scaleX = c.sourceWidth / c.width, scaleY = c.sourceHeight / c.height;
  for (const bool bright : {true, false}) {
    const std::uint8_t ground = bright ? 0 : 255, spot = bright ? 255 : 0;
    DecodedImage source = filled(c.sourceWidth, c.sourceHeight, ground, ground, ground);
    for (int sy = 0; sy < c.sourceHeight; ++sy)
      for (int sx = 0; sx < c.sourceWidth; ++sx) {
        setPixel(&source, sx, sy, spot);
        Target target(c.width, c.height);
        ASSERT_TRUE(target.resample(source));
        setPixel(&source, sx, sy, ground);

        // How far each target pixel moved towards the spot; the most where it lies.
        int most = 0, mostX = -1, mostY = -1;
        for (int y = 0; y < c.height; ++y)
          for (int x = 0; x < c.width; ++x) {
            const int moved = std::abs(target.pixel(x, y)[1] - ground);
            if (moved > most) most = moved, mostX = x, mostY = y;
          }
        ASSERT_GT(most, 0) << "source pixel " << sx << "," << sy << (bright ? " bright" : " dark");
        const int coverX = sx / scaleX, coverY = sy / scaleY;
        ASSERT_EQ(std::abs(target.pixel(coverX, coverY)[1] - ground), most)
            << "source pixel " << sx << "," << sy << " shows most at " << mostX << "," << mostY;
      }
  }
}

// Whole-number factors, so that the covering target pixel is unambiguous. A tent
// 12 pixels wide still gives its farthest pixel more than half a step of 255.
INSTANTIATE_TEST_SUITE_P(Shrinking, EveryPixelCounts,
                         ::testing::Values(SizeCase{60, 40, 6, 4},     // 10x both ways
                                           SizeCase{72, 36, 6, 3},     // 12x both ways
                                           SizeCase{400, 4, 10, 4},    // 40x across
                                           SizeCase{3, 600, 3, 6},     // 100x down
                                           SizeCase{100, 30, 5, 10}),  // 20x across, 3x down
                         sizeName);

TEST(Resample, CopiesAPictureOfTheTargetSizeUnchanged) {
  DecodedImage source;
  source.width = 23;
  source.height = 11;
  std::mt19937 random(3);
  for (int i = 0; i < 23 * 11 * 4; ++i)
    source.pixels.push_back(static_cast<std::uint8_t>(random()));
  Target target(23, 11);
  ASSERT_TRUE(target.resample(source));
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 23; ++x) {
      const std::uint8_t* want = source.row(y) + 4 * x;
      const std::uint8_t* got = target.pixel(x, y);
      ASSERT_EQ(got[0], want[0]);
      ASSERT_EQ(got[1], want[1]);
      ASSERT_EQ(got[2], want[2]);
      ASSERT_EQ(got[3], 0xFF);
    }
  EXPECT_TRUE(target.outsideUntouched());
}

std::vector<int> greens(const Target& target, bool alongRow, int index) {
  std::vector<int> values;
  const int n = alongRow ? target.width : target.height;
  for (int i = 0; i < n; ++i)
    values.push_back(alongRow ? target.pixel(i, index)[1] : target.pixel(index, i)[1]);
  return values;
}

// Enlarging 3x interpolates linearly between pixel centres at (i + 0.5) / 3 - 0.5, with
// the edge pixels repeated beyond the picture; the other direction is left alone.
TEST(Resample, StretchesEachDirectionOnItsOwn) {
  DecodedImage across = filled(2, 2, 0, 0, 0);
  setPixel(&across, 1, 0, 240);
  setPixel(&across, 1, 1, 60);
  Target wide(6, 2);
  ASSERT_TRUE(wide.resample(across));
  EXPECT_EQ(greens(wide, true, 0), (std::vector<int>{0, 0, 80, 160, 240, 240}));
  EXPECT_EQ(greens(wide, true, 1), (std::vector<int>{0, 0, 20, 40, 60, 60}));

  DecodedImage down = filled(2, 2, 0, 0, 0);
  setPixel(&down, 0, 1, 240);
  setPixel(&down, 1, 1, 60);
  Target tall(2, 6);
  ASSERT_TRUE(tall.resample(down));
  EXPECT_EQ(greens(tall, false, 0), (std::vector<int>{0, 0, 80, 160, 240, 240}));
  EXPECT_EQ(greens(tall, false, 1), (std::vector<int>{0, 0, 20, 40, 60, 60}));
}

// Halving, each target pixel's tent reaches two source pixels either side of its centre
// (a 2-pixel box or a 1-pixel tent would give 0 and 255 here): [0 0 255 255] becomes
// 255 * 1/8 and 255 * 7/8 with the edge pixel repeated.
TEST(Resample, ShrinkingWidensTheTentByTheFactor) {
  DecodedImage source = filled(4, 1, 0, 0, 0);
  setPixel(&source, 2, 0, 255);
  setPixel(&source, 3, 0, 255);
  Target target(2, 1);
  ASSERT_TRUE(target.resample(source));
  EXPECT_EQ(greens(target, true, 0), (std::vector<int>{32, 223}));
}

TEST(Resample, RefusesWhatItCannotFill) {
  const DecodedImage picture = filled(4, 4, 1, 2, 3);
  DecodedImage noPixels;
  noPixels.width = 4;
  noPixels.height = 4;  // claims a size, holds nothing
  std::vector<std::uint8_t> bytes(64, kUntouched);
  EXPECT_FALSE(resamplePicture(noPixels, 2, 2, 8, bytes.data()));
  EXPECT_FALSE(resamplePicture(DecodedImage{}, 2, 2, 8, bytes.data()));
  EXPECT_FALSE(resamplePicture(picture, 0, 2, 8, bytes.data()));
  EXPECT_FALSE(resamplePicture(picture, 2, -1, 8, bytes.data()));
  EXPECT_FALSE(resamplePicture(picture, 3, 2, 11, bytes.data()));  // pitch shorter than a row
  EXPECT_FALSE(resamplePicture(picture, 2, 2, 8, nullptr));
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](auto b) { return b == kUntouched; }));
}

}  // namespace
}  // namespace marivelle::pictures
