// The conversion of the output image into the overlay: the colours the formulas name, both
// byte orders, the pair's chroma taken from each pixel alone, rows wider than the pixels,
// sizes that differ, RGB overlays in their own layouts, and the conversion of changed parts
// only.

#include "desktop/overlay_conversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace marivelle::desktop {
namespace {

using platform::OverlayLock;
using platform::OverlayPixelFormat;

constexpr std::uint8_t kUnwritten = 0xCD;

struct Rgb {
  std::uint8_t r, g, b;
};

// A source image of pixels in the output image's layout (blue, green, red, unused).
struct Source {
  int width, height, pitch;
  std::vector<std::uint8_t> bytes;
  Source(int w, int h, int padding = 0)
      : width(w), height(h), pitch(4 * w + padding), bytes(pitch * h, 0x77) {}
  void set(int x, int y, Rgb c) {
    std::uint8_t* p = &bytes[y * pitch + 4 * x];
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
    p[3] = 0xEE;  // carries nothing
  }
  void fill(Rgb c) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) set(x, y, c);
  }
  gfx::SurfaceDesc desc() const { return {gfx::Format::X8R8G8B8, width, height}; }
  gfx::LockedRect lock() { return {pitch, bytes.data()}; }
};

struct Overlay {
  OverlayLock lock;
  std::vector<std::uint8_t> bytes;
  Overlay(int w, int h, int pitch, OverlayPixelFormat format) : bytes(pitch * h, kUnwritten) {
    lock = {bytes.data(), pitch, w, h, format};
  }
  std::vector<std::uint8_t> row(int y, int from, int count) const {
    return {bytes.begin() + y * lock.pitch + from, bytes.begin() + y * lock.pitch + from + count};
  }
};

const OverlayPixelFormat kUyvy = platform::fourCCFormat(platform::kFourCCUyvy);
const OverlayPixelFormat kYuy2 = platform::fourCCFormat(platform::kFourCCYuy2);

// Y, U, V of a pair of one colour, by the four bytes the YUY2 order writes.
struct Yuv {
  int y, u, v;
};
Yuv yuy2Of(Rgb colour) {
  Source s(2, 1);
  s.fill(colour);
  Overlay o(2, 1, 4, kYuy2);
  EXPECT_TRUE(convertToOverlay(s.desc(), s.lock(), o.lock, OverlayFormat::Yuy2));
  EXPECT_EQ(o.bytes[0], o.bytes[2]) << "both pixels have the same luma";
  return {o.bytes[0], o.bytes[1], o.bytes[3]};
}

TEST(OverlayConversion, GivesTheNamedColoursTheirLumaAndChroma) {
  struct Case {
    const char* name;
    Rgb colour;
    Yuv want;
  };
  const Case cases[] = {
      {"white", {255, 255, 255}, {253, 128, 128}}, {"black", {0, 0, 0}, {0, 128, 128}},
      {"red", {255, 0, 0}, {75, 90, 237}},         {"green", {0, 255, 0}, {149, 54, 36}},
      {"blue", {0, 0, 255}, {27, 239, 110}},
  };
  for (const Case& c : cases) {
    const Yuv got = yuy2Of(c.colour);
    EXPECT_EQ(got.y, c.want.y) << c.name;
    EXPECT_EQ(got.u, c.want.u) << c.name;
    EXPECT_EQ(got.v, c.want.v) << c.name;
  }
}

TEST(OverlayConversion, TakesUFromTheFirstPixelAndVFromTheSecondInEitherOrder) {
  Source s(2, 1);
  s.set(0, 0, {255, 0, 0});
  s.set(1, 0, {0, 0, 255});
  Overlay yuy2(2, 1, 4, kYuy2), uyvy(2, 1, 4, kUyvy);
  ASSERT_TRUE(convertToOverlay(s.desc(), s.lock(), yuy2.lock, OverlayFormat::Yuy2));
  ASSERT_TRUE(convertToOverlay(s.desc(), s.lock(), uyvy.lock, OverlayFormat::Uyvy));
  // Y0 of red, U of red, Y1 of blue, V of blue.
  EXPECT_EQ(yuy2.bytes, (std::vector<std::uint8_t>{75, 90, 27, 110}));
  EXPECT_EQ(uyvy.bytes, (std::vector<std::uint8_t>{90, 75, 110, 27}));
}

