#pragma once
// The overlay conversion of desktop mode as exchangeable kernels, one translation unit per
// instruction set; every kernel gives exactly the bytes of the scalar reference.
//
// The source is the output image: 4 bytes a pixel, blue, green, red and one that carries
// nothing. Packed YUV 4:2:2 takes two pixels into four bytes, in fixed point (128 = 1.0):
//   Y0 = (38 R0 + 75 G0 + 14 B0) >> 7          of the first pixel
//   U  = (16384 - 19 R0 - 37 G0 + 56 B0) >> 7  of the first pixel
//   Y1 = (38 R1 + 75 G1 + 14 B1) >> 7          of the second pixel
//   V  = (16384 + 55 R1 - 46 G1 - 9 B1) >> 7   of the second pixel
// U comes from the first pixel alone and V from the second alone: nothing is averaged. An odd
// last pixel of a row is paired with itself and writes the two bytes that fall on it, its
// luma and U (in the order's places); the bytes of the row past twice the width are never
// written.

#include <cstdint>

#include "kernels/simd_path.h"

namespace marivelle::kernels {

// The byte order of a pair: U, Y0, V, Y1 or Y0, U, Y1, V.
enum class YuvOrder { Uyvy, Yuy2 };

struct OverlayRows {
  const std::uint8_t* src;
  int srcPitch;
  std::uint8_t* dst;
  int dstPitch;
  int width, height;
};

// Every row into packed YUV 4:2:2 of `order`.
using YuvRowsFn = void (*)(const OverlayRows& rows, YuvOrder order);
// Every row's 4 * width bytes copied as they are, for an overlay laid out as the image is.
using CopyRowsFn = void (*)(const OverlayRows& rows);

struct OverlayKernels {
  YuvRowsFn yuvRows;
  CopyRowsFn copyRows;
};

const OverlayKernels& overlayKernels(SimdPath path);
const OverlayKernels& activeOverlayKernels();

}  // namespace marivelle::kernels
