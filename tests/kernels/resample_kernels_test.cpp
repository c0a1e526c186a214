// The resampler's passes on every path against the scalar reference, bit for bit, on taps
// and widths that reach every tail of the vector loops, with the largest weights and values.

#include "kernels/resample_kernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace marivelle::kernels {

// Test names and failure messages show the path by name (kept to this file).
static void PrintTo(SimdPath path, std::ostream* out) {
  *out << simdPathName(path);
}

namespace {

// Weights of one target pixel: `taps` non-negative shares of exactly 2^14.
std::vector<std::int16_t> weightsOf(int taps, std::mt19937& random) {
  std::vector<std::int16_t> w(static_cast<std::size_t>(taps), 0);
  // With one tap the loop doesn't run and the single weight takes the whole 16384, the largest a
  // weight can be, which still fits in 16 bits.
  int left = 1 << kResampleWeightBits;
  for (int k = 0; k + 1 < taps; ++k) {
    // The modulus is left + 1, so a share may be zero or use up all that remains, and left never
    // goes negative. With three taps, shares of 10000 and 6384 leave 0 for the last.
    const int share = static_cast<int>(random() % static_cast<unsigned>(left + 1));
    w[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(share);
    left -= share;
  }
  // The last tap takes the remainder, which keeps the sum exact. back() needs at least one tap.
  w.back() = static_cast<std::int16_t>(left);
  return w;
}

class ResamplePath : public testing::TestWithParam<SimdPath> {
 protected:
  void SetUp() override {
    // A skip raised in SetUp keeps the test body from running, so an unsupported path's kernels
    // are never called.
    if (!simdPathSupported(GetParam())) GTEST_SKIP() << simdPathName(GetParam()) << " is not available here";
  }
};

TEST_P(ResamplePath, VerticalPassEqualsTheReference) {
  std::mt19937 random(11);
  for (int taps : {1, 2, 3, 4, 7, 16}) {
    for (std::size_t values : {1u, 15u, 16u, 17u, 31u, 64u, 4 * 37u}) {
      std::vector<std::vector<std::uint8_t>> rows(static_cast<std::size_t>(taps));
      std::vector<const std::uint8_t*> tapRows;
      for (auto& row : rows) {
        row.resize(values);
        // At least a third of the bytes are 255, so full-scale sums turn up often.
        for (auto& v : row) v = random() % 3 == 0 ? 255 : static_cast<std::uint8_t>(random());
        // Each row has its final size before its pointer is taken; a later resize could leave the
        // pointer dangling.
        tapRows.push_back(row.data());
      }
      const std::vector<std::int16_t> w = weightsOf(taps, random);
      // One extra element holds a marker just past the line; it is checked, then popped so that
      // both vectors compare at equal length.
      std::vector<std::int16_t> expected(values), actual(values + 1, 0x5A5A);
      resampleKernels(SimdPath::Scalar).verticalPass(tapRows.data(), w.data(), taps, values, expected.data());
      resampleKernels(GetParam()).verticalPass(tapRows.data(), w.data(), taps, values, actual.data());
      EXPECT_EQ(actual[values], 0x5A5A) << "wrote past the line";
      actual.pop_back();
      EXPECT_EQ(actual, expected) << taps << " taps, " << values << " values";
    }
  }
}

TEST_P(ResamplePath, HorizontalPassEqualsTheReference) {
  std::mt19937 random(12);
  for (int sourceWidth : {1, 2, 5, 33}) {
    for (int width : {1, 3, 8, 40}) {
      std::vector<std::int16_t> line(static_cast<std::size_t>(sourceWidth) * 4);
      // Values run from 0 to 32640 inclusive, just under the 16-bit maximum of 32767.
      for (auto& v : line) v = static_cast<std::int16_t>(random() % (255 * 128 + 1));
      std::vector<int> first, count;
      std::vector<std::size_t> offset;
      std::vector<std::int16_t> weights;
      for (int x = 0; x < width; ++x) {
        const int f = static_cast<int>(random() % static_cast<unsigned>(sourceWidth));
        // Keeps f + n within sourceWidth, so no tap reads past the line: with width 5 and f = 3, n
        // is 1 or 2.
        const int n = 1 + static_cast<int>(random() % static_cast<unsigned>(sourceWidth - f));
        first.push_back(f);
        count.push_back(n);
        // Taken before the weights are appended, so it indexes this pixel's first weight: counts 2
        // and 3 give offsets 0 and 2.
        offset.push_back(weights.size());
        for (std::int16_t w : weightsOf(n, random)) weights.push_back(w);
      }
      std::vector<std::uint8_t> expected(static_cast<std::size_t>(width) * 4), actual(expected.size());
      resampleKernels(SimdPath::Scalar)
          .horizontalPass(line.data(), first.data(), count.data(), offset.data(), weights.data(), width,
                          expected.data());
      resampleKernels(GetParam())
          .horizontalPass(line.data(), first.data(), count.data(), offset.data(), weights.data(), width,
                          actual.data());
      EXPECT_EQ(actual, expected) << sourceWidth << " -> " << width;
    }
  }
}

// Scalar is left out because it would only be compared with itself.
INSTANTIATE_TEST_SUITE_P(EveryPath, ResamplePath, testing::Values(SimdPath::Sse2, SimdPath::Avx2),
                         [](const testing::TestParamInfo<SimdPath>& info) {
                           return std::string(simdPathName(info.param));
                         });

}  // namespace
}  // namespace marivelle::kernels
