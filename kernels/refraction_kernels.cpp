// The refraction kernel tables. The vector paths take the band as plain values (the AVX2
// file may include nothing of ours); these wrappers unpack it and keep them to the sizes
// they handle.

#include "kernels/refraction_kernels.h"

namespace marivelle::kernels {

void refractRowsScalar(const RefractionRows& rows);
void blendRefractRowsScalar(const RefractionRows& rows);
void refractMixedRowsScalar(const RefractionRows& rows);
void mixPictureRowsScalar(const RefractionRows& rows);
int refractChangedRowsScalar(const RefractionRows& rows, const std::int32_t* before);
int refractMixedChangedRowsScalar(const RefractionRows& rows, const std::int32_t* before);

// A declaration that drifted from its definition would fail to link, not misbehave.
void refractRowsSse2(std::uint8_t* out, int outPitch, const std::int32_t* src,
                     const std::uint8_t* from, int picturePitch, int width, int height,
                     int firstRow, int rowCount, int firstColumn, int columnEnd);
void blendRefractRowsSse2(std::uint8_t* out, int outPitch, const std::int32_t* src,
                          const std::uint8_t* from, const std::uint8_t* to, int picturePitch,
                          int width, int height, int firstRow, int rowCount, std::uint8_t fadeLevel,
                          int firstColumn, int columnEnd);
void refractMixedRowsSse2(std::uint8_t* out, int outPitch, const std::int32_t* src,
                          const std::uint8_t* mixed, int picturePitch, int width, int height,
                          int firstRow, int rowCount, int firstColumn, int columnEnd);
void mixPictureRowsSse2(std::uint8_t* out, int outPitch, const std::uint8_t* from,
                        const std::uint8_t* to, int picturePitch, int width, int firstRow,
                        int rowCount, std::uint8_t fadeLevel);
void refractMixedRowsAvx2(std::uint8_t* out, int outPitch, const std::int32_t* src,
                          const std::uint8_t* mixed, int picturePitch, int width, int height,
                          int firstRow, int rowCount, int firstColumn, int columnEnd);
void mixPictureRowsAvx2(std::uint8_t* out, int outPitch, const std::uint8_t* from,
                        const std::uint8_t* to, int picturePitch, int width, int firstRow,
                        int rowCount, std::uint8_t fadeLevel);
bool shiftsAsBeforeSse2(const std::int32_t* now, const std::int32_t* before, int width,
                        int firstRow, int rowEnd, int firstColumn, int columnEnd);
int refractChangedRowsAvx2(std::uint8_t* out, int outPitch, const std::int32_t* src,
                           const std::int32_t* before, const std::uint8_t* from, int picturePitch,
                           int width, int height, int firstRow, int rowCount, int firstColumn,
                           int columnEnd);
int refractMixedChangedRowsAvx2(std::uint8_t* out, int outPitch, const std::int32_t* src,
                                const std::int32_t* before, const std::uint8_t* mixed,
                                int picturePitch, int width, int height, int firstRow, int rowCount,
                                int firstColumn, int columnEnd);
void refractRowsAvx2(std::uint8_t* out, int outPitch, const std::int32_t* src,
                     const std::uint8_t* from, int picturePitch, int width, int height,
                     int firstRow, int rowCount, int firstColumn, int columnEnd);
void blendRefractRowsAvx2(std::uint8_t* out, int outPitch, const std::int32_t* src,
                          const std::uint8_t* from, const std::uint8_t* to, int picturePitch,
                          int width, int height, int firstRow, int rowCount, std::uint8_t fadeLevel,
                          int firstColumn, int columnEnd);

namespace {

// The vector kernels hold sample positions in signed 16-bit lanes (a row plus a quarter
// of the height or width, a column plus a quarter of the width) and form byte offsets
// with a 16 x 16-bit multiply-add by the pitch, which is exact within these bounds. Any
// other picture (one over 8191 pixels wide has a longer pitch; bottom-up rows would have
// a negative one) takes the reference, which has no such bounds.
constexpr int kMaxVectorSide = 16384;
constexpr int kMaxVectorPitch = 32767;

bool fitsVectorLanes(const RefractionRows& r) {
  return r.width >= 1 && r.width <= kMaxVectorSide && r.height >= 1 && r.height <= kMaxVectorSide &&
         r.picturePitch >= 0 && r.picturePitch <= kMaxVectorPitch;
}

using PlainRowsFn = void (*)(std::uint8_t*, int, const std::int32_t*, const std::uint8_t*, int, int,
                             int, int, int, int, int);
using BlendRowsFn = void (*)(std::uint8_t*, int, const std::int32_t*, const std::uint8_t*,
                             const std::uint8_t*, int, int, int, int, int, std::uint8_t, int, int);

// The columns of a call, clipped to the image; none when they do not meet it.
struct Columns {
  int first, end;
  bool empty() const { return first >= end; }
};
Columns columnsOf(const RefractionRows& r) {
  return {r.firstColumn > 0 ? r.firstColumn : 0, r.columnEnd < r.width ? r.columnEnd : r.width};
}

using MixRowsFn = void (*)(std::uint8_t*, int, const std::uint8_t*, const std::uint8_t*, int, int,
                           int, int, std::uint8_t);

template <PlainRowsFn vector, RefractRowsFn reference = refractRowsScalar>
void plainRows(const RefractionRows& r) {
  const Columns c = columnsOf(r);
  if (r.rowCount <= 0 || c.empty()) return;
  if (!fitsVectorLanes(r)) return reference(r);
  vector(r.out, r.outPitch, r.src, r.from, r.picturePitch, r.width, r.height, r.firstRow,
         r.rowCount, c.first, c.end);
}

template <BlendRowsFn vector>
void blendRows(const RefractionRows& r) {
  const Columns c = columnsOf(r);
  if (r.rowCount <= 0 || c.empty()) return;
  if (!fitsVectorLanes(r)) return blendRefractRowsScalar(r);
  vector(r.out, r.outPitch, r.src, r.from, r.to, r.picturePitch, r.width, r.height, r.firstRow,
         r.rowCount, r.fadeLevel, c.first, c.end);
}

// Mixing works pixel by pixel at each pixel's own place: no lanes to keep within bounds.
template <MixRowsFn vector>
void mixRows(const RefractionRows& r) {
  if (r.rowCount <= 0 || r.width < 1) return;
  vector(r.out, r.outPitch, r.from, r.to, r.picturePitch, r.width, r.firstRow, r.rowCount,
         r.fadeLevel);
}

using ShiftsAsBeforeRowsFn = bool (*)(const std::int32_t*, const std::int32_t*, int, int, int, int,
                                      int);

// Without a kernel of its own: the whole pass where any sample of the interior pixels moved
// (a ring one pixel wide has no slopes to compare), nothing where none did.
template <PlainRowsFn vector, RefractRowsFn reference, ShiftsAsBeforeRowsFn asBefore>
int wholeWhereChanged(const RefractionRows& r, const std::int32_t* before) {
  const Columns c = columnsOf(r);
  const int first = c.first > 1 ? c.first : 1, end = c.end < r.width - 1 ? c.end : r.width - 1;
  const int top = r.firstRow > 1 ? r.firstRow : 1;
  const int bottom =
      r.firstRow + r.rowCount < r.height - 1 ? r.firstRow + r.rowCount : r.height - 1;
  if (first >= end || top >= bottom || asBefore(r.src, before, r.width, top, bottom, first, end))
    return 0;
  plainRows<vector, reference>(r);
  return r.rowCount * (c.end - c.first);
}

using ChangedRowsFn = int (*)(std::uint8_t*, int, const std::int32_t*, const std::int32_t*,
                              const std::uint8_t*, int, int, int, int, int, int, int);

template <ChangedRowsFn vector, RefractChangedRowsFn reference>
int changedRows(const RefractionRows& r, const std::int32_t* before) {
  const Columns c = columnsOf(r);
  if (r.rowCount <= 0 || c.empty()) return 0;
  if (!fitsVectorLanes(r)) return reference(r, before);
  return vector(r.out, r.outPitch, r.src, before, r.from, r.picturePitch, r.width, r.height,
                r.firstRow, r.rowCount, c.first, c.end);
}

constexpr RefractionKernels kScalarKernels{refractRowsScalar,        blendRefractRowsScalar,
                                           refractMixedRowsScalar,   mixPictureRowsScalar,
                                           refractChangedRowsScalar, refractMixedChangedRowsScalar};
constexpr RefractionKernels kSse2Kernels{
    plainRows<refractRowsSse2>,
    blendRows<blendRefractRowsSse2>,
    plainRows<refractMixedRowsSse2, refractMixedRowsScalar>,
    mixRows<mixPictureRowsSse2>,
    wholeWhereChanged<refractRowsSse2, refractRowsScalar, shiftsAsBeforeSse2>,
    wholeWhereChanged<refractMixedRowsSse2, refractMixedRowsScalar, shiftsAsBeforeSse2>};
constexpr RefractionKernels kAvx2Kernels{
    plainRows<refractRowsAvx2>,
    blendRows<blendRefractRowsAvx2>,
    plainRows<refractMixedRowsAvx2, refractMixedRowsScalar>,
    mixRows<mixPictureRowsAvx2>,
    changedRows<refractChangedRowsAvx2, refractChangedRowsScalar>,
    changedRows<refractMixedChangedRowsAvx2, refractMixedChangedRowsScalar>};

}  // namespace

const RefractionKernels& refractionKernels(SimdPath path) {
  return kernelsForPath(path, kScalarKernels, kSse2Kernels, kAvx2Kernels);
}

const RefractionKernels& activeRefractionKernels() {
  static const RefractionKernels& chosen = refractionKernels(activeSimdPath());
  return chosen;
}

}  // namespace marivelle::kernels
