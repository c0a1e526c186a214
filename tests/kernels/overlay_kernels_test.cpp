// The overlay conversion's kernels: the reference against the plain formulas over the
// colour cube, and every vector path against the reference, byte for byte, over the shapes
// that trip vector code: every row length modulo the steps, odd widths, padded and unaligned
// rows on both sides. The bytes of an overlay row past the converted ones are never written.

#include "kernels/overlay_kernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace marivelle::kernels {

static void PrintTo(SimdPath path, std::ostream* out) {
  *out << simdPathName(path);
}

namespace {

constexpr std::uint8_t kFill = 0xA5;

// Rows of `pitch` bytes starting `shift` bytes past a 64-byte boundary, with margins; all
// filled with kFill first.
class Buffer {
 public:
  Buffer(int pitch, int height, int shift)
      : pitch_(pitch),
        height_(height),
        bytes_(static_cast<std::size_t>(pitch) * height + 64 + shift + 2 * kMargin, kFill) {
    const auto base = reinterpret_cast<std::uintptr_t>(bytes_.data()) + kMargin;
    front_ = static_cast<std::ptrdiff_t>((base + 63) / 64 * 64 -
                                         reinterpret_cast<std::uintptr_t>(bytes_.data())) +
             shift;
  }
  std::uint8_t* data() { return bytes_.data() + front_; }
  const std::uint8_t* data() const { return bytes_.data() + front_; }
  int pitch() const { return pitch_; }
  // The rows, padding included; what lies around them is for damaged().
  std::vector<std::uint8_t> rows() const {
    return {data(), data() + static_cast<std::ptrdiff_t>(pitch_) * height_};
  }
  void randomise(std::mt19937& random, int rowBytes) {
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < rowBytes; ++x)
        data()[y * pitch_ + x] = static_cast<std::uint8_t>(random());
  }
  // The first byte outside the first `rowBytes` of each row that is not kFill, or -1.
  std::ptrdiff_t damaged(int rowBytes) const {
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
      if (bytes_[i] == kFill) continue;
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(i) - front_;
      if (at >= 0 && at < static_cast<std::ptrdiff_t>(pitch_) * height_ && at % pitch_ < rowBytes)
        continue;
      return at;
    }
    return -1;
  }

 private:
  static constexpr int kMargin = 128;
  int pitch_, height_;
  std::vector<std::uint8_t> bytes_;
  std::ptrdiff_t front_ = 0;
};

std::uint8_t plain(int sum) {
  return static_cast<std::uint8_t>(sum >> 7);
}

// The four bytes of a pair by the formulas, in the order's places.
std::vector<std::uint8_t> byFormula(const std::uint8_t* first, const std::uint8_t* second,
                                    YuvOrder order) {
  const int r0 = first[2], g0 = first[1], b0 = first[0], r1 = second[2], g1 = second[1],
            b1 = second[0];
  const std::uint8_t y0 = plain(38 * r0 + 75 * g0 + 14 * b0),
                     u = plain(16384 - 19 * r0 - 37 * g0 + 56 * b0);
  const std::uint8_t y1 = plain(38 * r1 + 75 * g1 + 14 * b1),
                     v = plain(16384 + 55 * r1 - 46 * g1 - 9 * b1);
  if (order == YuvOrder::Uyvy) return {u, y0, v, y1};
  return {y0, u, y1, v};
}

TEST(OverlayReference, GivesThePlainFormulasOverTheColourCube) {
  const OverlayKernels& k = overlayKernels(SimdPath::Scalar);
  // A row of pairs: every third level of each channel for the first pixel, its complement
  // for the second, so U and V see the whole cube too.
  std::vector<std::uint8_t> src, dst;
  for (int r = 0; r < 256; r += 3)
    for (int g = 0; g < 256; g += 3)
      for (int b = 0; b < 256; b += 3) {
        const std::uint8_t first[4] = {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g),
                                       static_cast<std::uint8_t>(r), 0x5A};
        const std::uint8_t second[4] = {static_cast<std::uint8_t>(255 - r),
                                        static_cast<std::uint8_t>(b),
                                        static_cast<std::uint8_t>(255 - g), 0xC3};
        src.insert(src.end(), first, first + 4);
        src.insert(src.end(), second, second + 4);
      }
  const int width = static_cast<int>(src.size() / 4);
  dst.assign(2 * static_cast<std::size_t>(width), 0);
  for (const YuvOrder order : {YuvOrder::Uyvy, YuvOrder::Yuy2}) {
    k.yuvRows({src.data(), 4 * width, dst.data(), 2 * width, width, 1}, order);
    for (int pair = 0; pair < width / 2; ++pair) {
      const std::vector<std::uint8_t> want = byFormula(&src[8 * pair], &src[8 * pair + 4], order);
      ASSERT_EQ(std::vector<std::uint8_t>(dst.begin() + 4 * pair, dst.begin() + 4 * pair + 4), want)
          << "pair " << pair << (order == YuvOrder::Uyvy ? " UYVY" : " YUY2");
    }
  }
}

