// The refraction passes of every path at screen sizes, one thread over the whole image.
// Like the water kernels they report one W x H x 4 buffer as their bytes processed, so
// their rates compare directly with the memcpy of that buffer registered beside them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/repetitions.h"
#include "kernels/refraction_kernels.h"
#include "kernels/water_kernels.h"

namespace marivelle::kernels {
namespace {

struct Scene {
  int width;
  int height;
  int pitch;
  std::vector<std::int32_t> heights;
  std::vector<std::uint8_t> from, to, out;

  Scene(int w, int h) : width(w), height(h), pitch(4 * w) {
    const std::size_t cells = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    heights.resize(cells);
    // Ripples: a few crossing waves whose neighbour differences stay mostly within +-40
    // (shifts of up to ten pixels), with a little noise on top.
    std::uint32_t state = 0x9E3779B9u;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        state = state * 1664525u + 1013904223u;
        const double waves = 260.0 * std::sin(x * 0.11 + y * 0.05) +
                             170.0 * std::sin(y * 0.13 - x * 0.03) +
                             90.0 * std::sin((x + y) * 0.21);
        heights[static_cast<std::size_t>(y) * w + x] =
            static_cast<std::int32_t>(waves) + static_cast<std::int32_t>(state >> 29) - 4;
      }
    }
    const std::size_t bytes = static_cast<std::size_t>(pitch) * static_cast<std::size_t>(h);
    from.resize(bytes);
    to.resize(bytes);
    out.resize(bytes, 1);  // touched now, so no page is first written while timing
    for (std::size_t i = 0; i < bytes; ++i) {
      state = state * 1664525u + 1013904223u;
      from[i] = static_cast<std::uint8_t>(state >> 24);
      to[i] = static_cast<std::uint8_t>(state >> 16);
    }
  }

  RefractionRows rows(std::uint8_t level) {
    return {out.data(), pitch, heights.data(), from.data(), to.data(), pitch, width,
            height,     0,     height,         level};
  }

  std::int64_t bytes() const { return static_cast<std::int64_t>(out.size()); }
};

Scene& sceneFor(int width, int height) {
  static std::map<std::pair<int, int>, std::unique_ptr<Scene>> cache;
  auto& slot = cache[{width, height}];
  if (!slot) slot = std::make_unique<Scene>(width, height);
  return *slot;
}

// A level in the middle of a cross-fade; the kernels take the same time at any level.
constexpr std::uint8_t kFadeLevel = 100;

void refract(benchmark::State& state, SimdPath path, bool blended, int width, int height) {
  if (!simdPathSupported(path)) {
    state.SkipWithError("path not available on this processor");
    return;
  }
  Scene& s = sceneFor(width, height);
  const RefractionKernels& kernels = refractionKernels(path);
  const RefractionRows rows = s.rows(kFadeLevel);
  const auto run = blended ? kernels.blendRefractRows : kernels.refractRows;
  for (auto _ : state) {
    run(rows);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * s.bytes());
}


const bool registered = [] {
  constexpr std::pair<int, int> kSizes[] = {{1920, 1080}, {3840, 2160}};
  constexpr SimdPath kPaths[] = {SimdPath::Scalar, SimdPath::Sse2, SimdPath::Avx2};
  for (const auto& [w, h] : kSizes) {
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    for (const bool blended : {false, true}) {
      for (const SimdPath path : kPaths) {
        const std::string name = std::string(blended ? "blend" : "refract") + "/" +
                                 std::string(simdPathName(path)) + "/" + size;
        bench::fastestOfSeven(benchmark::RegisterBenchmark(name.c_str(), refract, path, blended, w, h));
      }
    }
  }
  return true;
}();

}  // namespace
}  // namespace marivelle::kernels
