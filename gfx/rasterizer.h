#pragma once
// The 2D renderer behind DrawPrimitive: pre-transformed triangles into a 32-bit target.
//
// Coverage: pixel centres lie at integer coordinates. Vertices are snapped to 1/256 pixel and
// edges are evaluated exactly in 64-bit integers; a centre on an edge belongs to the
// triangle when the edge is a top edge (horizontal, interior below) or a left edge, so
// triangles that share an edge cover each pixel along it exactly once. Vertices must lie
// within +-2^20 pixels and be finite, else the triangle is dropped; everything is clipped to
// the target.
//
// Shading: colour channels, z and texture coordinates are interpolated linearly in screen
// space (no perspective correction: the program's vertices carry one rhw per triangle).
// Texture stage 0 combines texture and diffuse colour; an alpha test and then blending
// follow. All 8-bit products are rounded to nearest, halves up: x*y/255 and blends
// (s*Fs + d*Fd)/255 are computed exactly as round(v/255) and saturate at 255, interpolated
// colours round (v + 0.5) down, and bilinear filtering uses 8-bit weights with one rounding
// at the end ((sum + 32768) >> 16).

#include <cstddef>
#include <cstdint>
#include <span>

#include "gfx/gfx_types.h"

namespace marivelle::gfx {

struct RasterVertex {
  float x = 0, y = 0, z = 0, rhw = 1;
  std::uint32_t diffuse = 0xFFFFFFFFu;  // 0xAARRGGBB
  float u = 0, v = 0;
};

struct RasterTarget {
  std::uint8_t* bits = nullptr;  // rows of `pitch` bytes, 4 bytes per pixel: blue, green, red, X/alpha
  int pitch = 0;
  int width = 0;
  int height = 0;
  // A8R8G8B8 targets receive the blended alpha; X8R8G8B8 targets get 0xFF in the fourth
  // byte and read it back as opaque.
  bool keepsAlpha = false;
  float* depth = nullptr;  // optional; `depthPitch` floats per row
  int depthPitch = 0;
};

struct RasterTexture {
  const std::uint32_t* texels = nullptr;  // 0xAARRGGBB, rows of `width`
  int width = 0;
  int height = 0;
};

// The device state that matters for drawing, already reduced to what the renderer reads.
struct RasterState {
  Cull cull = Cull::Ccw;
  ShadeMode shade = ShadeMode::Gouraud;

  // Texture stage 0.
  TextureOp colorOp = TextureOp::Modulate;
  std::uint32_t colorArg1 = kTaTexture;
  std::uint32_t colorArg2 = kTaCurrent;
  TextureOp alphaOp = TextureOp::SelectArg1;
  std::uint32_t alphaArg1 = kTaTexture;
  std::uint32_t alphaArg2 = kTaCurrent;
  TextureFilter magFilter = TextureFilter::Point;
  TextureFilter minFilter = TextureFilter::Point;
  TextureAddress addressU = TextureAddress::Wrap;
  TextureAddress addressV = TextureAddress::Wrap;
  std::uint32_t borderColor = 0;
  std::uint32_t textureFactor = 0xFFFFFFFFu;

  bool alphaTestEnable = false;
  Cmp alphaFunc = Cmp::Always;
  std::uint32_t alphaRef = 0;

  bool alphaBlendEnable = false;
  Blend srcBlend = Blend::One;
  Blend destBlend = Blend::Zero;

  bool zEnable = false;
  Cmp zFunc = Cmp::LessEqual;
  bool zWriteEnable = true;
};

// Draws vertices.size() / 3 triangles of a list. Without a texture (`texture` null), a stage
// argument that names the texture drops out: a product with it passes the other argument
// and selecting it selects the diffuse colour, so untextured triangles show their vertex
// colour and alpha. Returns the number of pixels written.
std::size_t drawTriangleList(const RasterTarget& target, const RasterState& state, const RasterTexture* texture,
                             std::span<const RasterVertex> vertices);

// round(x / 255) for x in 0..65025, halves up; the products of two 8-bit channels.
constexpr std::uint32_t divideBy255(std::uint32_t x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

}  // namespace marivelle::gfx
