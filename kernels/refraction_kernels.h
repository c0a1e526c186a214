#pragma once
// The refraction passes as exchangeable kernels, one translation unit per instruction set;
// every kernel gives exactly the bytes of the scalar reference.

#include <cstdint>

#include "kernels/water_kernels.h"

namespace marivelle::kernels {

// One band of rows of the refraction. Pixels are 4 bytes; `out` and the pictures are
// addressed by their own row pitch in bytes; `src` is the W x H height field read.
struct RefractionRows {
  std::uint8_t* out;
  int outPitch;
  const std::int32_t* src;
  const std::uint8_t* from;  // the picture shown at fade level 0
  const std::uint8_t* to;    // the picture shown at level 255 (blended variant only)
  int picturePitch;          // shared by both pictures
  int width, height;
  int firstRow, rowCount;
  std::uint8_t fadeLevel;  // blended variant only
  // The columns written in each row, clipped to the image: all of them unless a caller
  // narrows them. Every pixel written is the one a pass over the whole row writes there.
  int firstColumn = 0;
  int columnEnd = kAllColumns;
  static constexpr int kAllColumns = 1 << 30;
};

// Plain: the outermost ring copies `from`; inside, the sample moves against the slope,
// dx = (h[i+1] - h[i]) >> 2 and dy = (h[i+W] - h[i]) >> 2, both limited to +-W/4, and the
// sample position is kept inside the picture.
using RefractRowsFn = void (*)(const RefractionRows& rows);
// Blended: a two-pixel ring unrefracted, dy limited to +-H/4, and each byte mixed from the
// two pictures by the fade level.
using BlendRefractRowsFn = void (*)(const RefractionRows& rows);

// Mixed: the blended variant's geometry (the two-pixel ring, dy limited to +-H/4) over one
// picture, `from`, that already holds the cross-fade of the pair: over the rows that
// mixPictureRows made of the pair at a level, it gives exactly the blended variant's bytes
// at that level, at the cost of the plain pass.
using RefractMixedRowsFn = void (*)(const RefractionRows& rows);
// The cross-fade of `from` and `to` at `fadeLevel` into `out`, every pixel at its own place,
// over the rows [firstRow, firstRow + rowCount) of a W-wide picture, every column of them;
// `src` is not read.
using MixPictureRowsFn = void (*)(const RefractionRows& rows);

// The plain or the mixed pass over an output that holds its result from the heights
// `before` (W x H, as `src`): only the pixels whose sample moved since are written, and the
// output then holds the pass's result from `src`. How many pixels it wrote, 0 when no sample
// moved (a vector path counts every pixel of a step it wrote, a path without a kernel of its
// own the whole span). Most of the water that moves is barely stirred, and frame to frame
// most of its slopes shift the samples just as before: those pixels need no reading of the
// picture and no writing.
using RefractChangedRowsFn = int (*)(const RefractionRows& rows, const std::int32_t* before);

struct RefractionKernels {
  RefractRowsFn refractRows;
  BlendRefractRowsFn blendRefractRows;
  RefractMixedRowsFn refractMixedRows;
  MixPictureRowsFn mixPictureRows;
  RefractChangedRowsFn refractChangedRows;
  RefractChangedRowsFn refractMixedChangedRows;
};

const RefractionKernels& refractionKernels(SimdPath path);
const RefractionKernels& activeRefractionKernels();

// The per-byte cross-fade: p + ((q - p) * t >> 8) toward q, or p - ((p - q) * t >> 8).
constexpr std::uint8_t blendByte(std::uint8_t p, std::uint8_t q, std::uint8_t t) {
  return q >= p ? static_cast<std::uint8_t>(p + (((q - p) * t) >> 8))
                : static_cast<std::uint8_t>(p - (((p - q) * t) >> 8));
}

}  // namespace marivelle::kernels
