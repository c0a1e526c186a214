/*
 * Turns an xwd dump into packed 0xRRGGBB pixels and measures such images, alone or against each
 * other. parseXwd() checks the header and the total length before it reads a pixel.
 * ScreenImage::at() checks no bounds, so the measures that take a region first cut it to the image
 * with clip(). savePng() goes the other way, through a temporary PPM file that convert reads.
 * Nothing is kept between calls.
 */
#include "harness/screen_image.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unordered_map>

#include "harness/child_process.h"

namespace marivelle::harness {
namespace {

constexpr std::size_t kHeaderFields = 25;
// Keeps the sizes below small enough for 32-bit products: 16384 pixels of 4 bytes make a line of
// 65536 bytes.
constexpr int kMaxSide = 16384;

// The caller makes sure that four bytes are there from `at` on.
std::uint32_t bigEndian32(std::string_view bytes, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Brings one colour channel to 8 bits, whatever its width. Five bits under the mask 0xF800 scale
// by 255/31, so 31 becomes 255 and 16 becomes 131; ten bits lose their lowest two. An empty mask
// returns early, as its shift would be the full 32 bits.
std::uint32_t channel(std::uint32_t pixel, std::uint32_t mask) {
  if (mask == 0) return 0;
  const std::uint32_t value = (pixel & mask) >> std::countr_zero(mask);
  const int bits = std::popcount(mask);
  return bits >= 8 ? value >> (bits - 8) : value * 255 / ((1u << bits) - 1);
}

// Cuts r to the image: {-5, 10, 20, 20} on 100 x 100 becomes {0, 10, 15, 20}. Returns false, with
// r unchanged, when nothing is left.
bool clip(const ScreenImage& image, Region& r) {
  const int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
  const int x1 = std::min(image.width, r.x + r.width), y1 = std::min(image.height, r.y + r.height);
  if (x1 <= x0 || y1 <= y0) return false;
  r = {x0, y0, x1 - x0, y1 - y0};
  return true;
}

}  // namespace

std::optional<ScreenImage> parseXwd(std::string_view bytes) {
  if (bytes.size() < kHeaderFields * 4) return std::nullopt;
  std::uint32_t h[kHeaderFields];
  for (std::size_t i = 0; i < kHeaderFields; ++i) h[i] = bigEndian32(bytes, i * 4);
  const std::uint32_t headerSize = h[0], version = h[1], format = h[2], width = h[4], height = h[5],
                      byteOrder = h[7], bitsPerPixel = h[11], bytesPerLine = h[12], visualClass = h[13],
                      redMask = h[14], greenMask = h[15], blueMask = h[16], colours = h[19];
  constexpr std::uint32_t kZPixmap = 2, kTrueColor = 4, kDirectColor = 5;
  if (version != 7 || format != kZPixmap || (visualClass != kTrueColor && visualClass != kDirectColor)) return std::nullopt;
  if ((bitsPerPixel != 24 && bitsPerPixel != 32) || width == 0 || height == 0 || width > kMaxSide ||
      height > kMaxSide || colours > 65536)
    return std::nullopt;
  // With windows of several visuals on screen, xwd packs three bytes a pixel (in lines as
  // long as four would take).
  const std::uint32_t step = bitsPerPixel / 8;
  if (bytesPerLine < width * step) return std::nullopt;
  // The pixels follow the header, whose length varies with the window name it carries, and 12
  // bytes for each colour entry: 120 + 256 * 12 = 3192. The sums are 64-bit so that large header
  // values cannot wrap past the length check.
  const std::uint64_t pixelsAt = std::uint64_t{headerSize} + std::uint64_t{colours} * 12;
  if (pixelsAt + std::uint64_t{bytesPerLine} * height > bytes.size()) return std::nullopt;

  ScreenImage image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.rgb.resize(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    // Steps by the line length in the file, not by width * step, to skip padding at the end of a
    // line.
    const std::size_t row = pixelsAt + std::size_t{bytesPerLine} * y;
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + row + std::size_t{x} * step);
      std::uint32_t pixel = 0;
      // Byte order 0 puts the lowest byte first: 56 34 12 gives 0x123456, as 12 34 56 does in the
      // other order.
      for (std::uint32_t i = 0; i < step; ++i)
        pixel |= std::uint32_t{p[i]} << (8 * (byteOrder == 0 ? i : step - 1 - i));
      image.rgb[std::size_t{y} * width + x] =
          (channel(pixel, redMask) << 16) | (channel(pixel, greenMask) << 8) | channel(pixel, blueMask);
    }
  }
  return image;
}

