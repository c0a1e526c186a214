// Pictures with alpha show over black, composited before they are scaled: a fully
// transparent pixel is black, and the colour hidden under it never bleeds into its
// neighbours; a picture that is opaque everywhere shows exactly as one without alpha.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "pictures/decoding/load_picture.h"

namespace marivelle::pictures {
namespace {

// A bitmap with a V5 header and an alpha mask, of 0xAARRGGBB pixels, top row first; or a
// 24-bit one of the same colours without alpha.
std::vector<std::uint8_t> bitmap(int width, int height, const std::vector<std::uint32_t>& argb,
                                 bool withAlpha) {
  const int bpp = withAlpha ? 32 : 24;
  const int stride = (width * bpp / 8 + 3) / 4 * 4;
  const int header = withAlpha ? 124 : 40;
  std::vector<std::uint8_t> file;
  const auto u16 = [&](unsigned v) {
    file.insert(file.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
  };
  const auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  file.insert(file.end(), {'B', 'M'});
  u32(14 + header + stride * height), u32(0), u32(14 + header);
  u32(header), u32(width), u32(-height), u16(1), u16(bpp), u32(withAlpha ? 3 : 0);
  for (int i = 0; i < 5; ++i) u32(0);
  if (withAlpha) {
    u32(0x00FF0000), u32(0x0000FF00), u32(0x000000FF), u32(0xFF000000);
    file.resize(14 + header, 0);
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = argb[static_cast<std::size_t>(y) * width + x];
      if (withAlpha) {
        u32(p);
      } else {
        file.insert(file.end(), {std::uint8_t(p), std::uint8_t(p >> 8), std::uint8_t(p >> 16)});
      }
    }
    file.resize(file.size() + stride - width * bpp / 8, 0);
  }
  return file;
}

PictureImage shown(const std::vector<std::uint8_t>& file, int width, int height) {
  PictureImage screen;
  screen.allocate(width, height, width * 4);
  std::string why;
  EXPECT_TRUE(loadPicture(std::span<const std::uint8_t>(file), &screen, {}, &why)) << why;
  return screen;
}

std::uint32_t rgb(const PictureImage& p, int x, int y) {
  const std::uint8_t* q = p.row(y) + 4 * x;
  return std::uint32_t{q[2]} << 16 | q[1] << 8 | q[0];
}

TEST(Transparency, ShowsOverBlackAtItsOwnSize) {
  const PictureImage screen =
      shown(bitmap(4, 1, {0xFF3366CC, 0x80FFFFFF, 0x00FFFFFF, 0x40804020}, true), 4, 1);
  EXPECT_EQ(rgb(screen, 0, 0), 0x3366CCu) << "opaque";
  EXPECT_EQ(rgb(screen, 1, 0), 0x808080u) << "half white over black";
  EXPECT_EQ(rgb(screen, 2, 0), 0x000000u) << "fully transparent";
  EXPECT_EQ(rgb(screen, 3, 0), 0x201008u) << "a quarter";
  for (int x = 0; x < 4; ++x) EXPECT_EQ(screen.row(0)[4 * x + 3], 0xFF);
}

TEST(Transparency, TheColourUnderATransparentPixelNeverBleedsIntoTheScaledPicture) {
  // Red beside transparent white, enlarged and shrunk: every pixel in between is a darker
  // red, none pinkish, as it would be if the white were mixed in before it was taken out.
  const auto file = bitmap(2, 2, {0xFFFF0000, 0x00FFFFFF, 0xFFFF0000, 0x00FFFFFF}, true);
  for (const int width : {1, 3, 8, 31}) {
    const PictureImage screen = shown(file, width, 2);
    for (int x = 0; x < width; ++x)
      EXPECT_EQ(rgb(screen, x, 0) & 0x00FFFF, 0u) << width << ", " << x;
  }
  EXPECT_EQ(rgb(shown(file, 1, 1), 0, 0), 0x800000u) << "half of the picture is red";
}

TEST(Transparency, AnOpaquePictureWithAlphaShowsAsOneWithout) {
  std::vector<std::uint32_t> pixels;
  for (int i = 0; i < 35; ++i) pixels.push_back(0xFF000000u | (i * 0x070B0D + 0x102030));
  for (const auto& [w, h] : {std::pair{7, 5}, std::pair{19, 3}, std::pair{3, 11}})
    EXPECT_EQ(shown(bitmap(7, 5, pixels, true), w, h).pixels,
              shown(bitmap(7, 5, pixels, false), w, h).pixels)
        << w << " x " << h;
}

}  // namespace
}  // namespace marivelle::pictures
