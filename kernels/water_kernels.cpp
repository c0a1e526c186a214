// The water kernels' tables.

#include "kernels/water_kernels.h"

namespace marivelle::kernels {

// Each path lives in its own file (the AVX2 ones may include nothing of ours); a
// declaration that drifted from its definition would fail to link, not misbehave.
void propagateRowsScalar(std::int32_t*, const std::int32_t*, int, int, int, int);
void propagateRowsSse2(std::int32_t*, const std::int32_t*, int, int, int, int);
void propagateRowsAvx2(std::int32_t*, const std::int32_t*, int, int, int, int);
void smoothRowsScalar(std::int32_t*, const std::int32_t*, int, int, int);
void smoothRowsSse2(std::int32_t*, const std::int32_t*, int, int, int);
void smoothRowsAvx2(std::int32_t*, const std::int32_t*, int, int, int);

namespace {

constexpr WaterKernels kScalarKernels{propagateRowsScalar, smoothRowsScalar};
constexpr WaterKernels kSse2Kernels{propagateRowsSse2, smoothRowsSse2};
constexpr WaterKernels kAvx2Kernels{propagateRowsAvx2, smoothRowsAvx2};

}  // namespace

const WaterKernels& waterKernels(SimdPath path) {
  return kernelsForPath(path, kScalarKernels, kSse2Kernels, kAvx2Kernels);
}

const WaterKernels& activeWaterKernels() {
  return waterKernels(activeSimdPath());
}

}  // namespace marivelle::kernels
