// Stopping a decode through DecodeLimits::cancel: every decoder, given a large picture,
// stops within a row (or a row of blocks) of seeing the flag, whether it was set before the
// decode or by another thread while the decode runs, fails with "cancelled" and leaves
// nothing allocated. The flag is set from the other thread at a known point, the sink's
// begin, so the test needs no timing.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "harness/memory_probe.h"
#include "harness/webp_heif_files.h"
#include "pictures/decoding/bmp_decoder.h"
#include "pictures/decoding/dds_decoder.h"
#include "pictures/decoding/heif_decoder.h"
#include "pictures/decoding/jpeg_decoder.h"
#include "pictures/decoding/load_picture.h"
#include "pictures/decoding/picture_decoder.h"
#include "pictures/decoding/png_decoder.h"
#include "pictures/decoding/resampler.h"
#include "pictures/decoding/tga_decoder.h"
#include "pictures/decoding/webp_decoder.h"
#include "tests/pictures/formats/picture_bytes.h"
#include "tests/pictures/loading/flat_jpeg.h"
#include "tests/pictures/loading/zero_png.h"
#include "tests/platform/temp_dir.h"

namespace marivelle::pictures::testing {
namespace {

using harness::encodeHeif;
using harness::encodeWebp;
using harness::flatPicture;
using harness::HeifCoding;

constexpr int kWidth = 3000;
constexpr int kHeight = 2000;

Bytes bitmap(std::uint16_t bits, std::uint32_t compression, const Bytes& pixels) {
  return ByteWriter()
      .raw({'B', 'M'})
      .u32(0)
      .u32(0)
      .u32(14 + 40 + 8)
      .u32(40)
      .i32(kWidth)
      .i32(kHeight)
      .u16(1)
      .u16(bits)
      .u32(compression)
      .zeros(12)
      .u32(2)
      .u32(0)
      .u32(0)
      .u32(0x808080)
      .raw(pixels);
}

Bytes targa(unsigned type, unsigned descriptor, const Bytes& pixels) {
  return ByteWriter()
      .u8(0)
      .u8(0)
      .u8(type)
      .zeros(9)
      .u16(kWidth)
      .u16(kHeight)
      .u8(24)
      .u8(descriptor)
      .raw(pixels);
}

Bytes surface(std::uint32_t flags, std::uint32_t code, std::uint32_t bits, std::size_t body) {
  return ByteWriter()
      .raw({'D', 'D', 'S', ' '})
      .u32(124)
      .u32(0x1007)
      .u32(kHeight)
      .u32(kWidth)
      .zeros(4 * 3 + 44)
      .u32(32)
      .u32(flags)
      .u32(code)
      .u32(bits)
      .u32(0xFF0000)
      .u32(0xFF00)
      .u32(0xFF)
      .u32(0)
      .zeros(20)
      .zeros(body);
}

Bytes runsOfBlackTarga() {
  ByteWriter runs;
  for (int i = 0; i < kWidth * kHeight / 128; ++i) runs.u8(0xFF).u8(0).u8(0).u8(0);
  return targa(10, 0x00, runs);
}

struct CancelCase {
  const char* name;
  RowDecodeFunction decode;
  Bytes (*file)();
  int rowsAtMost;  // delivered after the flag is seen set
  friend void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }
};

const CancelCase kCases[] = {
    {"BitmapBottomUp", decodeBmpRows,
     [] { return bitmap(24, 0, Bytes(std::size_t{kWidth} * 3 * kHeight, 0x40)); }, 1},
    {"BitmapRunLengthEndingAtOnce", decodeBmpRows,
     [] {
       return bitmap(8, 1, {0, 1});
     },
     1},
    {"TargaTopDown", decodeTgaRows,
     [] { return targa(2, 0x20, Bytes(std::size_t{kWidth} * 3 * kHeight, 0x40)); }, 1},
    {"TargaRunLength", decodeTgaRows, runsOfBlackTarga, 1},
    {"SurfaceDxt1", decodeDdsRows,
     [] { return surface(0x4, 0x31545844, 0, std::size_t{kWidth / 4} * (kHeight / 4) * 8); }, 4},
    {"SurfaceRgb32", decodeDdsRows,
     [] { return surface(0x40, 0, 32, std::size_t{kWidth} * kHeight * 4); }, 1},
    {"Png", decodePngRows, [] { return blackPng(2 * kWidth, 2 * kHeight, false); }, 1},
    // Decoded whole in seven passes before any row comes out.
    {"PngInterlaced", decodePngRows, [] { return blackPng(kWidth, kHeight, true); }, 0},
    {"JpegBaseline",
     [](std::span<const std::uint8_t> data, const DecodeLimits& limits, RowSink& rows,
        std::string* error) { return decodeJpegRows(data, limits, rows, error); },
     [] { return flatGreyJpeg(2 * kWidth, 2 * kHeight, 1); }, 1},
    // All its scans are read before the first row: stopped by libjpeg's progress monitor.
    {"JpegProgressive",
     [](std::span<const std::uint8_t> data, const DecodeLimits& limits, RowSink& rows,
        std::string* error) { return decodeJpegRows(data, limits, rows, error); },
     [] { return flatGreyJpeg(2 * kWidth, 2 * kHeight, 20); }, 0},
    // Fed to libwebp in steps: the flag is seen before the first.
    {"WebpLossy", decodeWebpRows,
     [] {
       static const Bytes file = encodeWebp(flatPicture(kWidth, kHeight), false);
       return file;
     },
     0},
    {"WebpLossless", decodeWebpRows,
     [] {
       static const Bytes file = encodeWebp(flatPicture(kWidth, kHeight, true), true);
       return file;
     },
     0},
    // libheif reads the coded picture through us just before decoding it: that read fails.
    {"Heic", decodeHeifRows,
     [] {
       static const Bytes file = encodeHeif(flatPicture(kWidth / 2, kHeight / 2), HeifCoding::Hevc);
       return file;
     },
     0},
    {"AvifWithAlpha", decodeHeifRows,
     [] {
       static const Bytes file =
           encodeHeif(flatPicture(kWidth / 2, kHeight / 2, true), HeifCoding::Av1);
       return file;
     },
     0},
};

// Stretches into a screen picture, as the loader does, counting the rows that come and
// calling onBegin once the decoder has begun.
class WatchedRows final : public RowSink {
 public:
  WatchedRows(PictureImage* screen, const DecodeLimits& limits, std::function<void()> onBegin)
      : stretch_(screen->width, screen->height, screen->pitch, screen->pixels.data(), limits),
        onBegin_(std::move(onBegin)) {}

