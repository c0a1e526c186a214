/*
 * Settles which instruction set the kernels use. The first call to activeSimdPath or
 * simdRequestIgnored reads the environment and fixes both answers together; later changes to the
 * variable have no effect. The scalar path is chosen only on request, since the fallback is AVX2
 * or SSE2.
 */
#include "kernels/simd_path.h"

#include <cstdlib>

namespace marivelle::kernels {
namespace {

SimdPath bestSupportedPath() {
  return simdPathSupported(SimdPath::Avx2) ? SimdPath::Avx2 : SimdPath::Sse2;
}

struct Choice {
  SimdPath path;
  bool ignored;
};

const Choice& choice() {
  static const Choice chosen = [] {
    const char* requested = std::getenv("MARIVELLE_SIMD");
    const SimdPath path = chooseSimdPath(requested);
    const bool asked = requested != nullptr && *requested != '\0';
    // Compares text, not capability: "AVX2" in capitals matches no name, so it counts as ignored
    // even where the fallback picks AVX2.
    return Choice{path, asked && std::string_view(requested) != simdPathName(path)};
  }();
  return chosen;
}

}  // namespace

bool simdPathSupported(SimdPath path) {
  switch (path) {
    case SimdPath::Scalar:
    case SimdPath::Sse2:  // part of every x86-64 processor
      return true;
    case SimdPath::Avx2:
      // Fills the data __builtin_cpu_supports reads, which matters if this runs before
      // constructors have.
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

SimdPath chooseSimdPath(const char* requested) {
  if (requested != nullptr) {
    const std::string_view name(requested);
    for (const SimdPath path : {SimdPath::Scalar, SimdPath::Sse2, SimdPath::Avx2}) {
      if (name == simdPathName(path) && simdPathSupported(path)) return path;
    }
  }
  return bestSupportedPath();
}

SimdPath activeSimdPath() { return choice().path; }

bool simdRequestIgnored() { return choice().ignored; }

}  // namespace marivelle::kernels
