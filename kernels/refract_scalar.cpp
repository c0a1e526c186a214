// The refraction written straight from its formulas, pixel by pixel.
#include <algorithm>
#include <cstring>

#include "kernels/refraction_kernels.h"

namespace marivelle::kernels {
namespace {

// Height differences wrap in 32 bits; the quarter is an arithmetic shift.
inline std::int32_t quarterSlope(std::int32_t next, std::int32_t here) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(next) -
                                   static_cast<std::uint32_t>(here)) >>
         2;
}

}  // namespace

void refractRowsScalar(const RefractionRows& r) {
  const int w = r.width, h = r.height;
  const std::int32_t limit = w / 4;
  for (int y = r.firstRow; y < r.firstRow + r.rowCount; ++y) {
    std::uint8_t* out = r.out + static_cast<std::ptrdiff_t>(y) * r.outPitch;
    for (int x = 0; x < w; ++x) {
      int sx = x, sy = y;
      if (x != 0 && x != w - 1 && y != 0 && y != h - 1) {
        const std::size_t i = static_cast<std::size_t>(y) * w + x;
        const std::int32_t dx = std::clamp(quarterSlope(r.src[i + 1], r.src[i]), -limit, limit);
        const std::int32_t dy = std::clamp(quarterSlope(r.src[i + w], r.src[i]), -limit, limit);
        sx = std::clamp(x - dx, 0, w - 1);
        sy = std::clamp(y - dy, 0, h - 1);
      }
      std::memcpy(out + 4 * x, r.from + static_cast<std::ptrdiff_t>(sy) * r.picturePitch + 4 * sx,
                  4);
    }
  }
}

void blendRefractRowsScalar(const RefractionRows& r) {
  const int w = r.width, h = r.height;
  const std::int32_t limitX = w / 4, limitY = h / 4;
  for (int y = r.firstRow; y < r.firstRow + r.rowCount; ++y) {
    std::uint8_t* out = r.out + static_cast<std::ptrdiff_t>(y) * r.outPitch;
    for (int x = 0; x < w; ++x) {
      int sx = x, sy = y;
      if (x > 1 && x < w - 2 && y > 1 && y < h - 2) {
        const std::size_t i = static_cast<std::size_t>(y) * w + x;
        const std::int32_t dx = std::clamp(quarterSlope(r.src[i + 1], r.src[i]), -limitX, limitX);
        const std::int32_t dy = std::clamp(quarterSlope(r.src[i + w], r.src[i]), -limitY, limitY);
        sx = std::clamp(x - dx, 0, w - 1);
        sy = std::clamp(y - dy, 0, h - 1);
      }
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(sy) * r.picturePitch + 4 * sx;
      for (int b = 0; b < 4; ++b)
        out[4 * x + b] = blendByte(r.from[at + b], r.to[at + b], r.fadeLevel);
    }
  }
}

}  // namespace marivelle::kernels
