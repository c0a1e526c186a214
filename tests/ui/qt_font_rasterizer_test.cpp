// The Qt font rasteriser under Qt's offscreen platform, with the system's fonts through
// fontconfig: "Arial" must give a real font whose glyphs land in the atlas smoothed.

#include "platform/qt/qt_font_rasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/ui/scene_fixture.h"
#include "ui/texture_font.h"

namespace marivelle::platform {
namespace {

// Neither black nor white, so a pixel outside the cell that was painted in either colour no longer
// matches it.
constexpr std::uint8_t kSentinel = 0x55;

// The pitch is the byte distance between rows and is larger than the pixels need, so rows must be
// stepped by pitch and not by width.
struct Drawing {
  int width, height, pitch;
  std::vector<std::uint8_t> bytes;
};

// Draws `text` at (x, y) into a buffer filled with the sentinel.
Drawing draw(const RasterFont& font, ImageFormat format, int x, int y, std::string_view text) {
  const int bytesPerPixel = format == ImageFormat::Grey8 ? 1 : 4;
  // Eight spare bytes end each row, giving a pitch of 72 for Grey8 and 264 for Bgrx32. A
  // rasteriser that assumed tightly packed rows would draw skewed.
  Drawing d{64, 40, 64 * bytesPerPixel + 8, {}};
  d.bytes.assign(std::size_t(d.pitch) * d.height, kSentinel);
  // The target passed here points into the vector's storage, so the buffer has to be at its final
  // size before this call.
  font.draw({d.bytes.data(), d.width, d.height, d.pitch, format}, x, y, text);
  return d;
}

TEST(QtFontRasterizer, MakesAFontForArialAtTheScreensResolution) {
  QtFontRasterizer rasterizer;
  EXPECT_GT(rasterizer.logicalDotsPerInchY(), 0);
  const auto font =
      rasterizer.createFont({"Arial", 8, rasterizer.logicalDotsPerInchY(), false, false});
  ASSERT_NE(font, nullptr) << "no font was found for Arial; is fonts-liberation installed?";
  const TextCell a = font->measure("A");
  EXPECT_GT(a.width, 0);
  // The cell is a whole line high, so it may exceed the character height but must not fall short
  // of it.
  EXPECT_GE(a.height, characterPixelHeight(8, rasterizer.logicalDotsPerInchY()));
}

TEST(QtFontRasterizer, DrawsWhiteOnBlackInsideTheCellOnly) {
  QtFontRasterizer rasterizer;
  const auto font = rasterizer.createFont({"Arial", 20, 96, false, false});
  ASSERT_NE(font, nullptr);
  const TextCell cell = font->measure("A");
  for (const ImageFormat format : {ImageFormat::Grey8, ImageFormat::Bgrx32}) {
    const int bpp = format == ImageFormat::Grey8 ? 1 : 4;
    const Drawing d = draw(*font, format, 5, 3, "A");
    int lit = 0, grey = 0;
    for (int y = 0; y < d.height; ++y)
      for (int x = 0; x < d.width; ++x) {
        const std::uint8_t* p = d.bytes.data() + y * d.pitch + x * bpp;
        // The cell starts at the drawing position (5, 3) and its right and bottom limits are
        // exclusive, matching the measured width and height.
        const bool inCell = x >= 5 && x < 5 + cell.width && y >= 3 && y < 3 + cell.height;
        if (!inCell) {
          ASSERT_EQ(p[0], kSentinel) << "drawn outside the cell at " << x << ", " << y;
          continue;
        }
        if (bpp == 4) {
          // Equal blue, green and red mean the edges were smoothed in grey and not per subpixel.
          // The fourth byte is not examined.
          ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << "colour fringes at " << x << ", " << y;
        }
        lit += p[0] >= 0xF0;
        grey += p[0] > 0x10 && p[0] < 0xF0;
      }
    EXPECT_GT(lit, 5) << "bpp " << bpp;
    EXPECT_GT(grey, 0) << "the edges are smoothed, bpp " << bpp;
  }
}

TEST(QtFontRasterizer, MeasuresWiderTextWider) {
  QtFontRasterizer rasterizer;
  const auto font = rasterizer.createFont({"Arial", 8, 96, false, false});
  const auto bold = rasterizer.createFont({"Arial", 8, 96, true, false});
  ASSERT_NE(font, nullptr);
  ASSERT_NE(bold, nullptr);
  EXPECT_GT(font->measure("W").width, font->measure("i").width);
  EXPECT_GT(font->measure("WWW").width, font->measure("W").width);
  EXPECT_GT(font->measure("Desktop Mode").width, font->measure("Exit").width);
  // The height belongs to the font and not to the text, so short and long strings share one line
  // height.
  EXPECT_EQ(font->measure("Desktop Mode").height, font->measure("i").height);
  // Equality is allowed: bold must not be narrower, but it need not be wider.
  EXPECT_GE(bold->measure("Desktop Mode").width, font->measure("Desktop Mode").width);
  const auto big = rasterizer.createFont({"Arial", 16, 96, false, false});
  EXPECT_GT(big->measure("Exit").height, font->measure("Exit").height);
}

TEST(QtFontRasterizer, FillsTheTextureFontsAtlas) {
  ui::testing::Scene scene(64, 48);
  // Declared before the font that is given a reference to it, so it is destroyed after that font.
  QtFontRasterizer rasterizer;
  ui::TextureFont font("Arial", 8, 0, rasterizer);
  // The device resources come first, then the volatile ones; the text is measured and the atlas
  // read once both have succeeded.
  ASSERT_EQ(font.createDeviceResources(scene.device), gfx::kOk);
  ASSERT_EQ(font.createVolatileResources(), gfx::kOk);
  ui::TextSize size;
  ASSERT_EQ(font.measureText("Desktop Mode", &size), gfx::kOk);
  EXPECT_GT(size.width, 40);
  // The program's buttons are 120 pixels wide, and a wider caption would stick out on both sides.
  EXPECT_LT(size.width, 120) << "the caption fits its button";
  EXPECT_GT(size.height, 8);

  gfx::LockedRect locked;
  ASSERT_EQ(font.glyphTexture()->lockRect(0, &locked), gfx::kOk);
  int opaque = 0, partial = 0;
  for (int y = 0; y < font.textureHeight(); ++y)
    for (int x = 0; x < font.textureWidth(); ++x) {
      std::uint16_t t;
      // Each texel is two bytes inside a byte buffer; copying them out avoids reading through a
      // pointer of another type.
      std::memcpy(&t, locked.bits + y * locked.pitch + 2 * x, 2);
      // Empty texels are zero throughout, colour bits included, so they must be skipped before the
      // check for white.
      if (t == 0) continue;
      // The top four bits hold the coverage as alpha and the lower twelve the colour. A partly
      // covered texel might be 0x7FFF: white with alpha 7 of 15.
      ASSERT_EQ(t & 0x0FFF, 0x0FFF) << "texels are white";
      opaque += (t >> 12) == 0xF;
      partial += (t >> 12) < 0xF;
    }
  ASSERT_EQ(font.glyphTexture()->unlockRect(0), gfx::kOk);
  EXPECT_GT(opaque, 30);
  EXPECT_GT(partial, 100) << "smoothed edges keep their coverage";
}

}  // namespace
}  // namespace marivelle::platform
