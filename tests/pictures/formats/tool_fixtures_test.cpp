// Files that ImageMagick and Pillow wrote (see make_fixtures.py) decode to the pictures they
// were given. Formats that store fewer than 8 bits per channel get a tolerance of one step.

#include <gtest/gtest.h>

#include <cctype>

#include "pictures/decoding/bmp_decoder.h"
#include "pictures/decoding/dds_decoder.h"
#include "pictures/decoding/tga_decoder.h"
#include "tests/pictures/formats/picture_bytes.h"

namespace marivelle::pictures::testing {
namespace {

// Holds a pointer to a shared pattern, so that pattern must outlive the table; several fixtures
// point to the same one.
struct ToolFixture {
  const char* file;
  DecodeFunction decode;
  const Pattern* expected;
  // Passed on to hasPixels(); 0 for the fixtures that must match exactly.
  int tolerance = 0;
  bool alpha = false;  // drawn with make_fixtures.py's ALPHAS: expected over black
  friend void PrintTo(const ToolFixture& c, std::ostream* os) { *os << c.file; }
};

// The alphas make_fixtures.py gives its pictures, by (x + y) % 4.
constexpr int kAlphas[4] = {255, 128, 64, 200};

// Works out independently of the decoders what a picture with the alphas above should show. The
// alphas repeat along diagonals, so they depend on the pixel's position and not on its colour.
Pattern overBlack(const Pattern& rows) {
  Pattern out = rows;
  for (std::size_t y = 0; y < out.size(); ++y)
    for (std::size_t x = 0; x < out[y].size(); ++x) {
      const std::uint32_t a = kAlphas[(x + y) % 4], c = out[y][x];
      std::uint32_t shown = 0;
      // Each channel becomes c * a / 255 rounded to nearest: doubling the product and adding 255
      // before dividing by 510 adds the half. For c = 10 and a = 64 that is 1535 / 510 = 3, where
      // the exact value is 2.51. Division binds tighter than the shift, and the result stays
      // within 255, so channels do not spill into each other.
      for (int shift = 0; shift < 24; shift += 8)
        shown |= (((c >> shift) & 255) * a * 2 + 255) / 510 << shift;
      out[y][x] = shown;
    }
  return out;
}

const ToolFixture kFixtures[] = {
    {"im_core_24.bmp", decodeBmp, &kColours},
    {"im_info_4.bmp", decodeBmp, &kColours},
    {"im_info_rle8.bmp", decodeBmp, &kRuns},
    {"im_v5_24.bmp", decodeBmp, &kColours},
    {"im_v5_32.bmp", decodeBmp, &kColours, 0, true},
    {"im_v5_565.bmp", decodeBmp, &kColours, 8},
    {"im_v5_555.bmp", decodeBmp, &kColours, 8},
    {"pil_info_1.bmp", decodeBmp, &kBlackWhite},
    {"pil_info_8.bmp", decodeBmp, &kColours},
    {"pil_info_24.bmp", decodeBmp, &kColours},
    {"pil_info_32.bmp", decodeBmp, &kColours},
    {"im_2_24.tga", decodeTga, &kColours},
    {"im_2_32.tga", decodeTga, &kColours, 0, true},
    {"im_10_24.tga", decodeTga, &kRuns},
    {"im_1_8.tga", decodeTga, &kColours},
    {"im_9_8.tga", decodeTga, &kRuns},
    {"im_11_8.tga", decodeTga, &kGreys},
    {"pil_2_24_top.tga", decodeTga, &kColours},
    {"pil_10_24.tga", decodeTga, &kRuns},
    {"pil_3_8.tga", decodeTga, &kGreys},
    {"im_dxt1.dds", decodeDds, &kBlocks},
    // DXT5 keeps each alpha as one of eight steps between two of them.
    {"im_dxt5.dds", decodeDds, &kBlocks, 12, true},
    {"im_rgb24.dds", decodeDds, &kColours},
    {"im_argb32.dds", decodeDds, &kColours, 0, true},
    {"pil_rgb24.dds", decodeDds, &kColours},
    {"pil_rgba32.dds", decodeDds, &kColours, 0, true},
};

class ToolFixtures : public ::testing::TestWithParam<ToolFixture> {};

TEST_P(ToolFixtures, DecodeToThePictureTheToolWasGiven) {
  // Checked before decoding, so an absent fixture is reported as such and not as a decoder
  // failure.
  const Bytes file = fixture(GetParam().file);
  ASSERT_FALSE(file.empty()) << "missing fixture; run make_fixtures.py";
  const DecodeResult r = decodeWith(GetParam().decode, file);
  ASSERT_TRUE(r.ok) << r.error;
  // Index 0 dereferences the pointer: this is the whole pattern, not its first row.
  const Pattern& expected = GetParam().expected[0];
  EXPECT_TRUE(
      hasPixels(r.image, GetParam().alpha ? overBlack(expected) : expected, GetParam().tolerance));
}

INSTANTIATE_TEST_SUITE_P(Written, ToolFixtures, ::testing::ValuesIn(kFixtures),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           // Test names allow letters, digits and underscores, so im_dxt1.dds
                           // becomes im_dxt1_dds. Two files that differ only in punctuation would
                           // clash. The cast is needed because isalnum is undefined for negative
                           // char values.
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace marivelle::pictures::testing
