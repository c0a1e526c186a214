#pragma once
// The scans of a JPEG file, found from its markers alone, before libjpeg decodes any: a
// file of many scans costs a pass over its coefficient buffer per scan, and what that comes
// to must be known before the work is done, not after.

#include <array>
#include <cstdint>
#include <span>

namespace marivelle::pictures {

struct JpegScans {
  int count = 0;
  // Over all scans, the coefficient bytes of the components each scan codes.
  std::int64_t coefficientBytes = 0;
};

// Walks the file from its start marker to its end marker (or its end) the way libjpeg reads
// it: segments by their lengths, entropy-coded data up to the next marker that is neither a
// stuffed byte nor a restart. bytesOfComponent gives the coefficient bytes of each component
// by its identifier (0 for none). The walk stops early once the count passes stopAfterCount
// or the bytes pass stopAfterBytes: the file is refused then anyway.
JpegScans surveyJpegScans(std::span<const std::uint8_t> data,
                          const std::array<std::int64_t, 256>& bytesOfComponent, int stopAfterCount,
                          std::int64_t stopAfterBytes);

}  // namespace marivelle::pictures