double dominantShare(const ScreenImage& image, const Region& region) {
  Region r = region;
  // A region wholly off the image counts as uniform here, whereas shareOfColour() gives 0 for it.
  if (!clip(image, r)) return 1.0;
  std::unordered_map<std::uint32_t, std::size_t> counts;
  std::size_t best = 0;
  for (int y = r.y; y < r.y + r.height; ++y)
    for (int x = r.x; x < r.x + r.width; ++x) best = std::max(best, ++counts[image.at(x, y)]);
  return static_cast<double>(best) / (static_cast<double>(r.width) * r.height);
}

double shareOfColour(const ScreenImage& image, const Region& region, std::uint32_t rgb) {
  Region r = region;
  if (!clip(image, r)) return 0.0;
  std::size_t n = 0;
  for (int y = r.y; y < r.y + r.height; ++y)
    for (int x = r.x; x < r.x + r.width; ++x) n += image.at(x, y) == rgb;
  return static_cast<double>(n) / (static_cast<double>(r.width) * r.height);
}

std::size_t differingPixels(const ScreenImage& a, const ScreenImage& b) {
  // Images of different sizes differ in as many pixels as the larger one has, so a wrong size does
  // not pass for a match.
  if (a.width != b.width || a.height != b.height) return std::max(a.rgb.size(), b.rgb.size());
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.rgb.size(); ++i) n += a.rgb[i] != b.rgb[i];
  return n;
}

std::size_t differingPixels(const ScreenImage& a, const ScreenImage& b, const Region& region) {
  Region r = region;
  if (a.width != b.width || a.height != b.height)
    return static_cast<std::size_t>(r.width) * r.height;
  // Cutting to `a` serves `b` too, since their sizes are equal by now.
  if (!clip(a, r)) return 0;
  std::size_t n = 0;
  for (int y = r.y; y < r.y + r.height; ++y)
    for (int x = r.x; x < r.x + r.width; ++x) n += a.at(x, y) != b.at(x, y);
  return n;
}

std::optional<Region> changedBounds(const ScreenImage& a, const ScreenImage& b) {
  if (a.width != b.width || a.height != b.height) return std::nullopt;
  // Starts inside out, so the first differing pixel sets all four edges and right stays -1 if
  // there is none. The edges are inclusive, hence the + 1 below: differences at (3, 4) and (7, 4)
  // give {3, 4, 5, 1}.
  int left = a.width, top = a.height, right = -1, bottom = -1;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.at(x, y) != b.at(x, y)) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  if (right < 0) return std::nullopt;
  return Region{left, top, right - left + 1, bottom - top + 1};
}

bool savePng(const ScreenImage& image, const std::string& path) {
  const std::string convert = findInPath("convert");
  if (convert.empty() || image.rgb.empty()) return false;
  const std::string ppm = path + ".ppm";
  {
    // The inner block closes the stream, and so flushes the file, before convert reads it.
    std::ofstream out(ppm, std::ios::binary);
    out << "P6\n" << image.width << " " << image.height << "\n255\n";
    for (std::uint32_t p : image.rgb) {
      const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
      out.write(rgb, 3);
    }
    if (!out) return false;
  }
  // The "png:" prefix fixes the format whatever the path's ending.
  const ToolResult converted = runTool(convert, {ppm, "png:" + path}, {});
  std::filesystem::remove(ppm);
  return converted.status && converted.status->code == 0;
}

}  // namespace marivelle::harness
