#pragma once
// The largest single allocation a piece of code makes. The test binary that links
// allocation_probe.cpp replaces the global allocation functions to see it.

#include <cstddef>

namespace marivelle::pictures::testing {

// Records while it lives; nesting is not supported.
class AllocationProbe {
 public:
  AllocationProbe();
  ~AllocationProbe();
  AllocationProbe(const AllocationProbe&) = delete;
  AllocationProbe& operator=(const AllocationProbe&) = delete;

  std::size_t largest() const;
};

}  // namespace marivelle::pictures::testing