TEST(OverlayConversion, AnyFormatButUyvyTakesTheYuy2Order) {
  Source s(2, 1);
  s.set(0, 0, {255, 0, 0});
  s.set(1, 0, {0, 0, 255});
  for (const OverlayFormat format :
       {OverlayFormat::Yuy2, OverlayFormat::Unspecified, OverlayFormat::None}) {
    Overlay o(2, 1, 4, OverlayPixelFormat{});
    ASSERT_TRUE(convertToOverlay(s.desc(), s.lock(), o.lock, format));
    EXPECT_EQ(o.bytes, (std::vector<std::uint8_t>{75, 90, 27, 110})) << static_cast<int>(format);
  }
  // Made without a format, an overlay that says it holds UYVY gets UYVY.
  Overlay said(2, 1, 4, kUyvy);
  ASSERT_TRUE(convertToOverlay(s.desc(), s.lock(), said.lock, OverlayFormat::Unspecified));
  EXPECT_EQ(said.bytes, (std::vector<std::uint8_t>{90, 75, 110, 27}));
}

TEST(OverlayConversion, LeavesTheRowPaddingOfTheOverlayAlone) {
  constexpr int kWidth = 37, kHeight = 5, kPitch = 2 * kWidth + 2 + 40;
  Source s(kWidth, kHeight, 12);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      s.set(x, y,
            {static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 50),
             static_cast<std::uint8_t>(x + y)});
  for (const OverlayFormat format : {OverlayFormat::Uyvy, OverlayFormat::Yuy2}) {
    Overlay o(kWidth, kHeight, kPitch, format == OverlayFormat::Uyvy ? kUyvy : kYuy2);
    ASSERT_TRUE(convertToOverlay(s.desc(), s.lock(), o.lock, format));
    for (int y = 0; y < kHeight; ++y) {
      EXPECT_EQ(o.row(y, 2 * kWidth, kPitch - 2 * kWidth),
                std::vector<std::uint8_t>(kPitch - 2 * kWidth, kUnwritten))
          << "row " << y;
      EXPECT_NE(o.row(y, 2 * kWidth - 2, 2), std::vector<std::uint8_t>(2, kUnwritten))
          << "the odd last pixel";
    }
  }
}

TEST(OverlayConversion, RefusesSizesThatDifferAndKeepsWhatTheOverlayHeld) {
  Source s(4, 2);
  s.fill({200, 100, 50});
  const struct { int width, height; } overlays[] = {{5, 2}, {4, 3}, {2, 2}, {0, 0}};
  for (const auto& size : overlays) {
    Overlay o(size.width, size.height, 16, kYuy2);
    const std::vector<std::uint8_t> before = o.bytes;
    EXPECT_FALSE(convertToOverlay(s.desc(), s.lock(), o.lock, OverlayFormat::Yuy2))
        << size.width << "x" << size.height;
    EXPECT_EQ(o.bytes, before);
  }
  // A lock that failed: no memory at all.
  EXPECT_FALSE(convertToOverlay(s.desc(), s.lock(), OverlayLock{}, OverlayFormat::Yuy2));
  // Rows too short for the pixels they should hold.
  Overlay narrow(4, 2, 6, kYuy2);
  const std::vector<std::uint8_t> before = narrow.bytes;
  EXPECT_FALSE(convertToOverlay(s.desc(), s.lock(), narrow.lock, OverlayFormat::Yuy2));
  EXPECT_EQ(narrow.bytes, before);
}

TEST(OverlayConversion, WritesAnRgbOverlayInItsOwnLayout) {
  Source s(3, 2);
  s.set(0, 0, {0x12, 0x34, 0x56});
  s.set(1, 0, {0xFF, 0x80, 0x01});
  s.set(2, 0, {0x00, 0xFF, 0x00});
  s.set(0, 1, {0xFF, 0xFF, 0xFF});
  s.set(1, 1, {0x08, 0x04, 0xF8});
  s.set(2, 1, {0x00, 0x00, 0x00});
  const auto pixel32 = [](const Overlay& o, int x, int y) {
    std::uint32_t v;
    std::memcpy(&v, &o.bytes[y * o.lock.pitch + 4 * x], 4);
    return v;
  };
  {
    // The image's own layout: copied as it is.
    Overlay o(3, 2, 16, platform::rgbFormat(32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu));
    ASSERT_TRUE(convertToOverlay(s.desc(), s.lock(), o.lock, OverlayFormat::Rgb));
    EXPECT_EQ(pixel32(o, 0, 0) & 0xFFFFFFu, 0x123456u);
    EXPECT_EQ(pixel32(o, 1, 1) & 0xFFFFFFu, 0x0804F8u);
    EXPECT_EQ(o.row(0, 12, 4), std::vector<std::uint8_t>(4, kUnwritten));
  }
  {
    // Red and blue the other way round, green at the top.
    Overlay o(3, 2, 12, platform::rgbFormat(32, 0x000000FFu, 0xFF000000u, 0x00FF0000u));
    ASSERT_TRUE(convertToOverlay(s.desc(), s.lock(), o.lock, OverlayFormat::Rgb));
    EXPECT_EQ(pixel32(o, 0, 0), 0x34560012u);
    EXPECT_EQ(pixel32(o, 1, 0), 0x800100FFu);
  }
  {
    // 16 bits: 5, 6 and 5 bits, the top bits of each component.
    Overlay o(3, 2, 8, platform::rgbFormat(16, 0xF800u, 0x07E0u, 0x001Fu));
    ASSERT_TRUE(convertToOverlay(s.desc(), s.lock(), o.lock, OverlayFormat::Rgb));
    const auto pixel16 = [&](int x, int y) {
      std::uint16_t v;
      std::memcpy(&v, &o.bytes[y * o.lock.pitch + 2 * x], 2);
      return v;
    };
    EXPECT_EQ(pixel16(0, 1), 0xFFFFu);
    EXPECT_EQ(pixel16(2, 0), 0x07E0u);
    EXPECT_EQ(pixel16(1, 1),
              static_cast<std::uint16_t>((0x08 >> 3) << 11 | (0x04 >> 2) << 5 | (0xF8 >> 3)));
    EXPECT_EQ(o.row(0, 6, 2), std::vector<std::uint8_t>(2, kUnwritten));
  }
}

