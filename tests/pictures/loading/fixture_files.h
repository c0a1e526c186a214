#pragma once
// The picture files make_picture_fixtures.py writes at build time, and the pixels each
// must decode to.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pictures/decoded_image.h"

namespace marivelle::pictures::testing {

inline std::string fixturePath(const std::string& name) {
  return std::string(MARIVELLE_PICTURE_FIXTURES) + "/" + name;
}

inline bool fixturesAvailable() {
  return std::string(MARIVELLE_PICTURE_FIXTURES) != "";
}

#define SKIP_WITHOUT_FIXTURES()                                                           \
  if (!::marivelle::pictures::testing::fixturesAvailable())                               \
  GTEST_SKIP() << "no picture fixtures: /usr/bin/python3 with Pillow was not found when " \
                  "configuring"

// A file a decoder must refuse, with the limits it is decoded under.
struct RefusedCase {
  const char* what;
  std::vector<std::uint8_t> (*bytes)();
  DecodeLimits limits;
  friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.what; }
};

inline DecodeLimits sideLimit(int side) {
  DecodeLimits limits;
  limits.maxSide = side;
  return limits;
}

inline DecodeLimits pixelLimit(std::int64_t pixels) {
  DecodeLimits limits;
  limits.maxPixels = pixels;
  return limits;
}

// A refusal says why and leaves no picture behind, whatever the image held before.
inline void expectRefused(DecodeFunction decode, const RefusedCase& c) {
  DecodedImage image;
  image.width = 5;
  std::string error;
  EXPECT_FALSE(decode(c.bytes(), c.limits, &image, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(image.width, 0);
  EXPECT_TRUE(image.pixels.empty());
}

inline std::vector<std::uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> fixture(const std::string& name) {
  auto bytes = readBytes(fixturePath(name));
  EXPECT_FALSE(bytes.empty()) << "missing fixture " << name;
  return bytes;
}

// Blue, green, red, 0xFF per pixel, as the fixture script worked it out.
inline std::vector<std::uint8_t> expectedPixels(const std::string& stem) {
  return fixture(stem + ".bgrx");
}

// The largest difference of any colour byte, and whether every fourth byte is 0xFF.
struct Difference {
  int largest = 0;
  double mean = 0;
  bool fourthBytesSet = true;
};

inline Difference compare(const std::vector<std::uint8_t>& got,
                          const std::vector<std::uint8_t>& want) {
  Difference d;
  if (got.size() != want.size()) {
    d.largest = 256;
    return d;
  }
  long total = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (i % 4 == 3) {
      d.fourthBytesSet = d.fourthBytesSet && got[i] == 0xFF;
      continue;
    }
    const int diff = got[i] > want[i] ? got[i] - want[i] : want[i] - got[i];
    d.largest = std::max(d.largest, diff);
    total += diff;
  }
  d.mean = got.empty() ? 0 : static_cast<double>(total) / (got.size() / 4 * 3);
  return d;
}

}  // namespace marivelle::pictures::testing
