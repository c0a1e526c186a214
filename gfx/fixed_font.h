#pragma once
// A bitmap font of our own for tests and the headless renderer: every printable ASCII
// character drawn on a 5 x 7 grid, so every machine gives the same pixels. Glyphs are drawn
// s times their size, s = the character height / 8 rounded down, at least 1. A cell is
// 8s pixels high; a glyph advances by its inked columns plus one blank column (s pixels
// each), the space by three columns, so the font is of variable pitch like the system's.
// Bold doubles every inked column one column to the right and widens the advance by one
// column; italic is drawn upright. Bytes without a glyph are blank and as wide as a space.
// Coverage is all or nothing: 255 or 0.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/font.h"

namespace marivelle::gfx {

class FixedFont : public platform::RasterFont {
 public:
  FixedFont(int scale, bool bold);

  platform::TextCell measure(std::string_view text) const override;
  void draw(const platform::ImageBuffer& image, int x, int y, std::string_view text) const override;

  int scale() const { return scale_; }

 private:
  int advance(unsigned char c) const;

  int scale_;
  bool bold_;
};

class FixedFontRasterizer : public platform::FontRasterizer {
 public:
  explicit FixedFontRasterizer(int logicalDotsPerInchY = 96);

  int logicalDotsPerInchY() const override { return dotsPerInch_; }
  // Any face name; null while fonts are refused.
  std::unique_ptr<platform::RasterFont> createFont(
      const platform::FontDescription& description) override;

  // From here on every font is refused (true) or made again (false).
  void refuseFonts(bool refuse) { refuse_ = refuse; }
  // Every description asked for, in order, refused ones too.
  const std::vector<platform::FontDescription>& requests() const { return requests_; }

 private:
  int dotsPerInch_;
  bool refuse_ = false;
  std::vector<platform::FontDescription> requests_;
};

}  // namespace marivelle::gfx
