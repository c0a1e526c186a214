/*
 * Runs decodeWebp over lossless and lossy fixtures and compares the pixels with reference results,
 * then feeds it cut, noisy, animated and oversized files that must be refused. Unlike the PNG
 * refusals, each one here also names words the error must contain, so a file turned down for the
 * wrong reason fails the test. The inputs are built from the fixtures in memory while a test runs.
 * The last tests cover a picture exactly at all three limits and a file with foreign bytes behind
 * it.
 */
#include "pictures/decoding/webp_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "harness/webp_heif_files.h"
#include "tests/pictures/loading/fixture_files.h"

namespace marivelle::pictures {
namespace {

using testing::fixture;
using testing::LibraryCase;

// The last number of a LibraryCase is the difference allowed from the reference: 0 for the
// lossless files, 1 for the lossy ones.
class WebpVariants : public ::testing::TestWithParam<LibraryCase> {};

// Lossless files exactly; lossy ones as Pillow's libwebp decodes them, within a step of
// rounding.
TEST_P(WebpVariants, DecodeToWhatPillowSees) {
  SKIP_WITHOUT_FIXTURES();
  testing::expectDecodesLikeTheReference(decodeWebp, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, WebpVariants,
                         ::testing::Values(LibraryCase{"webp_lossless_rgb.webp", 37, 23, 0},
                                           LibraryCase{"webp_lossless_rgba.webp", 37, 23, 0},
                                           LibraryCase{"webp_lossless_large.webp", 640, 480, 0},
                                           LibraryCase{"webp_lossy_rgb.webp", 37, 23, 1},
                                           LibraryCase{"webp_lossy_rgba.webp", 37, 23, 1},
                                           LibraryCase{"webp_lossy_large.webp", 640, 480, 1}),
                         [](const auto& info) {
                           // The name ends at the first dot, because gtest accepts only letters,
                           // digits and underscores in test names.
                           const std::string name = info.param.file;
                           return name.substr(0, name.find('.'));
                         });

// A negative keep counts from the end, so -20 drops the last 20 bytes; the min keeps resize from
// lengthening the file.
std::vector<std::uint8_t> cut(const char* name, long keep) {
  auto bytes = fixture(name);
  const std::size_t n = keep >= 0 ? static_cast<std::size_t>(keep) : bytes.size() + keep;
  bytes.resize(std::min(n, bytes.size()));
  return bytes;
}

// A lossless header, then noise where its codes should be.
std::vector<std::uint8_t> noiseAfterHeader() {
  // 25 bytes are the 12 of the RIFF header, 8 of the chunk header, 1 signature byte and 4 that
  // hold the size. The picture's size can thus still be read, and the failure has to come from the
  // image data.
  auto bytes = cut("webp_lossless_rgb.webp", 25);
  std::mt19937 random(5);
  while (bytes.size() < 2000) bytes.push_back(static_cast<std::uint8_t>(random()));
  return bytes;
}

// The other limits keep their defaults, so only the memory limit can be what refuses.
DecodeLimits heldLimit(std::int64_t bytes) {
  DecodeLimits limits;
  limits.maxHeldBytes = bytes;
  return limits;
}

struct WebpRefusal {
  const char* what;
  // A plain function pointer, so the lambdas in the table cannot capture. The bytes are made only
  // when the test calls it, after SKIP_WITHOUT_FIXTURES, and not while the table is being built.
  std::vector<std::uint8_t> (*bytes)();
  DecodeLimits limits;
  // A part of the expected message. It must not be empty, since an empty string is found in any
  // error.
  const char* says;
  friend void PrintTo(const WebpRefusal& c, std::ostream* os) { *os << c.what; }
};

class WebpRefused : public ::testing::TestWithParam<WebpRefusal> {};

TEST_P(WebpRefused, FailsWithAReasonAndNoPicture) {
  SKIP_WITHOUT_FIXTURES();
  const WebpRefusal& c = GetParam();
  // The shared check comes first; the file is then decoded a second time here to get at the error
  // text.
  testing::expectRefused(decodeWebp, {c.what, c.bytes, c.limits});
  DecodedImage image;
  std::string error;
  EXPECT_FALSE(decodeWebp(c.bytes(), c.limits, &image, &error));
  EXPECT_NE(error.find(c.says), std::string::npos) << error;
}

// The limits are each one short of what the 37x23 picture needs: side 36 for 37, 850 pixels for
// 851, and 3403 bytes for 851 * 4 = 3404. Cutting at 26 leaves 6 bytes after the RIFF and chunk
// headers, which ends the lossy frame header before its width and height. The cuts near the end
// matter because almost all of the picture could be decoded by then, and it must be refused all
// the same.
INSTANTIATE_TEST_SUITE_P(
    Damage, WebpRefused,
    ::testing::Values(
        WebpRefusal{"empty", [] { return std::vector<std::uint8_t>{}; }, {}, "empty file"},
        WebpRefusal{
            "riff_header_only", [] { return cut("webp_lossy_rgb.webp", 12); }, {}, "cut short"},
        WebpRefusal{
            "cut_in_frame_header", [] { return cut("webp_lossy_rgb.webp", 26); }, {}, "cut short"},
        WebpRefusal{"lossy_cut_in_image_data",
                    [] { return cut("webp_lossy_large.webp", -40000); },
                    {},
                    "cut short"},
        WebpRefusal{"lossy_cut_before_its_last_bytes",
                    [] { return cut("webp_lossy_large.webp", -20); },
                    {},
                    "cut short"},
        WebpRefusal{"lossless_cut_in_image_data",
                    [] { return cut("webp_lossless_rgb.webp", 1200); },
                    {},
                    "cut short"},
        WebpRefusal{"lossless_cut_before_its_last_bytes",
                    [] { return cut("webp_lossless_large.webp", -8); },
                    {},
                    "cut short"},
        WebpRefusal{"noise_after_the_header", noiseAfterHeader, {}, "WebP"},
        WebpRefusal{"animated", [] { return fixture("webp_animated.webp"); }, {}, "animated"},
        WebpRefusal{"wider_than_allowed", [] { return fixture("webp_lossy_rgb.webp"); },
                    testing::sideLimit(36), "larger than allowed"},
        WebpRefusal{"more_pixels_than_allowed", [] { return fixture("webp_lossless_rgb.webp"); },
                    testing::pixelLimit(37 * 23 - 1), "larger than allowed"},
        WebpRefusal{"more_memory_than_allowed", [] { return fixture("webp_lossless_rgb.webp"); },
                    heldLimit(37 * 23 * 4 - 1), "memory allowed"},
        // 16383 x 16383 would be a 1 GiB buffer: refused from the header.
        WebpRefusal{"lossy_header_claims_16383_square",
                    [] {
                      return harness::withDeclaredWebpSize(fixture("webp_lossy_rgb.webp"), 16383,
                                                           16383);
                    },
                    {},
                    "memory allowed"},
        WebpRefusal{"lossless_header_claims_16383_square",
                    [] {
                      return harness::withDeclaredWebpSize(fixture("webp_lossless_rgb.webp"), 16383,
                                                           16383);
                    },
                    {},
                    "memory allowed"},
        // Within the memory allowed, but not what the image data holds.
        WebpRefusal{
            "lossy_header_claims_more_rows",
            [] { return harness::withDeclaredWebpSize(fixture("webp_lossy_rgb.webp"), 37, 2300); },
            {},
            "WebP"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(WebpLimits, AFileExactlyAtTheLimitsDecodes) {
  SKIP_WITHOUT_FIXTURES();
  DecodeLimits limits;
  limits.maxSide = 37;
  limits.maxPixels = 37 * 23;
  // Exactly the decoded picture at 4 bytes a pixel, 3404 in all. Counting any further buffer
  // against this limit would make the file fail here.
  limits.maxHeldBytes = 37 * 23 * 4;
  DecodedImage image;
  std::string error;
  EXPECT_TRUE(decodeWebp(fixture("webp_lossless_rgb.webp"), limits, &image, &error)) << error;
}

// Whatever follows the file's own length (a download that appended something) changes nothing.
TEST(WebpLimits, BytesAfterTheFileAreLeftAlone) {
  SKIP_WITHOUT_FIXTURES();
  auto bytes = fixture("webp_lossy_rgb.webp");
  // The length in the RIFF header stays as it was, so the 300 added bytes lie beyond the end that
  // the file declares.
  bytes.resize(bytes.size() + 300, 0xA5);
  DecodedImage image;
  std::string error;
  ASSERT_TRUE(decodeWebp(bytes, {}, &image, &error)) << error;
  DecodedImage plain;
  ASSERT_TRUE(decodeWebp(fixture("webp_lossy_rgb.webp"), {}, &plain, &error)) << error;
  // Compared exactly although the file is lossy: the same decoder on the same image data must give
  // the same bytes, and the step allowed against the reference would hide a small change.
  EXPECT_EQ(image.pixels, plain.pixels);
}

}  // namespace
}  // namespace marivelle::pictures
