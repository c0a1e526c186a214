/*
 * Runs decodePng over fixture files: intact ones must give exactly the stored size and pixels,
 * damaged or oversized ones must be refused. Both groups are tables of parameters, each row
 * becoming a test of its own. The damaged inputs come mostly from png_rgb8.png, cut or altered in
 * memory when the test runs, so their offsets rest on the chunk layout of that one file. The last
 * tests mark where refusal ends: a picture exactly at the limits, and a file lacking only its end
 * chunk, must still decode.
 */
#include "pictures/decoding/png_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/pictures/loading/fixture_files.h"

namespace marivelle::pictures {
namespace {

using testing::expectRefused;
using testing::pixelLimit;
using testing::RefusedCase;
using testing::sideLimit;

using testing::expectedPixels;
using testing::fixture;

// The name serves three times: with ".png" added as the fixture file, as the key for
// expectedPixels, and as the gtest suffix. It must therefore be unique and hold only letters,
// digits and underscores.
struct PngCase {
  const char* name;
  int width;
  int height;
  friend void PrintTo(const PngCase& c, std::ostream* os) { *os << c.name; }
};

class PngVariants : public ::testing::TestWithParam<PngCase> {};

// Exactly: PNG is lossless, and no gamma or transparency changes the stored colours.
TEST_P(PngVariants, DecodeExactlyToTheStoredColours) {
  SKIP_WITHOUT_FIXTURES();
  const PngCase& c = GetParam();
  DecodedImage image;
  std::string error;
  ASSERT_TRUE(decodePng(fixture(std::string(c.name) + ".png"), {}, &image, &error)) << error;
  EXPECT_EQ(image.width, c.width);
  EXPECT_EQ(image.height, c.height);
  EXPECT_EQ(image.pixels, expectedPixels(c.name));
}

// A width of 13 leaves spare bits at the end of packed rows: at 1 bit a row is 13 bits in 2 bytes,
// at 2 bits 26 bits in 4. The 3x2 interlaced picture is so small that passes 2, 3 and 5 of the
// seven hold no pixels and must be skipped.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, PngVariants,
    ::testing::Values(
        PngCase{"png_grey1", 13, 7}, PngCase{"png_grey2", 13, 7}, PngCase{"png_grey4", 13, 7},
        PngCase{"png_grey8", 13, 7}, PngCase{"png_grey16", 13, 7}, PngCase{"png_grey8_trns", 13, 7},
        PngCase{"png_grey4_trns", 13, 7}, PngCase{"png_rgb8", 13, 7}, PngCase{"png_rgb16", 13, 7},
        PngCase{"png_rgb8_trns", 13, 7}, PngCase{"png_rgb16_trns", 13, 7},
        PngCase{"png_palette1", 13, 7}, PngCase{"png_palette2", 13, 7},
        PngCase{"png_palette4", 13, 7}, PngCase{"png_palette8", 13, 7},
        PngCase{"png_palette8_trns", 13, 7}, PngCase{"png_palette4_trns", 13, 7},
        PngCase{"png_grey_alpha8", 13, 7}, PngCase{"png_grey_alpha16", 13, 7},
        PngCase{"png_rgba8", 13, 7}, PngCase{"png_rgba16", 13, 7},
        PngCase{"png_rgb8_interlaced", 19, 11}, PngCase{"png_palette2_interlaced", 19, 11},
        PngCase{"png_grey16_interlaced", 19, 11}, PngCase{"png_rgba16_interlaced", 19, 11},
        PngCase{"png_grey1_interlaced_tiny", 3, 2}, PngCase{"png_rgb8_gamma", 13, 7},
        PngCase{"png_rgb8_gamma_dark", 13, 7}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the chunks of png_rgb8.png lie: signature 8, IHDR 25, then IDAT chunks.
constexpr std::size_t kFirstIdat = 8 + 25;

// A keep of zero or more is a length from the front; a negative one drops bytes from the end, so
// -12 keeps all but the last 12. The min stops resize from padding a short file with zeros, which
// would be different damage from a cut.
std::vector<std::uint8_t> cut(long keep) {
  auto bytes = fixture("png_rgb8.png");
  const std::size_t n = keep >= 0 ? static_cast<std::size_t>(keep) : bytes.size() + keep;
  bytes.resize(std::min(n, bytes.size()));
  return bytes;
}

// XOR with a nonzero value changes the byte whatever it held, and at() throws if the fixture is
// ever too short for the offset.
std::vector<std::uint8_t> flipped(std::size_t at) {
  auto bytes = fixture("png_rgb8.png");
  bytes.at(at) ^= 0x5A;
  return bytes;
}

// The signature is correct, so a decoder cannot refuse at the first bytes and has to cope with
// noise where chunks should be. The fixed seed repeats the same noise on every run.
std::vector<std::uint8_t> garbageAfterSignature() {
  std::vector<std::uint8_t> bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::mt19937 random(11);
  for (int i = 0; i < 4000; ++i) bytes.push_back(static_cast<std::uint8_t>(random()));
  return bytes;
}


class PngRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(PngRefused, FailsWithAReasonAndNoPicture) {
  SKIP_WITHOUT_FIXTURES();
  expectRefused(decodePng, GetParam());
}


// IHDR data starts at byte 16, after the signature, a length and a type. Hence cut(20) keeps the
// width but loses the height, and flipped(20) alters the height so that its checksum no longer
// matches. Of the 40 bytes that cut(-40) drops, 12 are the end chunk and the rest is image data
// with its checksum.
INSTANTIATE_TEST_SUITE_P(
    Damage, PngRefused,
    ::testing::Values(
        RefusedCase{"empty", [] { return std::vector<std::uint8_t>{}; }, {}},
        RefusedCase{"signature_only", [] { return cut(8); }, {}},
        RefusedCase{"cut_in_header", [] { return cut(20); }, {}},
        RefusedCase{"cut_after_header", [] { return cut(kFirstIdat); }, {}},
        RefusedCase{"cut_in_image_data", [] { return cut(kFirstIdat + 150); }, {}},
        RefusedCase{"cut_before_last_rows", [] { return cut(-40); }, {}},
        RefusedCase{"garbage", garbageAfterSignature, {}},
        RefusedCase{"header_checksum_broken", [] { return flipped(20); }, {}},
        RefusedCase{"image_data_broken", [] { return flipped(kFirstIdat + 8 + 40); }, {}},
        RefusedCase{
            "header_claims_100000_square", [] { return fixture("png_huge_header.png"); }, {}},
        RefusedCase{"wider_than_allowed", [] { return fixture("png_rgb8.png"); }, sideLimit(12)},
        RefusedCase{"more_pixels_than_allowed", [] { return fixture("png_rgb8.png"); },
                    pixelLimit(13 * 7 - 1)}),
    [](const auto& info) { return std::string(info.param.what); });

// The counterpart of the refusals at side 12 and 90 pixels: 13 and 91 are accepted, so both limits
// are inclusive.
TEST(PngLimits, AFileExactlyAtTheLimitsDecodes) {
  SKIP_WITHOUT_FIXTURES();
  DecodeLimits limits;
  limits.maxSide = 13;
  limits.maxPixels = 13 * 7;
  DecodedImage image;
  std::string error;
  EXPECT_TRUE(decodePng(fixture("png_rgb8.png"), limits, &image, &error)) << error;
}

// Once every row is decoded the picture is complete; a lost end chunk takes nothing away.
TEST(PngLimits, AFileMissingOnlyItsEndChunkStillDecodes) {
  SKIP_WITHOUT_FIXTURES();
  DecodedImage image;
  std::string error;
  // The end chunk is 12 bytes: length, type and checksum of 4 each, with no data.
  ASSERT_TRUE(decodePng(cut(-12), {}, &image, &error)) << error;
  EXPECT_EQ(image.pixels, expectedPixels("png_rgb8"));
}

}  // namespace
}  // namespace marivelle::pictures
