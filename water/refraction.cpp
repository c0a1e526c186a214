#include "water/refraction.h"

#include <algorithm>

#include "kernels/refraction_kernels.h"

namespace marivelle::water {

RefractionBands refractionBands(int width, int height) {
  const int q = height / 4;
  RefractionBands bands;
  for (int i = 0; i < 4; ++i)
    bands[i] = {i * q, i < 3 ? q : height - 3 * q, width, height, i};
  return bands;
}

void refractRows(const RefractionSource& s, int firstRow, int rowCount, int firstColumn,
                 int columnEnd) {
  const int first = std::max(firstRow, 0);
  const int end = std::min(firstRow + rowCount, s.output.height);
  if (end <= first || !s.output.bits || !s.heights || !s.pictures.from) return;
  const RefractionPictures& p = s.pictures;
  const kernels::RefractionRows rows{s.output.bits, s.output.pitch, s.heights,      p.from,
                                     p.to,          p.pitch,        s.output.width, s.output.height,
                                     first,         end - first,    p.fadeLevel,    firstColumn,
                                     columnEnd};
  const kernels::RefractionKernels& k = kernels::activeRefractionKernels();
  switch (p.variant) {
    case RefractionPictures::Variant::Plain:
      k.refractRows(rows);
      break;
    case RefractionPictures::Variant::Blended:
      if (p.to) k.blendRefractRows(rows);
      break;
    case RefractionPictures::Variant::Mixed:
      k.refractMixedRows(rows);
      break;
  }
}

}  // namespace marivelle::water
