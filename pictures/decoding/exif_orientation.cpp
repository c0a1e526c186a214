#include "pictures/decoding/exif_orientation.h"

#include <algorithm>
#include <cstddef>

namespace marivelle::pictures {
namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShort = 3, kLong = 4;

class TiffReader {
 public:
  TiffReader(std::span<const std::uint8_t> data, bool littleEndian)
      : data_(data), little_(littleEndian) {}
  // Zero beyond the end; callers check `has` first where it matters.
  bool has(std::uint64_t offset, std::uint64_t bytes) const {
    return offset <= data_.size() && bytes <= data_.size() - offset;
  }
  std::uint32_t u16(std::uint64_t at) const {
    if (!has(at, 2)) return 0;
    const std::uint8_t a = data_[at], b = data_[at + 1];
    return little_ ? a | b << 8 : a << 8 | b;
  }
  std::uint32_t u32(std::uint64_t at) const {
    const std::uint32_t lo = u16(at + (little_ ? 0 : 2)), hi = u16(at + (little_ ? 2 : 0));
    return has(at, 4) ? lo | hi << 16 : 0;
  }

 private:
  std::span<const std::uint8_t> data_;
  bool little_;
};

int valid(std::uint32_t v) {
  return v >= 1 && v <= 8 ? static_cast<int>(v) : 1;
}

}  // namespace

int exifOrientation(std::span<const std::uint8_t> tiff) {
  if (tiff.size() < 8) return 1;
  const bool little = tiff[0] == 'I' && tiff[1] == 'I';
  if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
  const TiffReader r(tiff, little);
  if (r.u16(2) != 42) return 1;
  const std::uint64_t directory = r.u32(4);
  if (!r.has(directory, 2)) return 1;
  const std::uint32_t entries = r.u16(directory);
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::uint64_t entry = directory + 2 + std::uint64_t{12} * i;
    if (!r.has(entry, 12)) break;
    if (r.u16(entry) != kOrientationTag) continue;
    const std::uint32_t type = r.u16(entry + 2), count = r.u32(entry + 4);
    // The value sits in the entry itself, at the start of its four bytes.
    if (count < 1) return 1;
    if (type == kShort) return valid(r.u16(entry + 8));
    if (type == kLong) return valid(r.u32(entry + 8));
    return 1;
  }
  return 1;
}

int jpegOrientation(std::span<const std::uint8_t> jpeg) {
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return 1;
  static constexpr std::uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
  std::size_t at = 2;
  // Each step moves on by at least one byte: the walk ends within the file.
  while (at + 2 <= jpeg.size()) {
    if (jpeg[at] != 0xFF) return 1;  // not at a marker: whatever follows is not ours to guess
    const std::uint8_t marker = jpeg[at + 1];
    if (marker == 0xFF) {  // a fill byte before the marker
      ++at;
      continue;
    }
    at += 2;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
    if (marker == 0xDA || marker == 0xD9) return 1;  // the first scan, or the end: no Exif
    if (at + 2 > jpeg.size()) return 1;
    const std::size_t length = static_cast<std::size_t>(jpeg[at] << 8 | jpeg[at + 1]);
    if (length < 2 || length > jpeg.size() - at) return 1;
    const std::span<const std::uint8_t> payload = jpeg.subspan(at + 2, length - 2);
    if (marker == 0xE1 && payload.size() >= sizeof kExif &&
        std::equal(kExif, kExif + sizeof kExif, payload.begin()))
      return exifOrientation(payload.subspan(sizeof kExif));
    at += length;
  }
  return 1;
}

}  // namespace marivelle::pictures
