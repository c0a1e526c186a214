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

// The HEIC and AVIF fixtures also need libheif's own tools, heif-enc and heif-convert.
inline bool heifFixturesAvailable() {
  return fixturesAvailable() && !std::ifstream(fixturePath("heif_missing"));
}

#define SKIP_WITHOUT_HEIF_FIXTURES()                                                    \
  if (!::marivelle::pictures::testing::heifFixturesAvailable())                         \
  GTEST_SKIP() << "no HEIC or AVIF fixtures: Pillow, heif-enc or heif-convert was not " \
                  "found when building"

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

// A file of a lossy format against what another decoder makes of it (within `tolerance`, 0
// for exactly) and, loosely, against the pixels it was made from, which catches colours
// that are swapped, shifted or converted by the wrong matrix: both decoders could agree on
// those.
struct LibraryCase {
  const char* file;
  int width;
  int height;
  int tolerance;
  friend void PrintTo(const LibraryCase& c, std::ostream* os) { *os << c.file; }
};

inline void expectDecodesLikeTheReference(DecodeFunction decode, const LibraryCase& c) {
  const std::string file = c.file;
  const std::string stem = file.substr(0, file.rfind('.'));
  DecodedImage image;
  std::string error;
  ASSERT_TRUE(decode(fixture(file), {}, &image, &error)) << error;
  EXPECT_EQ(image.width, c.width);
  EXPECT_EQ(image.height, c.height);
  const Difference seen = compare(image.pixels, expectedPixels(stem));
  EXPECT_LE(seen.largest, c.tolerance) << "against the other decoder";
  EXPECT_TRUE(seen.fourthBytesSet);
  if (c.tolerance > 0) {
    const Difference made = compare(image.pixels, fixture(stem + ".source.bgrx"));
    EXPECT_LE(made.mean, 8.0) << "against the pixels the file was made from";
  }
}

}  // namespace marivelle::pictures::testing
