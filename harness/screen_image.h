#pragma once
// A screenshot of the virtual screen as 0xRRGGBB pixels, read from the window dump format
// xwd writes, and the few measures the tests judge screens by.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace marivelle::harness {

struct ScreenImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;  // row after row

  std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

struct Region {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Region&, const Region&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Region& r) {
    return os << r.width << " x " << r.height << " at " << r.x << ", " << r.y;
  }
};

// A 24- or 32-bit TrueColor ZPixmap dump; nullopt for anything else or a damaged one.
std::optional<ScreenImage> parseXwd(std::string_view bytes);

// The share of the region's pixels that have its most common colour (1 for a uniform one).
double dominantShare(const ScreenImage& image, const Region& region);
// The share of the region's pixels that have exactly this colour.
double shareOfColour(const ScreenImage& image, const Region& region, std::uint32_t rgb);
std::size_t differingPixels(const ScreenImage& a, const ScreenImage& b);
// Within the region only (all of it for images of different sizes).
std::size_t differingPixels(const ScreenImage& a, const ScreenImage& b, const Region& region);
// The smallest region holding every pixel that differs; nullopt when none does (or the
// sizes differ).
std::optional<Region> changedBounds(const ScreenImage& a, const ScreenImage& b);

// Writes the image as PNG (through ImageMagick's convert); false when that cannot be done.
bool savePng(const ScreenImage& image, const std::string& path);

}  // namespace marivelle::harness
