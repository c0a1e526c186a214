#pragma once
// The most memory in use at once while a piece of code runs, counted over every
// allocation in the process: operator new as well as the malloc that libjpeg, libpng and
// zlib call. A binary that links marivelle_memory_probe replaces malloc and its relatives with
// counting ones that forward to the C library's (under a sanitizer, which owns malloc, it
// installs the sanitizer's allocation hooks instead).

#include <cstdint>

namespace marivelle::harness {

// Records while it lives, from the bytes in use when it was made; nesting is not supported.
class MemoryProbe {
 public:
  MemoryProbe();
  MemoryProbe(const MemoryProbe&) = delete;
  MemoryProbe& operator=(const MemoryProbe&) = delete;

  // The most bytes in use beyond the start at any moment so far.
  std::int64_t peak() const;
  // Bytes in use beyond the start now: 0 (or less) once everything made since is freed.
  std::int64_t held() const;

  // Whether allocations are seen at all in this build.
  static bool available();
};

}  // namespace marivelle::harness