TEST(OverlayReference, PairsAnOddLastPixelWithItselfAndWritesOnlyItsTwoBytes) {
  const OverlayKernels& k = overlayKernels(SimdPath::Scalar);
  const std::uint8_t src[12] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0};  // red, blue, blue
  for (const YuvOrder order : {YuvOrder::Uyvy, YuvOrder::Yuy2}) {
    std::uint8_t dst[8];
    std::memset(dst, kFill, sizeof dst);
    k.yuvRows({src, 12, dst, 8, 3, 1}, order);
    const std::vector<std::uint8_t> pair = byFormula(src + 8, src + 8, order);
    EXPECT_EQ(dst[4], pair[0]);
    EXPECT_EQ(dst[5], pair[1]);
    EXPECT_EQ(dst[6], kFill) << "the bytes past twice the width stay";
    EXPECT_EQ(dst[7], kFill);
  }
}

class OverlayKernelPaths : public ::testing::TestWithParam<SimdPath> {
 protected:
  void SetUp() override {
    if (!simdPathSupported(GetParam()))
      GTEST_SKIP() << "this processor cannot run " << simdPathName(GetParam());
  }
};

struct Shape {
  int width, height, srcPad, dstPad, srcShift, dstShift;
};

std::vector<Shape> shapes() {
  std::vector<Shape> out;
  for (int width = 1; width <= 70; ++width) out.push_back({width, 3, 0, 0, 0, 0});
  // Padded rows, rows that start off every boundary, a width off the steps on the real size.
  out.push_back({33, 5, 64, 100, 4, 6});
  out.push_back({48, 4, 12, 2, 12, 2});
  out.push_back({17, 7, 4, 30, 8, 1});
  out.push_back({1920, 3, 0, 0, 0, 0});
  out.push_back({1366, 2, 40, 52, 4, 2});
  out.push_back({1921, 2, 60, 62, 0, 32});
  return out;
}

TEST_P(OverlayKernelPaths, ConvertExactlyAsTheReference) {
  const OverlayKernels& reference = overlayKernels(SimdPath::Scalar);
  const OverlayKernels& kernels = overlayKernels(GetParam());
  std::mt19937 random(1234);
  for (const Shape& s : shapes()) {
    Buffer src(4 * s.width + s.srcPad, s.height, s.srcShift);
    src.randomise(random, 4 * s.width);
    for (const YuvOrder order : {YuvOrder::Uyvy, YuvOrder::Yuy2}) {
      Buffer want(2 * s.width + s.dstPad, s.height, s.dstShift),
          got(2 * s.width + s.dstPad, s.height, s.dstShift);
      reference.yuvRows({src.data(), src.pitch(), want.data(), want.pitch(), s.width, s.height},
                        order);
      kernels.yuvRows({src.data(), src.pitch(), got.data(), got.pitch(), s.width, s.height}, order);
      const std::string where =
          "width " + std::to_string(s.width) + (order == YuvOrder::Uyvy ? " UYVY" : " YUY2");
      ASSERT_EQ(got.rows(), want.rows()) << where;
      ASSERT_EQ(got.damaged(2 * s.width), -1) << where;
    }
  }
}

TEST_P(OverlayKernelPaths, ConvertTheExtremesOfEveryChannelAsTheReference) {
  // Saturated and empty channels in every combination, at every place of a step.
  const OverlayKernels& reference = overlayKernels(SimdPath::Scalar);
  const OverlayKernels& kernels = overlayKernels(GetParam());
  const int width = 64;
  Buffer src(4 * width, 8, 0);
  const std::uint8_t levels[] = {0, 1, 127, 128, 254, 255};
  int i = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 4 * width; ++x, ++i)
      src.data()[y * src.pitch() + x] = levels[(i * 7 + i / 6) % 6];
  for (const YuvOrder order : {YuvOrder::Uyvy, YuvOrder::Yuy2}) {
    Buffer want(2 * width, 8, 0), got(2 * width, 8, 0);
    reference.yuvRows({src.data(), src.pitch(), want.data(), want.pitch(), width, 8}, order);
    kernels.yuvRows({src.data(), src.pitch(), got.data(), got.pitch(), width, 8}, order);
    EXPECT_EQ(got.rows(), want.rows());
  }
}

TEST_P(OverlayKernelPaths, CopyRowsExactlyAndNothingBeyondThem) {
  const OverlayKernels& kernels = overlayKernels(GetParam());
  std::mt19937 random(99);
  for (const Shape& s : shapes()) {
    Buffer src(4 * s.width + s.srcPad, s.height, s.srcShift);
    src.randomise(random, 4 * s.width);
    Buffer got(4 * s.width + s.dstPad, s.height, s.dstShift);
    kernels.copyRows({src.data(), src.pitch(), got.data(), got.pitch(), s.width, s.height});
    for (int y = 0; y < s.height; ++y)
      ASSERT_EQ(std::memcmp(got.data() + y * got.pitch(), src.data() + y * src.pitch(),
                            4 * static_cast<std::size_t>(s.width)),
                0)
          << "width " << s.width << " row " << y;
    ASSERT_EQ(got.damaged(4 * s.width), -1) << "width " << s.width;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, OverlayKernelPaths,
                         ::testing::Values(SimdPath::Scalar, SimdPath::Sse2, SimdPath::Avx2),
                         [](const auto& info) { return std::string(simdPathName(info.param)); });

}  // namespace
}  // namespace marivelle::kernels