  bool begin(int width, int height, RowOrder order, PixelAlpha alpha) override {
    if (!stretch_.begin(width, height, order, alpha)) return false;
    if (onBegin_) onBegin_();
    return true;
  }
  const char* refusal() const override { return stretch_.refusal(); }
  std::uint8_t* nextRow() override { return stretch_.nextRow(); }
  void rowDone() override {
    stretch_.rowDone();
    ++rows_;
  }
  bool complete() const override { return stretch_.complete(); }
  int rows() const { return rows_; }

 private:
  RowResampler stretch_;
  std::function<void()> onBegin_;
  int rows_ = 0;
};

PictureImage screen() {
  PictureImage image;
  image.allocate(640, 360, 640 * 4);
  return image;
}

class Cancel : public ::testing::TestWithParam<CancelCase> {
 protected:
  void SetUp() override { file_ = GetParam().file(); }
  Bytes file_;
};

// The case is a picture the decoder takes, so that what stops it is the flag alone.
TEST_P(Cancel, TheUncancelledDecodeSucceeds) {
  PictureImage target = screen();
  const std::atomic<bool> cancel{false};
  DecodeLimits limits;
  limits.cancel = &cancel;
  WatchedRows rows(&target, limits, nullptr);
  std::string error;
  EXPECT_TRUE(GetParam().decode(file_, limits, rows, &error)) << error;
  EXPECT_TRUE(rows.complete());
}

TEST_P(Cancel, AFlagSetBeforehandStopsTheDecodeAtOnce) {
  const bool counting = harness::MemoryProbe::available();
  PictureImage target = screen();
  const std::atomic<bool> cancel{true};
  DecodeLimits limits;
  limits.cancel = &cancel;
  std::string error;
  error.reserve(256);
  bool decoded = true;
  int rows = 0;
  std::int64_t held = 0;
  {
    const harness::MemoryProbe probe;
    {
      WatchedRows sink(&target, limits, nullptr);
      decoded = GetParam().decode(file_, limits, sink, &error);
      rows = sink.rows();
    }
    held = probe.held();
  }
  EXPECT_FALSE(decoded);
  EXPECT_EQ(error, kDecodeCancelled);
  EXPECT_LE(rows, GetParam().rowsAtMost);
  if (counting) {
    EXPECT_LE(held, 0) << "left allocated";
  }
}

TEST_P(Cancel, AFlagSetFromAnotherThreadStopsTheDecodeWithinARow) {
  const bool counting = harness::MemoryProbe::available();
  // glibc keeps a finished thread's stack, and the thread-local block it allocated, for the
  // next thread: have that happen before counting.
  std::thread([] {}).join();
  PictureImage target = screen();
  std::atomic<bool> cancel{false};
  DecodeLimits limits;
  limits.cancel = &cancel;
  std::string error;
  error.reserve(256);
  bool decoded = true;
  std::atomic<bool> begun{false};
  int rows = 0;
  std::int64_t held = 0;
  {
    const harness::MemoryProbe probe;
    {
      // The decoder thread wakes this one once it has begun (or ended without beginning),
      // then waits in begin until the flag is set.
      std::promise<void> wake, flagSet;
      std::once_flag woken;
      const auto wakeUp = [&] { std::call_once(woken, [&] { wake.set_value(); }); };
      std::shared_future<void> wasSet = flagSet.get_future().share();
      WatchedRows sink(&target, limits, [&] {
        begun = true;
        wakeUp();
        wasSet.wait();
      });
      std::thread decoder([&] {
        decoded = GetParam().decode(file_, limits, sink, &error);
        wakeUp();
      });
      wake.get_future().wait();
      cancel = true;
      flagSet.set_value();
      decoder.join();
      rows = sink.rows();
    }
    held = probe.held();
  }
  ASSERT_TRUE(begun) << "the decoder never began: " << error;
  EXPECT_FALSE(decoded);
  EXPECT_EQ(error, kDecodeCancelled);
  EXPECT_LE(rows, GetParam().rowsAtMost);
  if (counting) {
    EXPECT_LE(held, 0) << "left allocated";
  }
}

INSTANTIATE_TEST_SUITE_P(LargePictures, Cancel, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The loader gives the reason on, shows the fallback colour, and does not even read a file
// once the flag is set.
TEST(CancelLoading, ALoadStoppedByTheFlagSaysCancelled) {
  platform::testing::TempDir dir;
  const std::string path = dir.file("large.jpg");
  {
    const Bytes bytes = flatGreyJpeg(2 * kWidth, 2 * kHeight, 1);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  const std::atomic<bool> cancel{true};
  DecodeLimits limits;
  limits.cancel = &cancel;
  for (const bool fromFile : {true, false}) {
    PictureImage target = screen();
    std::string why;
    const Bytes bytes = flatGreyJpeg(64, 64, 1);
    const bool shown =
        fromFile ? loadPicture(std::filesystem::path(path), &target, limits, &why)
                 : loadPicture(std::span<const std::uint8_t>(bytes), &target, limits, &why);
    EXPECT_FALSE(shown);
    EXPECT_EQ(why, kDecodeCancelled);
    EXPECT_EQ(target.row(0)[2], kUnreadablePictureColour >> 16);
  }
}

}  // namespace
}  // namespace marivelle::pictures::testing
