// The resampler's kernel tables. SSE2 is part of every x86-64 processor and there is no
// wider version: the AVX2 path takes the SSE2 passes.
#include "kernels/resample_kernels.h"

namespace marivelle::kernels {

void resampleVerticalScalar(const std::uint8_t* const*, const std::int16_t*, int, std::size_t, std::int16_t*);
void resampleHorizontalScalar(const std::int16_t*, const int*, const int*, const std::size_t*,
                              const std::int16_t*, int, std::uint8_t*);
void resampleVerticalSse2(const std::uint8_t* const*, const std::int16_t*, int, std::size_t, std::int16_t*);
void resampleHorizontalSse2(const std::int16_t*, const int*, const int*, const std::size_t*,
                            const std::int16_t*, int, std::uint8_t*);

namespace {

constexpr ResampleKernels kScalarKernels{resampleVerticalScalar, resampleHorizontalScalar};
constexpr ResampleKernels kSse2Kernels{resampleVerticalSse2, resampleHorizontalSse2};

}  // namespace

const ResampleKernels& resampleKernels(SimdPath path) {
  return kernelsForPath(path, kScalarKernels, kSse2Kernels, kSse2Kernels);
}

const ResampleKernels& activeResampleKernels() {
  static const ResampleKernels& chosen = resampleKernels(activeSimdPath());
  return chosen;
}

}  // namespace marivelle::kernels
