/*
 * Hands out the refraction kernels; every SIMD path gets the same scalar row functions.
 */
#include "water/kernels/refraction_kernels.h"

namespace marivelle::water {

void refractRowsScalar(const RefractionRows& rows);
void blendRefractRowsScalar(const RefractionRows& rows);

const RefractionKernels& refractionKernels(SimdPath) {
  static constexpr RefractionKernels scalar{refractRowsScalar, blendRefractRowsScalar};
  return scalar;
}

const RefractionKernels& activeRefractionKernels() {
  // Chosen at the first call and kept for the rest of the process.
  static const RefractionKernels& chosen = refractionKernels(activeSimdPath());
  return chosen;
}

}  // namespace marivelle::water
