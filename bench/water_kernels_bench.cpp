// The water kernels of every path at screen sizes, beside a plain copy of one field.
// Every benchmark reports one W x H x 4 field as its bytes processed, so the rates
// compare directly: a kernel's time over the copy's is how many copies' worth of memory
// time it costs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/repetitions.h"
#include "kernels/water_kernels.h"

namespace marivelle::kernels {
namespace {

struct Fields {
  int width;
  int height;
  std::vector<std::int32_t> heights;
  std::vector<std::int32_t> prior;
  std::vector<std::int32_t> smoothed;

  Fields(int w, int h) : width(w), height(h) {
    const std::size_t cells = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    heights.resize(cells);
    prior.resize(cells);
    smoothed.resize(cells, 1);  // touched now, so no page is first written while timing
    // Ripple-sized values that vary from cell to cell and are never zero.
    std::uint32_t state = 0x2545F491u;
    for (std::size_t i = 0; i < cells; ++i) {
      state = state * 1664525u + 1013904223u;
      heights[i] = (static_cast<std::int32_t>(state >> 20) - 2048) | 1;
      prior[i] = (static_cast<std::int32_t>((state >> 8) & 0xFFF) - 2048) | 1;
    }
  }

  std::int64_t bytes() const {
    return static_cast<std::int64_t>(heights.size() * sizeof(std::int32_t));
  }
};

// One set of fields per size, made on first use and shared by every benchmark of that size.
Fields& fieldsFor(int width, int height) {
  static std::map<std::pair<int, int>, std::unique_ptr<Fields>> cache;
  auto& slot = cache[{width, height}];
  if (!slot) slot = std::make_unique<Fields>(width, height);
  return *slot;
}

constexpr int kDefaultAttenuation = 12;

void propagate(benchmark::State& state, SimdPath path, int width, int height) {
  if (!simdPathSupported(path)) {
    state.SkipWithError("path not available on this processor");
    return;
  }
  Fields& f = fieldsFor(width, height);
  const WaterKernels& kernels = waterKernels(path);
  for (auto _ : state) {
    kernels.propagateRows(f.prior.data(), f.heights.data(), width, 1, height - 2,
                          kDefaultAttenuation);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * f.bytes());
}

void smooth(benchmark::State& state, SimdPath path, int width, int height) {
  if (!simdPathSupported(path)) {
    state.SkipWithError("path not available on this processor");
    return;
  }
  Fields& f = fieldsFor(width, height);
  const WaterKernels& kernels = waterKernels(path);
  for (auto _ : state) {
    kernels.smoothRows(f.smoothed.data(), f.heights.data(), width, 1, height - 2);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * f.bytes());
}

void copy(benchmark::State& state, int width, int height) {
  Fields& f = fieldsFor(width, height);
  for (auto _ : state) {
    std::memcpy(f.smoothed.data(), f.heights.data(), static_cast<std::size_t>(f.bytes()));
    benchmark::DoNotOptimize(f.smoothed.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * f.bytes());
}


const bool registered = [] {
  constexpr std::pair<int, int> kSizes[] = {{1920, 1080}, {3840, 2160}};
  constexpr SimdPath kPaths[] = {SimdPath::Scalar, SimdPath::Sse2, SimdPath::Avx2};
  for (const auto& [w, h] : kSizes) {
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    for (const SimdPath path : kPaths) {
      const std::string name = "propagate/" + std::string(simdPathName(path)) + "/" + size;
      bench::fastestOfSeven(benchmark::RegisterBenchmark(name.c_str(), propagate, path, w, h));
    }
    for (const SimdPath path : kPaths) {
      const std::string name = "smooth/" + std::string(simdPathName(path)) + "/" + size;
      bench::fastestOfSeven(benchmark::RegisterBenchmark(name.c_str(), smooth, path, w, h));
    }
    bench::fastestOfSeven(benchmark::RegisterBenchmark(("memcpy/" + size).c_str(), copy, w, h));
  }
  return true;
}();

}  // namespace
}  // namespace marivelle::kernels
