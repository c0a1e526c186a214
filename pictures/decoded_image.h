#pragma once
// A picture file decoded at its own size, before it is stretched to the screen: rows of
// width x 4 bytes, blue, green, red and a fourth byte that carries nothing (alpha is
// dropped, as when a picture with alpha is loaded into a surface without it).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace marivelle::pictures {

struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * 4 * height bytes

  std::uint8_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width * 4; }
  const std::uint8_t* row(int y) const {
    return pixels.data() + static_cast<std::size_t>(y) * width * 4;
  }
};

// Picture files come from anywhere: their sizes are checked against these before anything
// is allocated. Fuzzers and tests pass smaller ones.
struct DecodeLimits {
  int maxSide = 32768;
  std::int64_t maxPixels = std::int64_t{512} << 20;

  bool allows(std::int64_t width, std::int64_t height) const {
    return width >= 1 && height >= 1 && width <= maxSide && height <= maxSide &&
           width * height <= maxPixels;
  }
};

// Every decoder: true and the image, or false with a one-line reason when the bytes are not
// a picture of its kind, are damaged, or exceed the limits. Never more than the limits allow
// is allocated, whatever the header claims.
using DecodeFunction = bool (*)(std::span<const std::uint8_t> data, const DecodeLimits& limits,
                                DecodedImage* out, std::string* error);

}  // namespace marivelle::pictures
