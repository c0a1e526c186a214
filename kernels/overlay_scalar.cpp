// The overlay conversion's reference, written straight from its formula as the 4 x 16-bit
// lanes compute it: each channel times its coefficient keeping the low 16 bits, the offset
// and then the red, green and blue products added with signed saturation in that order,
// the sum shifted right by 7 as an unsigned 16-bit value and packed to a byte with unsigned
// saturation. For 8-bit channels nothing ever saturates, so the results are the plain
// formulas, truncated; the lanes are written out all the same, so that the reference stays
// what the vector kernels are measured against. Compiled without auto-vectorisation.

#include <algorithm>
#include <cstring>

#include "kernels/overlay_kernels.h"

namespace marivelle::kernels {
namespace {

// The coefficients of the four lanes, already in the order of the bytes written: lanes 0
// and 1 take the first pixel, lanes 2 and 3 the second.
struct Lanes {
  std::int16_t red[4], green[4], blue[4], offset[4];
};
constexpr Lanes kUyvyLanes{
    {-19, 38, 55, 38}, {-37, 75, -46, 75}, {56, 14, -9, 14}, {16384, 0, 16384, 0}};
constexpr Lanes kYuy2Lanes{
    {38, -19, 38, 55}, {75, -37, 75, -46}, {14, 56, 14, -9}, {0, 16384, 0, 16384}};

std::int16_t product(std::uint8_t channel, std::int16_t coefficient) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(channel * coefficient));
}

std::int16_t addSaturated(std::int16_t a, std::int16_t b) {
  return static_cast<std::int16_t>(std::clamp(a + b, -32768, 32767));
}

std::uint8_t shiftAndPack(std::int16_t sum) {
  const auto shifted = static_cast<std::int16_t>(static_cast<std::uint16_t>(sum) >> 7);
  return static_cast<std::uint8_t>(std::clamp<int>(shifted, 0, 255));
}

// Pixels are blue, green, red, unused.
void convertPair(const std::uint8_t* first, const std::uint8_t* second, std::uint8_t* out,
                 const Lanes& lanes, int lanesWritten) {
  for (int lane = 0; lane < lanesWritten; ++lane) {
    const std::uint8_t* pixel = lane < 2 ? first : second;
    std::int16_t sum = lanes.offset[lane];
    sum = addSaturated(sum, product(pixel[2], lanes.red[lane]));
    sum = addSaturated(sum, product(pixel[1], lanes.green[lane]));
    sum = addSaturated(sum, product(pixel[0], lanes.blue[lane]));
    out[lane] = shiftAndPack(sum);
  }
}

}  // namespace

// Pixels [firstPixel, width) of every row; firstPixel is even. The vector kernels leave the
// columns past their last whole step to this.
void yuvColumnsScalar(const OverlayRows& rows, int firstPixel, YuvOrder order) {
  const Lanes& lanes = order == YuvOrder::Uyvy ? kUyvyLanes : kYuy2Lanes;
  for (int y = 0; y < rows.height; ++y) {
    const std::uint8_t* src = rows.src + static_cast<std::ptrdiff_t>(y) * rows.srcPitch;
    std::uint8_t* dst = rows.dst + static_cast<std::ptrdiff_t>(y) * rows.dstPitch;
    int x = firstPixel;
    for (; x + 1 < rows.width; x += 2)
      convertPair(src + 4 * x, src + 4 * x + 4, dst + 2 * x, lanes, 4);
    // The last pixel of an odd row with itself: only its own two bytes lie inside the row.
    if (x < rows.width) convertPair(src + 4 * x, src + 4 * x, dst + 2 * x, lanes, 2);
  }
}

void yuvRowsScalar(const OverlayRows& rows, YuvOrder order) {
  yuvColumnsScalar(rows, 0, order);
}

void copyRowsScalar(const OverlayRows& rows) {
  const std::size_t bytes = 4 * static_cast<std::size_t>(std::max(rows.width, 0));
  for (int y = 0; y < rows.height; ++y)
    std::memcpy(rows.dst + static_cast<std::ptrdiff_t>(y) * rows.dstPitch,
                rows.src + static_cast<std::ptrdiff_t>(y) * rows.srcPitch, bytes);
}

}  // namespace marivelle::kernels
