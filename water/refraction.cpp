/*
 * Turns a request for a block of output rows into one call of the active kernel set. rowsOf clips
 * the rows and checks the pointers for both entry points, which then pick the kernel by picture
 * variant. Nothing here locks, so threads running at once must be given rows or columns that do
 * not overlap.
 */
#include "water/refraction.h"

#include <algorithm>

#include "kernels/refraction_kernels.h"

namespace marivelle::water {

RefractionBands refractionBands(int width, int height) {
  const int q = height / 4;
  RefractionBands bands;
  // For height 10 the bands start at rows 0, 2, 4 and 6, and the last has 4 rows.
  for (int i = 0; i < 4; ++i) bands[i] = {i * q, i < 3 ? q : height - 3 * q, width, height, i};
  return bands;
}

namespace {

// The kernels' view of a call; false when refractRows writes nothing.
bool rowsOf(const RefractionSource& s, int firstRow, int rowCount, int firstColumn, int columnEnd,
            kernels::RefractionRows* rows) {
  const int first = std::max(firstRow, 0);
  // The end comes from the unclipped first row, so rows above the image shorten the block: first
  // row -2 with 5 rows leaves rows 0 to 2.
  const int end = std::min(firstRow + rowCount, s.output.height);
  if (end <= first || !s.output.bits || !s.heights || !s.pictures.from) return false;
  const RefractionPictures& p = s.pictures;
  if (p.variant == RefractionPictures::Variant::Blended && !p.to) return false;
  *rows = {s.output.bits, s.output.pitch, s.heights,       p.from, p.to,
           p.pitch,       s.output.width, s.output.height, first,  end - first,
           p.fadeLevel,   firstColumn,    columnEnd};
  return true;
}

}  // namespace

int refractChangedRows(const RefractionSource& s, const std::int32_t* before, int firstRow,
                       int rowCount, int firstColumn, int columnEnd) {
  kernels::RefractionRows rows{};
  if (!rowsOf(s, firstRow, rowCount, firstColumn, columnEnd, &rows)) return 0;
  const kernels::RefractionKernels& k = kernels::activeRefractionKernels();
  switch (s.pictures.variant) {
    case RefractionPictures::Variant::Plain:
      return k.refractChangedRows(rows, before);
    case RefractionPictures::Variant::Mixed:
      return k.refractMixedChangedRows(rows, before);
    case RefractionPictures::Variant::Blended:
      break;
  }
  // The blended kernel compares nothing, so `before` goes unused and the count is the clipped
  // area: 4 rows of columns 64 to 200 in a width of 128 give 4 * 64 = 256.
  k.blendRefractRows(rows);
  return rows.rowCount * std::max(std::min(columnEnd, rows.width) - std::max(firstColumn, 0), 0);
}

void refractRows(const RefractionSource& s, int firstRow, int rowCount, int firstColumn,
                 int columnEnd) {
  kernels::RefractionRows rows{};
  if (!rowsOf(s, firstRow, rowCount, firstColumn, columnEnd, &rows)) return;
  const RefractionPictures& p = s.pictures;
  const kernels::RefractionKernels& k = kernels::activeRefractionKernels();
  switch (p.variant) {
    case RefractionPictures::Variant::Plain:
      k.refractRows(rows);
      break;
    case RefractionPictures::Variant::Blended:
      k.blendRefractRows(rows);
      break;
    case RefractionPictures::Variant::Mixed:
      k.refractMixedRows(rows);
      break;
  }
}

}  // namespace marivelle::water
