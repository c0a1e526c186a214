#include "pictures/decoding/jpeg_scans.h"

#include <cstddef>
#include <cstring>

namespace marivelle::pictures {
namespace {

constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kTemporary = 0x01;

bool isRestart(std::uint8_t marker) {
  return marker >= 0xD0 && marker <= 0xD7;
}

// The position just after the next marker's code byte at or after `at`, skipping bytes that
// are not markers and the fill bytes (0xFF) before one; data.size() when there is none.
// Inside entropy-coded data a zero after 0xFF is a stuffed byte and a restart marker belongs
// to the data: with inEntropyData both are passed over.
std::size_t nextMarker(std::span<const std::uint8_t> data, std::size_t at, bool inEntropyData) {
  const std::size_t size = data.size();
  while (at < size) {
    const void* found = std::memchr(data.data() + at, 0xFF, size - at);
    if (!found) return size;
    at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - data.data()) + 1;
    while (at < size && data[at] == 0xFF) ++at;
    if (at >= size) return size;
    const std::uint8_t code = data[at];
    if (code == 0x00 || (inEntropyData && isRestart(code))) {
      ++at;
      continue;
    }
    return at + 1;
  }
  return size;
}

}  // namespace

JpegScans surveyJpegScans(std::span<const std::uint8_t> data,
                          const std::array<std::int64_t, 256>& bytesOfComponent, int stopAfterCount,
                          std::int64_t stopAfterBytes) {
  JpegScans scans;
  const std::size_t size = data.size();
  std::size_t at = 2;  // after the start marker
  bool inEntropyData = false;
  while (at < size) {
    at = nextMarker(data, at, inEntropyData);
    if (at >= size) break;
    const std::uint8_t marker = data[at - 1];
    inEntropyData = false;
    if (marker == kEndOfImage) break;
    if (marker == kStartOfImage || marker == kTemporary || isRestart(marker)) continue;
    if (size - at < 2) break;
    const std::size_t length = static_cast<std::size_t>(data[at] << 8 | data[at + 1]);
    if (length < 2 || length > size - at) break;
    if (marker == kStartOfScan && length >= 3) {
      ++scans.count;
      const int components = data[at + 2];
      for (int i = 0; i < components && 3 + 2 * static_cast<std::size_t>(i) < length; ++i)
        scans.coefficientBytes += bytesOfComponent[data[at + 3 + 2 * i]];
      if (scans.count > stopAfterCount || scans.coefficientBytes > stopAfterBytes) break;
      inEntropyData = true;
    }
    at += length;
  }
  return scans;
}

}  // namespace marivelle::pictures
