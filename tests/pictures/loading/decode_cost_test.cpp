// What a small file that declares a huge picture costs to show on a small screen. Each is
// either refused before the work, with a reason, or shown; either way the memory in use at
// once stays under a fixed bound, whatever the file claims. Before pictures were stretched
// row by row, the 1 KB bitmap and the 59 KB PNG here took about 2 GB each, and the
// progressive JPEG of 500 scans about 1 GB and half a minute of decoding.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "harness/memory_probe.h"
#include "harness/webp_heif_files.h"
#include "pictures/decoding/load_picture.h"
#include "tests/pictures/formats/picture_bytes.h"
#include "tests/pictures/loading/flat_jpeg.h"
#include "tests/pictures/loading/zero_png.h"

namespace marivelle::pictures::testing {
namespace {

using harness::encodeHeif;
using harness::encodeWebp;
using harness::flatPicture;
using harness::HeifCoding;
using harness::withDeclaredHeifSize;
using harness::withDeclaredWebpSize;

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 360;
// The screen picture itself (0.9 MB) is made before measuring; what a decode may add to it.
constexpr std::int64_t kMemoryBound = std::int64_t{32} << 20;
constexpr int kSide = 22000;  // within the default limits: 484 megapixels

// Bitmap headers for a picture of kSide x kSide; the pixel data follows.
Bytes bitmapHeader(std::uint16_t bitsPerPixel, std::uint32_t compression, std::uint32_t colours) {
  return ByteWriter()
      .raw({'B', 'M'})
      .u32(0)
      .u32(0)
      .u32(14 + 40 + 4 * colours)
      .u32(40)
      .i32(kSide)
      .i32(kSide)
      .u16(1)
      .u16(bitsPerPixel)
      .u32(compression)
      .u32(0)
      .u32(0)
      .u32(0)
      .u32(colours)
      .u32(0);
}

// A hundred white rows at the bottom, then the end of the bitmap: the rest stays black.
Bytes runLengthBitmap() {
  ByteWriter w;
  w.raw(bitmapHeader(8, 1, 2)).u32(0).u32(0xFFFFFF);
  for (int row = 0; row < 100; ++row) {
    for (int run = 0; run < 4; ++run) w.u8(255).u8(1);
    w.u8(0).u8(0);
  }
  return w.u8(0).u8(1);
}

Bytes truecolourBitmap() {
  return ByteWriter().raw(bitmapHeader(24, 0, 0)).zeros(4096);
}

Bytes runLengthTarga() {
  return ByteWriter().u8(0).u8(0).u8(10).zeros(9).u16(kSide).u16(kSide).u8(24).u8(0).raw(
      Bytes(4096, 0xFF));
}

Bytes compressedSurface() {
  return ByteWriter()
      .raw({'D', 'D', 'S', ' '})
      .u32(124)
      .u32(0x1007)
      .u32(kSide)
      .u32(kSide)
      .zeros(4 * 3 + 44)
      .u32(32)
      .u32(0x4)
      .u32(0x31545844)  // DXT1
      .zeros(20)
      .zeros(20)
      .zeros(4096);
}

struct CostCase {
  const char* name;
  Bytes (*file)();
  const char* refusal;  // a piece of the reason; nullptr: the picture is shown
  friend void PrintTo(const CostCase& c, std::ostream* os) { *os << c.name; }
};

class DecodeCost : public ::testing::TestWithParam<CostCase> {};

TEST_P(DecodeCost, IsBoundedByTheScreenNotByTheFile) {
  if (!harness::MemoryProbe::available()) GTEST_SKIP() << "allocations cannot be counted in this build";
  const CostCase& c = GetParam();
  const Bytes file = c.file();
  ASSERT_LT(file.size(), std::size_t{8} << 20) << "not a small file";
  PictureImage screen;
  screen.allocate(kScreenWidth, kScreenHeight, kScreenWidth * 4);
  std::string why;
  why.reserve(256);  // so that the reason is not counted as held
  bool shown = false;
  std::int64_t peak = 0, held = 0;
  {
    const harness::MemoryProbe probe;
    shown = loadPicture(std::span<const std::uint8_t>(file), &screen, {}, &why);
    peak = probe.peak();
    held = probe.held();
  }
  if (c.refusal) {
    EXPECT_FALSE(shown);
    EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
  } else {
    EXPECT_TRUE(shown) << why;
  }
  EXPECT_LE(peak, kMemoryBound) << "peak of " << (peak >> 20) << " MB";
  EXPECT_LE(held, 0) << "left allocated";
  RecordProperty("peak_bytes", std::to_string(peak));
}

INSTANTIATE_TEST_SUITE_P(
    SmallFilesDeclaring22000Square, DecodeCost,
    ::testing::Values(
        CostCase{"BitmapRunLength1KB", runLengthBitmap, nullptr},
        CostCase{"BitmapTrueColour", truecolourBitmap, "cut short"},
        CostCase{"TargaRunLength", runLengthTarga, "cut short"},
        CostCase{"SurfaceDxt1", compressedSurface, "cut short"},
        CostCase{"PngBlack59KB", [] { return blackPng(kSide, kSide, false); }, nullptr},
        CostCase{"PngInterlaced", [] { return blackPng(kSide, kSide, true); }, "memory allowed"},
        // Two bits per block: decoded at 1/8 scale, 2750 x 2750, as it arrives.
        CostCase{"JpegBaseline", [] { return flatGreyJpeg(kSide, kSide, 1); }, nullptr},
        // A 968 MB coefficient buffer, whatever the number of scans.
        CostCase{"JpegProgressive2Scans", [] { return flatGreyJpeg(kSide, kSide, 2); },
                 "memory allowed"},
        CostCase{"JpegProgressive500Scans", [] { return flatGreyJpeg(kSide, kSide, 500); },
                 "memory allowed"},
        CostCase{"JpegProgressive5000Scans", [] { return flatGreyJpeg(kSide, kSide, 5000); },
                 "memory allowed"},
        // 128 MB of coefficients would be allowed; 500 passes over them are not. Refused
        // before libjpeg allocates them, or the bound would show it.
        CostCase{"Jpeg8000SquareProgressive500Scans", [] { return flatGreyJpeg(8000, 8000, 500); },
                 "too long"},
        CostCase{"Jpeg8000SquareProgressive5000Scans",
                 [] { return flatGreyJpeg(8000, 8000, 5000); }, "too long"},
        // What real progressive files are like: a few passes over a buffer that fits.
        CostCase{"Jpeg2000SquareProgressive10Scans", [] { return flatGreyJpeg(2000, 2000, 10); },
                 nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// WebP, HEIC and AVIF are decoded whole, so a picture of this size is refused for its memory
// before libwebp or libheif makes anything of it. (WebP's sides stop at 16383.)
INSTANTIATE_TEST_SUITE_P(
    SmallFilesDeclaringHugeWholePictures, DecodeCost,
    ::testing::Values(CostCase{"WebpLossy16383Square",
                               [] {
                                 return withDeclaredWebpSize(encodeWebp(flatPicture(16, 16), false),
                                                             16383, 16383);
                               },
                               "memory allowed"},
                      CostCase{"WebpLossless16383Square",
                               [] {
                                 return withDeclaredWebpSize(
                                     encodeWebp(flatPicture(16, 16, true), true), 16383, 16383);
                               },
                               "memory allowed"},
                      CostCase{"Heic22000Square",
                               [] {
                                 return withDeclaredHeifSize(
                                     encodeHeif(flatPicture(64, 64), HeifCoding::Hevc), kSide,
                                     kSide);
                               },
                               "memory allowed"},
                      CostCase{"AvifWithAlpha22000Square",
                               [] {
                                 return withDeclaredHeifSize(
                                     encodeHeif(flatPicture(64, 64, true), HeifCoding::Av1), kSide,
                                     kSide);
                               },
                               "memory allowed"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marivelle::pictures::testing
