// The resampler fed row by row, as a decoder delivers them, in either order: the same bytes
// as stretching the whole decoded picture, rows tails untouched, and a refusal when the rows
// its tents reach would take more memory than allowed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "pictures/decoding/resampler.h"

namespace marivelle::pictures {
namespace {

constexpr std::uint8_t kUntouched = 0xAB;

// Noise makes a swapped, skipped or repeated row show in the output, which a flat colour would
// hide. The same seed gives the same picture, so a failure can be repeated.
DecodedImage noise(int width, int height, unsigned seed) {
  DecodedImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<std::size_t>(width) * height * 4);
  std::mt19937 random(seed);
  for (auto& b : image.pixels) b = static_cast<std::uint8_t>(random());
  return image;
}

struct StreamCase {
  int sourceWidth, sourceHeight, width, height;
  friend void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.sourceWidth << "x" << c.sourceHeight << " to " << c.width << "x" << c.height;
  }
};

class RowByRowResample : public ::testing::TestWithParam<StreamCase> {};

TEST_P(RowByRowResample, GivesTheBytesOfTheWholePictureInEitherRowOrder) {
  const StreamCase& c = GetParam();
  // The seed varies with the target width, so cases of different widths get different noise.
  const DecodedImage source = noise(c.sourceWidth, c.sourceHeight, 17u + c.width);
  const int pitch = c.width * 4 + 12;
  // Each row has a 12-byte tail and there is one spare row below: for 12x9 the pitch is 60 and the
  // buffer 600 bytes. The buffer for the row-by-row result is marked the same way, so the final
  // comparison covers the tails and the spare row too.
  std::vector<std::uint8_t> whole(static_cast<std::size_t>(pitch) * (c.height + 1), kUntouched);
  // This result is only the reference; whether its values are right is checked in
  // resampler_test.cpp.
  ASSERT_TRUE(resamplePicture(source, c.width, c.height, pitch, whole.data()));

  for (const RowOrder order : {RowOrder::TopDown, RowOrder::BottomUp}) {
    std::vector<std::uint8_t> rows(whole.size(), kUntouched);
    RowResampler stretch(c.width, c.height, pitch, rows.data(), {});
    ASSERT_TRUE(stretch.begin(c.sourceWidth, c.sourceHeight, order)) << stretch.refusal();
    for (int i = 0; i < c.sourceHeight; ++i) {
      // Checked before each row, so finishing early fails as surely as never finishing.
      ASSERT_FALSE(stretch.complete());
      // Bottom up, the first row delivered is the last of the picture: of 90 rows, i = 0 gives y =
      // 89.
      const int y = order == RowOrder::TopDown ? i : c.sourceHeight - 1 - i;
      // One step is nextRow, fill all sourceWidth * 4 bytes, then rowDone. The pointer is asked
      // for again for every row, not kept across rowDone.
      std::memcpy(stretch.nextRow(), source.row(y), static_cast<std::size_t>(c.sourceWidth) * 4);
      stretch.rowDone();
    }
    EXPECT_TRUE(stretch.complete());
    EXPECT_EQ(rows, whole) << (order == RowOrder::TopDown ? "top down" : "bottom up");
  }
}

// Shrinking 5000 rows to 3 is a factor of about 1667, and a tent spans twice that, some 3333 rows:
// many, yet fewer than the whole picture. At 48 rows to 1 the tent covers every row.
INSTANTIATE_TEST_SUITE_P(Sizes, RowByRowResample,
                         ::testing::Values(StreamCase{120, 90, 12, 9},      // shrink 10x
                                           StreamCase{1000, 7, 13, 3},      // odd factors
                                           StreamCase{13, 7, 40, 30},       // enlarge
                                           StreamCase{780, 520, 192, 108},  // both ways
                                           StreamCase{30, 200, 300, 20},    // wider, lower
                                           StreamCase{1, 1, 17, 9},         // a single pixel
                                           StreamCase{64, 48, 1, 1},        // every row at once
                                           StreamCase{5, 400, 5, 7},        // down only
                                           StreamCase{37, 23, 37, 23},      // copied unchanged
                                           StreamCase{300, 5000, 40, 3}),   // a tall ring
                         [](const auto& info) {
                           const StreamCase& c = info.param;
                           // Gives names such as 120x90_to_12x9; two cases with the same four
                           // sizes would clash.
                           return std::to_string(c.sourceWidth) + "x" +
                                  std::to_string(c.sourceHeight) + "_to_" +
                                  std::to_string(c.width) + "x" + std::to_string(c.height);
                         });

TEST(RowByRowResampleLimits, RefusesToKeepMoreRowsThanTheMemoryAllowed) {
  std::vector<std::uint8_t> target(16 * 4 * 2, kUntouched);
  // 4000 rows of 1000 pixels to 2 rows: each tent reaches about 4000 rows of 4000 bytes.
  DecodeLimits limits;
  // The factor is 2000 and the tent spans twice that, so about 16,000,000 bytes are needed. 8 <<
  // 20 is 8,388,608 and falls short; 16 << 20 is 16,777,216 and just suffices. Holding more per
  // row could tip the second case into refusal.
  limits.maxHeldBytes = std::int64_t{8} << 20;
  RowResampler tooMany(16, 2, 16 * 4, target.data(), limits);
  EXPECT_FALSE(tooMany.begin(1000, 4000, RowOrder::TopDown));
  // Part of the wording is fixed here: the refusal must mention memory, so that it cannot pass for
  // some other reason.
  EXPECT_NE(std::string(tooMany.refusal()).find("memory"), std::string::npos);

  limits.maxHeldBytes = std::int64_t{16} << 20;
  RowResampler enough(16, 2, 16 * 4, target.data(), limits);
  EXPECT_TRUE(enough.begin(1000, 4000, RowOrder::TopDown)) << enough.refusal();
}

TEST(RowByRowResampleLimits, RefusesWhatItCannotFill) {
  std::vector<std::uint8_t> target(64, kUntouched);
  // In turn: no width, a negative height, and a pitch of 11 where 3 pixels need 12 bytes. Each
  // must be refused by begin, with a reason that is not empty.
  for (const auto& [width, height, pitch] :
       {std::tuple{0, 2, 8}, std::tuple{2, -1, 8}, std::tuple{3, 2, 11}}) {
    RowResampler stretch(width, height, pitch, target.data(), {});
    EXPECT_FALSE(stretch.begin(4, 4, RowOrder::TopDown));
    EXPECT_STRNE(stretch.refusal(), "");
  }
  // Size and pitch are valid here, so only the null target can cause the refusal; below, only the
  // source width of 0 can.
  RowResampler noTarget(2, 2, 8, nullptr, {});
  EXPECT_FALSE(noTarget.begin(4, 4, RowOrder::TopDown));
  RowResampler noSource(2, 2, 8, target.data(), {});
  EXPECT_FALSE(noSource.begin(0, 4, RowOrder::TopDown));
  // A refusal must come before anything is written to the target.
  EXPECT_TRUE(std::all_of(target.begin(), target.end(), [](auto b) { return b == kUntouched; }));
}

}  // namespace
}  // namespace marivelle::pictures
