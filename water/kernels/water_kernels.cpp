// The kernel tables and the one choice of path per process.

#include "water/kernels/water_kernels.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace marivelle::water {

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

SimdPath bestSupportedPath() {
  return simdPathSupported(SimdPath::Avx2) ? SimdPath::Avx2 : SimdPath::Sse2;
}

SimdPath pathFromEnvironment() {
  const char* requested = std::getenv("MARIVELLE_SIMD");
  const SimdPath path = chooseSimdPath(requested);
  const char* debug = std::getenv("MARIVELLE_DEBUG");
  if (debug != nullptr && std::string_view(debug) == "1") {
    // The request is echoed only when it was honoured, so nothing from the environment
    // of unbounded length reaches the terminal.
    const bool honoured = requested != nullptr && *requested != '\0' &&
                          std::string_view(requested) == simdPathName(path);
    const bool ignored = requested != nullptr && *requested != '\0' && !honoured;
    std::fprintf(stderr, "marivelle: water kernels use %s%s\n", simdPathName(path).data(),
                 ignored    ? " (MARIVELLE_SIMD ignored: not a path this processor runs)"
                 : honoured ? " (MARIVELLE_SIMD)"
                            : "");
  }
  return path;
}

}  // namespace

bool simdPathSupported(SimdPath path) {
  switch (path) {
    case SimdPath::Scalar:
    case SimdPath::Sse2:  // part of every x86-64 processor
      return true;
    case SimdPath::Avx2:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2");
  }
  return false;
}

std::string_view simdPathName(SimdPath path) {
  switch (path) {
    case SimdPath::Scalar:
      return "scalar";
    case SimdPath::Sse2:
      return "sse2";
    case SimdPath::Avx2:
      return "avx2";
  }
  return "unknown";
}

const WaterKernels& waterKernels(SimdPath path) {
  return kernelsForPath(path, kScalarKernels, kSse2Kernels, kAvx2Kernels);
}

SimdPath chooseSimdPath(const char* requested) {
  if (requested != nullptr) {
    const std::string_view name(requested);
    for (const SimdPath path : {SimdPath::Scalar, SimdPath::Sse2, SimdPath::Avx2}) {
      if (name == simdPathName(path) && simdPathSupported(path)) return path;
    }
  }
  return bestSupportedPath();
}

SimdPath activeSimdPath() {
  static const SimdPath path = pathFromEnvironment();
  return path;
}

const WaterKernels& activeWaterKernels() {
  return waterKernels(activeSimdPath());
}

}  // namespace marivelle::water
