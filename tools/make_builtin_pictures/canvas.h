#pragma once
// A picture being painted: linear-ish RGB in 0..1 as float, row by row, and the bytes it
// becomes. The painting code is plain float arithmetic (no fused multiply-add, no library
// transcendental functions; sqrt is exact in IEEE arithmetic), so the same source paints
// the same bytes on every machine.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace marivelle::tools {

struct Colour {
  float r = 0, g = 0, b = 0;
};

inline Colour operator+(Colour a, Colour b) {
  return {a.r + b.r, a.g + b.g, a.b + b.b};
}
inline Colour operator*(Colour a, float s) {
  return {a.r * s, a.g * s, a.b * s};
}
inline Colour operator*(Colour a, Colour b) {
  return {a.r * b.r, a.g * b.g, a.b * b.b};
}
inline Colour mix(Colour a, Colour b, float t) {
  return a * (1 - t) + b * t;
}

class Canvas {
 public:
  Canvas(int width, int height)
      : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height) {}

  int width() const { return width_; }
  int height() const { return height_; }
  Colour& at(int x, int y) { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
  const Colour& at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }

  // R, G, B bytes, rounded and clamped.
  std::vector<std::uint8_t> toRgbBytes() const {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(pixels_.size() * 3);
    const auto toByte = [](float v) {
      return static_cast<std::uint8_t>(std::clamp(v * 255.0f + 0.5f, 0.0f, 255.0f));
    };
    for (const Colour& c : pixels_) {
      bytes.push_back(toByte(c.r));
      bytes.push_back(toByte(c.g));
      bytes.push_back(toByte(c.b));
    }
    return bytes;
  }

 private:
  int width_;
  int height_;
  std::vector<Colour> pixels_;
};

}  // namespace marivelle::tools
