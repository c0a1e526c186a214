#include "water_drop.h"

#include <algorithm>
#include <cmath>

namespace marivelle::tools {
namespace {

// The shapes, in units of the icon's side, y downwards.
constexpr float kCentreX = 0.5f;
constexpr float kBulbY = 0.60f;  // centre of the drop's round part
constexpr float kBulbRadius = 0.28f;
constexpr float kTipY = 0.07f;  // the drop's point
constexpr float kTipRadius = 0.015f;
constexpr float kRingY = 0.86f;
constexpr float kRingRadiusX = 0.44f;
constexpr float kRingRadiusY = 0.10f;

struct Rgb {
  float r, g, b;
};
const Rgb kBodyLight{0.62f, 0.86f, 1.00f};
const Rgb kBodyDeep{0.03f, 0.30f, 0.80f};
const Rgb kOutline{0.02f, 0.15f, 0.46f};
const Rgb kRing{0.30f, 0.64f, 0.96f};
const Rgb kHighlight{1.0f, 1.0f, 1.0f};

Rgb mix(Rgb a, Rgb b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

float clamp01(float v) {
  return std::clamp(v, 0.0f, 1.0f);
}

float length(float x, float y) {
  return std::sqrt(x * x + y * y);
}

// How much of a pixel a shape covers, from the signed distance of the pixel's centre to
// the shape's edge (negative inside), in pixels.
float coverage(float distancePixels) {
  return clamp01(0.5f - distancePixels);
}

// Signed distance to the drop: the convex hull of the round part and a small round point
// above it, measured from the point (x, y).
float dropDistance(float x, float y) {
  // Along the drop's axis: px across it (symmetric), py from the round part's centre up.
  const float px = std::fabs(x - kCentreX);
  const float py = kBulbY - y;
  const float h = kBulbY - kTipY;
  const float b = (kBulbRadius - kTipRadius) / h;
  const float a = std::sqrt(1.0f - b * b);
  const float k = -b * px + a * py;
  if (k < 0.0f) return length(px, py) - kBulbRadius;
  if (k > a * h) return length(px, py - h) - kTipRadius;
  return a * px + b * py - kBulbRadius;
}

// Close to the signed distance to an ellipse's outline near it: the implicit function over
// the length of its gradient.
float ellipseDistance(float x, float y, float cx, float cy, float rx, float ry) {
  const float ux = (x - cx) / rx, uy = (y - cy) / ry;
  const float f = length(ux, uy);
  if (f == 0.0f) return -std::min(rx, ry);
  const float gradient = length(ux / rx, uy / ry) / f;
  return (f - 1.0f) / gradient;
}

// Premultiplied colour with alpha, and putting one layer over it.
struct Pixel {
  float r = 0, g = 0, b = 0, a = 0;
  void over(Rgb c, float alpha) {
    r = c.r * alpha + r * (1 - alpha);
    g = c.g * alpha + g * (1 - alpha);
    b = c.b * alpha + b * (1 - alpha);
    a = alpha + a * (1 - alpha);
  }
};

std::uint8_t toByte(float v) {
  return static_cast<std::uint8_t>(std::clamp(v * 255.0f + 0.5f, 0.0f, 255.0f));
}

}  // namespace

std::vector<std::uint8_t> paintWaterDrop(int size) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
  const float s = static_cast<float>(size);
  // Lines keep at least about a pixel's width at the small sizes.
  const float ringHalfWidth = std::max(0.022f, 0.6f / s);
  const float outlineWidth = std::max(0.025f, 1.0f / s);
  // Where the light falls on the drop, and the highlight it leaves.
  const float lightX = kCentreX - 0.40f * kBulbRadius, lightY = kBulbY - 0.45f * kBulbRadius;
  const float glintX = kCentreX - 0.50f * kBulbRadius, glintY = kBulbY - 0.40f * kBulbRadius;
  const float glintRx = std::max(0.07f, 1.0f / s), glintRy = std::max(0.11f, 1.4f / s);

  for (int row = 0; row < size; ++row) {
    for (int column = 0; column < size; ++column) {
      const float x = (static_cast<float>(column) + 0.5f) / s;
      const float y = (static_cast<float>(row) + 0.5f) / s;
      Pixel p;

      const float ring =
          std::fabs(ellipseDistance(x, y, kCentreX, kRingY, kRingRadiusX, kRingRadiusY)) -
          ringHalfWidth;
      p.over(kRing, 0.9f * coverage(ring * s));

      const float drop = dropDistance(x, y);
      const float dropCover = coverage(drop * s);
      if (dropCover > 0.0f) {
        const float shade = clamp01(length(x - lightX, y - lightY) / (1.5f * kBulbRadius));
        const float inner = coverage((drop + outlineWidth) * s);
        p.over(mix(kOutline, mix(kBodyLight, kBodyDeep, shade), inner), dropCover);
        const float glint = ellipseDistance(x, y, glintX, glintY, glintRx, glintRy);
        p.over(kHighlight, 0.85f * coverage(glint * s) * inner);
      }

      std::uint8_t* out = &rgba[(static_cast<std::size_t>(row) * size + column) * 4];
      if (p.a > 0.0f) {
        out[0] = toByte(p.r / p.a);
        out[1] = toByte(p.g / p.a);
        out[2] = toByte(p.b / p.a);
      }
      out[3] = toByte(p.a);
    }
  }
  return rgba;
}

}  // namespace marivelle::tools
