#pragma once
// The one choice of instruction set for every hot kernel of the program (the water passes,
// the refraction, the picture resampler, the overlay conversion). Each kernel has a scalar
// reference written straight from its formula and vector versions that give exactly its
// results; the path is chosen once per process, before any worker starts, and
// MARIVELLE_SIMD=scalar|sse2|avx2 forces one.

#include <string_view>

namespace marivelle::kernels {

enum class SimdPath { Scalar, Sse2, Avx2 };

bool simdPathSupported(SimdPath path);
std::string_view simdPathName(SimdPath path);

// The path a request names ("scalar", "sse2" or "avx2", as MARIVELLE_SIMD carries it) when
// the processor runs it; otherwise, and for no request (null or empty), the best it runs.
SimdPath chooseSimdPath(const char* requested);

// The path chosen once per process from MARIVELLE_SIMD.
SimdPath activeSimdPath();
// Whether MARIVELLE_SIMD asked for a path this processor cannot run (or for none that
// exists), so the choice fell back to the best it runs.
bool simdRequestIgnored();

// One of three kernel tables by path; a path the processor cannot run gives the scalar one.
template <class Kernels>
const Kernels& kernelsForPath(SimdPath path, const Kernels& scalar, const Kernels& sse2,
                              const Kernels& avx2) {
  if (!simdPathSupported(path)) return scalar;
  switch (path) {
    case SimdPath::Sse2:
      return sse2;
    case SimdPath::Avx2:
      return avx2;
    case SimdPath::Scalar:
      break;
  }
  return scalar;
}

}  // namespace marivelle::kernels
