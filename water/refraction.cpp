#include "water/refraction.h"

#include "kernels/refraction_kernels.h"

namespace marivelle::water {
namespace {

kernels::RefractionRows rowsOf(const RefractionBand& band, const RefractionSource& source) {
  return {band.outputBase, band.outputPitch,    source.heights,  source.fadeFrom,
          source.fadeTo,   source.picturePitch, band.width,      band.height,
          band.firstRow,   band.rowCount,       source.fadeLevel};
}

bool usable(const RefractionBand& band, const RefractionSource& source, bool blended) {
  return band.outputBase && source.heights && source.fadeFrom && (!blended || source.fadeTo) &&
         band.rowCount > 0;
}

}  // namespace

RefractionBands refractionBands(int width, int height) {
  const int q = height / 4;
  RefractionBands bands;
  for (int i = 0; i < 4; ++i)
    bands[i] = {i * q, i < 3 ? q : height - 3 * q, width, height, i, nullptr, 0};
  return bands;
}

void refractBand(const RefractionBand& band, const RefractionSource& source) {
  if (usable(band, source, false)) kernels::activeRefractionKernels().refractRows(rowsOf(band, source));
}

void blendRefractBand(const RefractionBand& band, const RefractionSource& source) {
  if (usable(band, source, true)) kernels::activeRefractionKernels().blendRefractRows(rowsOf(band, source));
}

}  // namespace marivelle::water
