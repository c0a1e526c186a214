// The overlay kernel tables. The vector paths convert the whole steps of each row and leave
// the columns past them (and an odd last pixel) to the reference, so they need no tails of
// their own; the copies take whole rows of bytes.

#include "kernels/overlay_kernels.h"

namespace marivelle::kernels {

void yuvColumnsScalar(const OverlayRows& rows, int firstPixel, YuvOrder order);
void yuvRowsScalar(const OverlayRows& rows, YuvOrder order);
void copyRowsScalar(const OverlayRows& rows);

// A declaration that drifted from its definition would fail to link, not misbehave.
void yuvRowsSse2(const std::uint8_t* src, int srcPitch, std::uint8_t* dst, int dstPitch,
                 int vectorWidth, int height, bool uyvy);
void yuvRowsAvx2(const std::uint8_t* src, int srcPitch, std::uint8_t* dst, int dstPitch,
                 int vectorWidth, int height, bool uyvy);
void copyRowsSse2(const std::uint8_t* src, int srcPitch, std::uint8_t* dst, int dstPitch,
                  int rowBytes, int height);
void copyRowsAvx2(const std::uint8_t* src, int srcPitch, std::uint8_t* dst, int dstPitch,
                  int rowBytes, int height);

namespace {

using VectorYuvFn = void (*)(const std::uint8_t*, int, std::uint8_t*, int, int, int, bool);
using VectorCopyFn = void (*)(const std::uint8_t*, int, std::uint8_t*, int, int, int);

template <VectorYuvFn vector, int step>
void yuvRows(const OverlayRows& r, YuvOrder order) {
  if (r.width <= 0 || r.height <= 0) return;
  const int vectorWidth = r.width / step * step;
  if (vectorWidth > 0)
    vector(r.src, r.srcPitch, r.dst, r.dstPitch, vectorWidth, r.height, order == YuvOrder::Uyvy);
  if (vectorWidth < r.width) yuvColumnsScalar(r, vectorWidth, order);
}

template <VectorCopyFn vector>
void copyRows(const OverlayRows& r) {
  if (r.width <= 0 || r.height <= 0) return;
  vector(r.src, r.srcPitch, r.dst, r.dstPitch, 4 * r.width, r.height);
}

void scalarYuvRows(const OverlayRows& r, YuvOrder order) {
  if (r.width <= 0 || r.height <= 0) return;
  yuvRowsScalar(r, order);
}

constexpr OverlayKernels kScalarKernels{scalarYuvRows, copyRowsScalar};
constexpr OverlayKernels kSse2Kernels{yuvRows<yuvRowsSse2, 8>, copyRows<copyRowsSse2>};
constexpr OverlayKernels kAvx2Kernels{yuvRows<yuvRowsAvx2, 16>, copyRows<copyRowsAvx2>};

}  // namespace

const OverlayKernels& overlayKernels(SimdPath path) {
  return kernelsForPath(path, kScalarKernels, kSse2Kernels, kAvx2Kernels);
}

const OverlayKernels& activeOverlayKernels() {
  static const OverlayKernels& chosen = overlayKernels(activeSimdPath());
  return chosen;
}

}  // namespace marivelle::kernels
