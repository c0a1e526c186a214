#pragma once
// A small render target for renderer tests: rows padded past the pixels (so a renderer that
// ignores the pitch writes into the padding, which the tests check), plus quad builders.

#include <cstdint>
#include <cstring>
#include <vector>

#include "gfx/rasterizer.h"

namespace marivelle::gfx::testing {

inline constexpr std::uint8_t kPaddingByte = 0xA5;

class Canvas {
 public:
  Canvas(int width, int height, std::uint32_t fill = 0xFF000000u, bool keepsAlpha = false)
      : width_(width), height_(height), pitch_(width * 4 + 24), keepsAlpha_(keepsAlpha),
        bytes_(static_cast<std::size_t>(pitch_) * height, kPaddingByte) {
    this->fill(fill);
  }

  void fill(std::uint32_t colour) {
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) std::memcpy(&bytes_[y * pitch_ + 4 * x], &colour, 4);
  }

  void enableDepth(float clearValue = 1.0f) { depth_.assign(static_cast<std::size_t>(width_) * height_, clearValue); }

  RasterTarget target() {
    RasterTarget t;
    t.bits = bytes_.data();
    t.pitch = pitch_;
    t.width = width_;
    t.height = height_;
    t.keepsAlpha = keepsAlpha_;
    if (!depth_.empty()) {
      t.depth = depth_.data();
      t.depthPitch = width_;
    }
    return t;
  }

  std::uint32_t at(int x, int y) const {
    std::uint32_t word;
    std::memcpy(&word, &bytes_[y * pitch_ + 4 * x], 4);
    return word;
  }
  std::uint32_t rgb(int x, int y) const { return at(x, y) & 0xFFFFFFu; }

  bool paddingIntact() const {
    for (int y = 0; y < height_; ++y)
      for (int i = width_ * 4; i < pitch_; ++i)
        if (bytes_[y * pitch_ + i] != kPaddingByte) return false;
    return true;
  }

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_, height_, pitch_;
  bool keepsAlpha_;
  std::vector<std::uint8_t> bytes_;
  std::vector<float> depth_;
};

inline RasterVertex vertex(float x, float y, std::uint32_t colour = 0xFFFFFFFFu, float u = 0, float v = 0,
                           float z = 0.5f) {
  RasterVertex r;
  r.x = x;
  r.y = y;
  r.z = z;
  r.diffuse = colour;
  r.u = u;
  r.v = v;
  return r;
}

// Two clockwise triangles over the rectangle, in the order the font lays out a glyph:
// split along the diagonal from bottom-left to top-right.
inline std::vector<RasterVertex> quad(float l, float t, float r, float b, std::uint32_t colour = 0xFFFFFFFFu,
                                      float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
  return {vertex(l, b, colour, u0, v1), vertex(l, t, colour, u0, v0), vertex(r, b, colour, u1, v1),
          vertex(r, t, colour, u1, v0), vertex(r, b, colour, u1, v1), vertex(l, t, colour, u0, v0)};
}

// The same rectangle split along the other diagonal.
inline std::vector<RasterVertex> quadOtherDiagonal(float l, float t, float r, float b,
                                                   std::uint32_t colour = 0xFFFFFFFFu) {
  return {vertex(l, t, colour), vertex(r, t, colour), vertex(r, b, colour),
          vertex(l, t, colour), vertex(r, b, colour), vertex(l, b, colour)};
}

// Untextured drawing that adds the vertex colour to the target: each covering adds 1 to
// every channel when drawn with colour 0x010101, so a channel counts how often a pixel was hit.
inline RasterState countingState() {
  RasterState s;
  s.cull = Cull::None;
  s.colorOp = TextureOp::SelectArg1;
  s.colorArg1 = kTaDiffuse;
  s.alphaOp = TextureOp::SelectArg1;
  s.alphaArg1 = kTaDiffuse;
  s.alphaBlendEnable = true;
  s.srcBlend = Blend::One;
  s.destBlend = Blend::One;
  return s;
}
inline constexpr std::uint32_t kCountColour = 0xFF010101u;

inline int hits(const Canvas& c, int x, int y) { return static_cast<int>(c.at(x, y) & 0xFF); }

}  // namespace marivelle::gfx::testing
