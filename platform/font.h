#pragma once
// The system's font rasteriser, as the texture font asks it: make a font from a face name,
// a point size, bold and italic and a vertical resolution; tell the cell of a text; draw a
// text white on black into a plain image buffer. The real backend is Qt (platform/qt/); a
// fixed bitmap font (platform/memory/) gives the same pixels on every machine.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace marivelle::platform {

struct FontDescription {
  std::string face;  // a family name; the system substitutes one it has
  int pointSize = 0;
  int dotsPerInchY = 96;  // the resolution the points are turned into pixels at
  bool bold = false;      // weight 700 instead of 400
  bool italic = false;
};

// The character height in pixels of a font of `pointSize` points at `dotsPerInch`: the
// product over 72 rounded to nearest, halves away from zero, and at least one pixel.
constexpr int characterPixelHeight(int pointSize, int dotsPerInch) {
  const std::int64_t product = std::int64_t{pointSize} * dotsPerInch;
  const std::int64_t rounded = product >= 0 ? (product + 36) / 72 : (product - 36) / 72;
  return rounded < 1 ? 1 : static_cast<int>(rounded);
}

enum class ImageFormat {
  Grey8,   // one byte per pixel
  Bgrx32,  // blue, green, red and an unused byte per pixel
};

// Memory the caller owns: `height` rows of `pitch` bytes.
struct ImageBuffer {
  std::uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;
  ImageFormat format = ImageFormat::Bgrx32;
};

struct TextCell {
  int width = 0;   // the pen's advance over the text
  int height = 0;  // the font's line height (ascent and descent), the same for every text
};

class RasterFont {
 public:
  virtual ~RasterFont() = default;
  // The cell the text takes on one line.
  virtual TextCell measure(std::string_view text) const = 0;
  // Draws the text with the top-left corner of its cell at (x, y): the cell is filled black
  // first, then the glyphs drawn in white with grey edges where the font is smoothed. Bytes
  // are Latin-1. Nothing is drawn outside the buffer.
  virtual void draw(const ImageBuffer& image, int x, int y, std::string_view text) const = 0;
};

class FontRasterizer {
 public:
  virtual ~FontRasterizer() = default;
  // The screen's logical pixels per inch vertically.
  virtual int logicalDotsPerInchY() const = 0;
  // A font of characterPixelHeight(pointSize, dotsPerInchY) pixels, smoothed (greyscale, never
  // subpixel) and of variable pitch. Null when none can be made.
  virtual std::unique_ptr<RasterFont> createFont(const FontDescription& description) = 0;
};

}  // namespace marivelle::platform
