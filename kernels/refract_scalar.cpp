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

namespace {

// The sample of pixel (x, y): itself inside the ring of `border` pixels, else moved against
// the slope with the horizontal shift limited to +-limitX and the vertical one to +-limitY.
inline std::ptrdiff_t sampleAt(const RefractionRows& r, const std::int32_t* heights, int x, int y,
                               int border, std::int32_t limitX, std::int32_t limitY) {
  const int w = r.width, h = r.height;
  int sx = x, sy = y;
  if (x >= border && x < w - border && y >= border && y < h - border) {
    const std::size_t i = static_cast<std::size_t>(y) * w + x;
    const std::int32_t dx = std::clamp(quarterSlope(heights[i + 1], heights[i]), -limitX, limitX);
    const std::int32_t dy = std::clamp(quarterSlope(heights[i + w], heights[i]), -limitY, limitY);
    sx = std::clamp(x - dx, 0, w - 1);
    sy = std::clamp(y - dy, 0, h - 1);
  }
  return static_cast<std::ptrdiff_t>(sy) * r.picturePitch + 4 * sx;
}

// The columns of a call, clipped to the image.
int firstColumnOf(const RefractionRows& r) {
  return std::max(r.firstColumn, 0);
}
int columnEndOf(const RefractionRows& r) {
  return std::min(r.columnEnd, r.width);
}

void sampleRows(const RefractionRows& r, int border, std::int32_t limitY) {
  for (int y = r.firstRow; y < r.firstRow + r.rowCount; ++y) {
    std::uint8_t* out = r.out + static_cast<std::ptrdiff_t>(y) * r.outPitch;
    for (int x = firstColumnOf(r); x < columnEndOf(r); ++x)
      std::memcpy(out + 4 * x, r.from + sampleAt(r, r.src, x, y, border, r.width / 4, limitY), 4);
  }
}

// The pixels whose sample moved since `before`, the ring's never.
int changedRows(const RefractionRows& r, const std::int32_t* before, int border,
                std::int32_t limitY) {
  int written = 0;
  for (int y = r.firstRow; y < r.firstRow + r.rowCount; ++y) {
    std::uint8_t* out = r.out + static_cast<std::ptrdiff_t>(y) * r.outPitch;
    for (int x = firstColumnOf(r); x < columnEndOf(r); ++x) {
      const std::ptrdiff_t at = sampleAt(r, r.src, x, y, border, r.width / 4, limitY);
      if (at == sampleAt(r, before, x, y, border, r.width / 4, limitY)) continue;
      std::memcpy(out + 4 * x, r.from + at, 4);
      ++written;
    }
  }
  return written;
}

}  // namespace

void refractRowsScalar(const RefractionRows& r) {
  sampleRows(r, 1, r.width / 4);
}

int refractChangedRowsScalar(const RefractionRows& r, const std::int32_t* before) {
  return changedRows(r, before, 1, r.width / 4);
}

int refractMixedChangedRowsScalar(const RefractionRows& r, const std::int32_t* before) {
  return changedRows(r, before, 2, r.height / 4);
}

void refractMixedRowsScalar(const RefractionRows& r) {
  sampleRows(r, 2, r.height / 4);
}

void blendRefractRowsScalar(const RefractionRows& r) {
  for (int y = r.firstRow; y < r.firstRow + r.rowCount; ++y) {
    std::uint8_t* out = r.out + static_cast<std::ptrdiff_t>(y) * r.outPitch;
    for (int x = firstColumnOf(r); x < columnEndOf(r); ++x) {
      const std::ptrdiff_t at = sampleAt(r, r.src, x, y, 2, r.width / 4, r.height / 4);
      for (int b = 0; b < 4; ++b)
        out[4 * x + b] = blendByte(r.from[at + b], r.to[at + b], r.fadeLevel);
    }
  }
}

void mixPictureRowsScalar(const RefractionRows& r) {
  for (int y = r.firstRow; y < r.firstRow + r.rowCount; ++y) {
    std::uint8_t* out = r.out + static_cast<std::ptrdiff_t>(y) * r.outPitch;
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y) * r.picturePitch;
    for (int b = 0; b < 4 * r.width; ++b)
      out[b] = blendByte(r.from[row + b], r.to[row + b], r.fadeLevel);
  }
}

}  // namespace marivelle::kernels
