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
void propagateSpanScalar(std::int32_t*, const std::int32_t*, int, int, int, int, int, int,
                         std::uint8_t*);
void propagateSpanSse2(std::int32_t*, const std::int32_t*, int, int, int, int, int, int,
                       std::uint8_t*);
void propagateSpanAvx2(std::int32_t*, const std::int32_t*, int, int, int, int, int, int,
                       std::uint8_t*);
void smoothSpanScalar(std::int32_t*, const std::int32_t*, int, int, int, int, int, std::uint8_t*);
void smoothSpanSse2(std::int32_t*, const std::int32_t*, int, int, int, int, int, std::uint8_t*);
void smoothSpanAvx2(std::int32_t*, const std::int32_t*, int, int, int, int, int, std::uint8_t*);

// The AVX2 files, which may include nothing of ours, spell the chunk width out.
static_assert(kChunkColumns == 64, "propagate_avx2.cpp and smooth_avx2.cpp chunk by 64 columns");

namespace {

constexpr WaterKernels kScalarKernels{propagateRowsScalar, smoothRowsScalar, propagateSpanScalar,
                                      smoothSpanScalar};
constexpr WaterKernels kSse2Kernels{propagateRowsSse2, smoothRowsSse2, propagateSpanSse2,
                                    smoothSpanSse2};
constexpr WaterKernels kAvx2Kernels{propagateRowsAvx2, smoothRowsAvx2, propagateSpanAvx2,
                                    smoothSpanAvx2};

}  // namespace

const WaterKernels& waterKernels(SimdPath path) {
  return kernelsForPath(path, kScalarKernels, kSse2Kernels, kAvx2Kernels);
}

const WaterKernels& activeWaterKernels() {
  return waterKernels(activeSimdPath());
}

}  // namespace marivelle::kernels
