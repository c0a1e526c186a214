#pragma once
// Reading little-endian fields out of bytes that came from a file nobody vouches for.
//
// ByteReader never reads outside its span: a read past the end yields 0 and makes the
// reader fail for good, so a header can be read field by field and checked once with ok().
// PackedChannel turns one channel of a packed pixel word (a bit mask as found in bitmap
// and surface headers) into 8 bits.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace marivelle::pictures {

inline std::uint16_t loadLe16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t loadLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> data, std::size_t position = 0)
      : data_(data), pos_(position), ok_(position <= data.size()) {}

  bool ok() const { return ok_; }
  std::size_t position() const { return pos_; }
  std::size_t size() const { return data_.size(); }
  std::size_t remaining() const { return ok_ ? data_.size() - pos_ : 0; }

  // Moves to an absolute offset; an offset past the end fails the reader.
  bool seek(std::size_t position) {
    if (!ok_ || position > data_.size()) return ok_ = false;
    pos_ = position;
    return true;
  }
  bool skip(std::size_t count) { return count <= remaining() ? seek(pos_ + count) : (ok_ = false); }

  std::uint8_t u8() { return take(1) ? data_[pos_ - 1] : 0; }
  std::uint16_t u16() { return take(2) ? loadLe16(&data_[pos_ - 2]) : 0; }
  std::uint32_t u32() { return take(4) ? loadLe32(&data_[pos_ - 4]) : 0; }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }

  // The next count bytes, or an empty span (and a failed reader) when fewer are left.
  std::span<const std::uint8_t> bytes(std::size_t count) {
    if (!take(count)) return {};
    return data_.subspan(pos_ - count, count);
  }

 private:
  bool take(std::size_t count) {
    if (!ok_ || count > data_.size() - pos_) return ok_ = false;
    pos_ += count;
    return true;
  }

  std::span<const std::uint8_t> data_;
  std::size_t pos_;
  bool ok_;
};

// One channel of a packed pixel. Narrow channels are widened by repeating their bits
// (5 bits abcde become abcdeabc), so full scale stays full scale; wider ones keep their
// top 8 bits. An empty mask reads as 0; a mask with holes is taken from its lowest to its
// highest set bit, which is defined if not meaningful.
struct PackedChannel {
  int shift = 0;
  int bits = 0;

  static PackedChannel fromMask(std::uint32_t mask) {
    if (mask == 0) return {};
    const int low = std::countr_zero(mask);
    return {low, 32 - std::countl_zero(mask) - low};
  }

  std::uint8_t expand(std::uint32_t word) const {
    if (bits == 0) return 0;
    const std::uint32_t v = (word >> shift) & (bits >= 32 ? ~0u : (1u << bits) - 1u);
    if (bits >= 8) return static_cast<std::uint8_t>(v >> (bits - 8));
    std::uint32_t out = 0;
    for (int at = 8 - bits; at > -bits; at -= bits) out |= at >= 0 ? v << at : v >> -at;
    return static_cast<std::uint8_t>(out);
  }
};

}  // namespace marivelle::pictures
