#pragma once
// How every kernel benchmark is run. Other tenants of a shared machine only ever slow a
// memory-bound loop down, so the fastest of several repetitions is the steadiest figure of
// what the code itself costs; bench/run compares those.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace marivelle::bench {

inline void fastestOfSevenTimed(benchmark::internal::Benchmark* b, bool manualTime) {
  if (manualTime) {
    b->UseManualTime();
  } else {
    b->UseRealTime();
  }
  b->Unit(benchmark::kMicrosecond)
      ->MinTime(0.2)
      ->Repetitions(7)
      ->ReportAggregatesOnly(true)
      ->ComputeStatistics("min", [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
      });
}

inline void fastestOfSeven(benchmark::internal::Benchmark* b) {
  fastestOfSevenTimed(b, false);
}

// For a benchmark that times its iterations itself (SetIterationTime), leaving out what it
// does between them.
inline void fastestOfSevenTimedByHand(benchmark::internal::Benchmark* b) {
  fastestOfSevenTimed(b, true);
}

}  // namespace marivelle::bench
