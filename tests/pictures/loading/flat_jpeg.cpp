#include "tests/pictures/loading/flat_jpeg.h"

#include <cstddef>

namespace marivelle::pictures::testing {
namespace {

class Writer {
 public:
  void byte(unsigned v) { bytes_.push_back(static_cast<std::uint8_t>(v)); }
  void word(unsigned v) {
    byte(v >> 8);
    byte(v & 0xFF);
  }
  void marker(unsigned code) {
    byte(0xFF);
    byte(code);
  }

  // Entropy-coded data, most significant bit first, a zero stuffed after every 0xFF.
  void bits(std::uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      accumulator_ = static_cast<std::uint8_t>(accumulator_ << 1 | ((value >> i) & 1));
      if (++filled_ == 8) flushByte();
    }
  }
  // Runs of zero bits, a byte at a time where possible: the first scans are mostly this.
  void zeroBits(std::int64_t count) {
    while (count > 0 && filled_ != 0) bits(0, 1), --count;
    bytes_.insert(bytes_.end(), static_cast<std::size_t>(count / 8), 0);
    bits(0, static_cast<int>(count % 8));
  }
  void endOfSegment() {
    while (filled_ != 0) bits(1, 1);  // pad with ones
  }

  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  void flushByte() {
    byte(accumulator_);
    if (accumulator_ == 0xFF) byte(0x00);
    accumulator_ = 0;
    filled_ = 0;
  }

  std::vector<std::uint8_t> bytes_;
  std::uint8_t accumulator_ = 0;
  int filled_ = 0;
};

void startOfScan(Writer& w, int first, int last) {
  w.marker(0xDA);
  w.word(8);
  w.byte(1);     // one component
  w.byte(1);     // component 1
  w.byte(0x00);  // DC table 0, AC table 0
  w.byte(first);
  w.byte(last);
  w.byte(0x00);  // no successive approximation
}

}  // namespace

std::vector<std::uint8_t> flatGreyJpeg(int width, int height, int scans) {
  const bool progressive = scans > 1;
  const std::int64_t blocks = std::int64_t{(width + 7) / 8} * ((height + 7) / 8);
  Writer w;
  w.marker(0xD8);

  w.marker(0xDB);  // one quantisation table of ones
  w.word(67);
  w.byte(0);
  for (int i = 0; i < 64; ++i) w.byte(1);

  w.marker(progressive ? 0xC2 : 0xC0);
  w.word(11);
  w.byte(8);
  w.word(static_cast<unsigned>(height));
  w.word(static_cast<unsigned>(width));
  w.byte(1);
  w.byte(1);     // component 1
  w.byte(0x11);  // no subsampling
  w.byte(0);     // quantisation table 0

  // DC: a single code, "0", for a difference of category 0.
  w.marker(0xC4);
  w.word(2 + 1 + 16 + 1);
  w.byte(0x00);
  for (int length = 1; length <= 16; ++length) w.byte(length == 1 ? 1 : 0);
  w.byte(0x00);
  // AC: baseline needs only the end of block, "0"; progressive the runs of empty blocks,
  // EOB0 .. EOB14, as the four-bit codes 0000 .. 1110.
  w.marker(0xC4);
  w.word(progressive ? 2 + 1 + 16 + 15 : 2 + 1 + 16 + 1);
  w.byte(0x10);
  for (int length = 1; length <= 16; ++length)
    w.byte(progressive ? (length == 4 ? 15 : 0) : (length == 1 ? 1 : 0));
  if (progressive) {
    for (int r = 0; r <= 14; ++r) w.byte(r << 4);
  } else {
    w.byte(0x00);
  }

  if (!progressive) {
    startOfScan(w, 0, 63);
    w.zeroBits(2 * blocks);  // each block: DC "0", end of block "0"
    w.endOfSegment();
  } else {
    startOfScan(w, 0, 0);
    w.zeroBits(blocks);
    w.endOfSegment();
    for (int scan = 1; scan < scans; ++scan) {
      startOfScan(w, 1, 63);
      for (std::int64_t left = blocks; left > 0;) {
        const std::int64_t run = left < 32767 ? left : 32767;
        int r = 0;
        while ((std::int64_t{2} << r) <= run) ++r;
        w.bits(static_cast<std::uint32_t>(r), 4);
        w.bits(static_cast<std::uint32_t>(run - (std::int64_t{1} << r)), r);
        left -= run;
      }
      w.endOfSegment();
    }
  }
  w.marker(0xD9);
  return w.take();
}

}  // namespace marivelle::pictures::testing
