/*
 * Test input is built by chaining ByteWriter calls or read from disk by fixture, then passed
 * through decodeWith, which gathers the decoder's return value, image and error text in one
 * DecodeResult. hasPixels compares that image with a Pattern of 0xRRGGBB numbers, fetching each
 * pixel with rgbAt. Both rely on the decoded layout of four bytes per pixel: blue, green, red,
 * then 0xFF.
 */
#pragma once
// Building picture files byte by byte and comparing decoded pixels with what they should be.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "pictures/decoded_image.h"
#include "tests/pictures/formats/fixture_patterns.h"

namespace marivelle::pictures::testing {

using Bytes = std::vector<std::uint8_t>;

// Little-endian writer; every call appends.
class ByteWriter {
 public:
  ByteWriter& u8(unsigned v) { return put(v, 1); }
  ByteWriter& u16(unsigned v) { return put(v, 2); }
  ByteWriter& u32(std::uint32_t v) { return put(v, 4); }
  ByteWriter& i32(std::int32_t v) { return put(static_cast<std::uint32_t>(v), 4); }
  ByteWriter& raw(std::initializer_list<unsigned> values) {
    for (unsigned v : values) bytes_.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  ByteWriter& raw(const Bytes& values) {
    bytes_.insert(bytes_.end(), values.begin(), values.end());
    return *this;
  }
  ByteWriter& zeros(std::size_t count) {
    bytes_.resize(bytes_.size() + count, 0);
    return *this;
  }
  std::size_t size() const { return bytes_.size(); }
  const Bytes& bytes() const { return bytes_; }
  // Lets a finished chain of calls be returned or passed where Bytes is expected; the contents are
  // copied.
  operator Bytes() const { return bytes_; }

 private:
  // Appends the lowest count bytes, least significant first, and drops the rest: u16(0x7C00) gives
  // 0x00, 0x7C.
  ByteWriter& put(std::uint32_t v, int count) {
    for (int i = 0; i < count; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  Bytes bytes_;
};

struct DecodeResult {
  bool ok = false;
  DecodedImage image;
  std::string error;
};

inline DecodeResult decodeWith(DecodeFunction decode, const Bytes& data,
                               const DecodeLimits& limits = {}) {
  DecodeResult r;
  r.ok = decode(data, limits, &r.image, &r.error);
  return r;
}

// A file written by make_fixtures.py; empty when it cannot be read.
inline Bytes fixture(const std::string& name) {
  std::ifstream in(std::string(MARIVELLE_FORMAT_FIXTURES) + "/" + name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Puts the stored blue, green and red bytes into 0xRRGGBB order: 1, 2, 3 becomes 0x030201. The
// fourth byte is left out, so hasPixels checks it separately.
inline std::uint32_t rgbAt(const DecodedImage& image, int x, int y) {
  const std::uint8_t* p = image.row(y) + x * 4;
  return static_cast<std::uint32_t>(p[2]) << 16 | p[1] << 8 | p[0];
}

// The image has the pattern's size, every channel within tolerance of it, and 0xFF in
// every fourth byte.
inline ::testing::AssertionResult hasPixels(const DecodedImage& image, const Pattern& rows,
                                            int tolerance = 0) {
  const int height = static_cast<int>(rows.size());
  // The first row sets the width for the whole pattern, so its rows must be equally long. An empty
  // pattern means 0 x 0.
  const int width = height ? static_cast<int>(rows[0].size()) : 0;
  if (image.width != width || image.height != height)
    return ::testing::AssertionFailure() << "size " << image.width << " x " << image.height
                                         << ", expected " << width << " x " << height;
  // Comes before the loops so that they read only from a buffer of the full, unpadded size.
  if (image.pixels.size() != static_cast<std::size_t>(width) * height * 4)
    return ::testing::AssertionFailure() << "pixel buffer of " << image.pixels.size() << " bytes";
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t got = rgbAt(image, x, y), want = rows[y][x];
      for (int shift = 0; shift < 24; shift += 8) {
        // Converted to int before subtracting, because an unsigned difference would wrap when the
        // decoded channel is the smaller one.
        const int d = static_cast<int>((got >> shift) & 255) - static_cast<int>((want >> shift) & 255);
        if (std::abs(d) > tolerance)
          return ::testing::AssertionFailure()
                 << "pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected "
                 << want;
      }
      if (image.row(y)[x * 4 + 3] != 0xFF)
        return ::testing::AssertionFailure() << "fourth byte of (" << x << ", " << y << ") is not 0xFF";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace marivelle::pictures::testing