TEST(OverlayConversion, ChangedPartsAloneLeaveTheOverlayAsAWholeConversionWould) {
  // An image changed inside a few parts (some of them odd at either edge, one past the image),
  // converted in those parts over the conversion of the image before, against the whole
  // conversion of the changed image; for every layout, at an odd width.
  constexpr int kW = 77, kH = 9;
  const gfx::PixelRect parts[] = {{3, 1, 8, 4},   {0, 0, 1, 1},   {11, 5, 60, 7},
                                  {61, 4, 77, 9}, {70, 0, 80, 2}, {9, 6, 9, 8}};
  const struct {
    const char* what;
    OverlayPixelFormat format;
    OverlayFormat made;
    int bytesPerPixel;
  } layouts[] = {
      {"UYVY", kUyvy, OverlayFormat::Uyvy, 2},
      {"YUY2", kYuy2, OverlayFormat::Yuy2, 2},
      {"the image's own", platform::rgbFormat(32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu),
       OverlayFormat::Rgb, 4},
      {"16-bit RGB", platform::rgbFormat(16, 0xF800u, 0x07E0u, 0x001Fu), OverlayFormat::Rgb, 2},
  };
  std::mt19937 random(7);
  const auto randomise = [&](Source& s, const gfx::PixelRect* inside) {
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        if (inside != nullptr &&
            !(x >= inside->left && x < inside->right && y >= inside->top && y < inside->bottom))
          continue;
        s.set(x, y,
              {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
               static_cast<std::uint8_t>(random())});
      }
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.what);
    const int pitch = kW * layout.bytesPerPixel + 10;
    Source before(kW, kH, 8);
    randomise(before, nullptr);
    Source after = before;
    for (const gfx::PixelRect& part : parts) randomise(after, &part);

    Overlay inParts(kW, kH, pitch, layout.format);
    ASSERT_TRUE(convertToOverlay(before.desc(), before.lock(), inParts.lock, layout.made));
    ASSERT_TRUE(
        convertPartsToOverlay(after.desc(), after.lock(), inParts.lock, layout.made, parts));
    Overlay whole(kW, kH, pitch, layout.format);
    ASSERT_TRUE(convertToOverlay(after.desc(), after.lock(), whole.lock, layout.made));
    EXPECT_EQ(inParts.bytes, whole.bytes);

    // And a part alone writes near it only: the pair it falls in, never a row of its own.
    Overlay one(kW, kH, pitch, layout.format);
    const gfx::PixelRect single[] = {{5, 2, 6, 3}};
    ASSERT_TRUE(convertPartsToOverlay(after.desc(), after.lock(), one.lock, layout.made, single));
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < pitch; ++x) {
        const bool near = y == 2 && x >= 4 * layout.bytesPerPixel && x < 6 * layout.bytesPerPixel;
        if (!near) {
          ASSERT_EQ(one.bytes[y * pitch + x], kUnwritten) << x << ", " << y;
        }
      }
  }
  Source small(4, 4);
  Overlay other(5, 4, 20, kYuy2);
  EXPECT_FALSE(
      convertPartsToOverlay(small.desc(), small.lock(), other.lock, OverlayFormat::Yuy2, parts))
      << "sizes that differ, as the whole conversion";
}

}  // namespace
}  // namespace marivelle::desktop
