/*
 * Tests decodeJpeg and jpegScaleEighths: that pictures decode to the right colours at full and
 * reduced size, that the scale chosen is the smallest one that covers the target, and that
 * damaged, cut or too costly files are refused with no picture left behind. Input comes from
 * fixtures made at build time, from a small test encoder for the rarer colour spaces, and from
 * flatGreyJpeg, whose scans have a known layout. The truncation tests first find the scans with
 * scanData and then cut inside one with cutInScan. Tests that use only generated files need no
 * fixtures and mostly do not skip.
 */
#include "pictures/decoding/jpeg_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/pictures/loading/fixture_files.h"
#include "tests/pictures/loading/flat_jpeg.h"
#include "tests/pictures/loading/jpeg_test_encoder.h"

namespace marivelle::pictures {
namespace {

using testing::expectRefused;
using testing::pixelLimit;
using testing::RefusedCase;
using testing::sideLimit;

using testing::compare;
using testing::expectedPixels;
using testing::fixture;

// The name serves as the fixture's stem and as the test's name, so it may hold only letters,
// digits and underscores.
struct JpegCase {
  const char* name;
  int width;
  int height;
  int largestError;  // JPEG is lossy: how far any byte may stray from the samples
  double meanError;  // and how far on average, which a channel mix-up or bias would exceed
  friend void PrintTo(const JpegCase& c, std::ostream* os) { *os << c.name; }
};

class JpegVariants : public ::testing::TestWithParam<JpegCase> {};

TEST_P(JpegVariants, DecodeToTheSamplesTheyWereMadeFrom) {
  SKIP_WITHOUT_FIXTURES();
  const JpegCase& c = GetParam();
  DecodedImage image;
  std::string error;
  // ASSERT rather than EXPECT: after a failed decode the comparisons below would only add noise to
  // the reason printed here.
  ASSERT_TRUE(decodeJpeg(fixture(std::string(c.name) + ".jpg"), {}, &image, &error)) << error;
  EXPECT_EQ(image.width, c.width);
  EXPECT_EQ(image.height, c.height);
  // Pixel buffers of different sizes come back with a largest difference of 256, which no byte can
  // reach, so a wrong size fails the bound below as well.
  const auto d = compare(image.pixels, expectedPixels(c.name));
  EXPECT_LE(d.largest, c.largestError);
  EXPECT_LE(d.mean, c.meanError);
  EXPECT_TRUE(d.fourthBytesSet);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, JpegVariants,
                         ::testing::Values(JpegCase{"jpeg_baseline", 37, 23, 12, 2.0},
                                           JpegCase{"jpeg_baseline_444", 37, 23, 6, 1.5},
                                           JpegCase{"jpeg_progressive", 37, 23, 12, 2.0},
                                           JpegCase{"jpeg_grey", 37, 23, 6, 1.5},
                                           JpegCase{"jpeg_cmyk", 37, 23, 8, 2.0},
                                           JpegCase{"jpeg_large", 400, 300, 14, 2.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Smooth ink coverage over the picture, stored the way Adobe stores it (255 - ink).
std::vector<std::uint8_t> storedInk(int width, int height) {
  std::vector<std::uint8_t> samples;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Each ink varies in its own direction so that swapped channels show: cyan rises from 20 to
      // 180 across, magenta from 30 to 150 down, yellow falls from 200 to 50 along the diagonal,
      // and black stays at 40. Width and height must be above 1, or these divisions are by zero.
      const int c = 20 + 160 * x / (width - 1), m = 30 + 120 * y / (height - 1), k = 40;
      const int yellow = 200 - 150 * (x + y) / (width + height - 2);
      for (int ink : {c, m, yellow, k}) samples.push_back(static_cast<std::uint8_t>(255 - ink));
    }
  return samples;
}

// The expected pixels are worked out from the stored samples, not read from a fixture, so this
// runs without the fixture script.
TEST(JpegColourSpaces, YcckGivesTheLightTheInksLeave) {
  const int w = 24, h = 16;
  const auto stored = storedInk(w, h);
  DecodedImage image;
  std::string error;
  ASSERT_TRUE(decodeJpeg(testing::encodeTestJpeg(stored, w, h, testing::StoredColours::Ycck), {},
                         &image, &error))
      << error;
  std::vector<std::uint8_t> want;
  for (std::size_t i = 0; i < stored.size(); i += 4) {
    const int k = stored[i + 3];
    // A stored sample is 255 - ink, the light that ink lets through, so cyan gives red, magenta
    // green and yellow blue, each dimmed by black. Taking channels 2, 1, 0 puts blue first. The
    // first pixel stores 235, 225, 55, 215 and gives blue 55 * 215 / 255 = 46, green 189 and red
    // 198.
    for (int channel : {2, 1, 0})
      want.push_back(static_cast<std::uint8_t>(stored[i + channel] * k / 255));
    want.push_back(0xFF);
  }
  const auto d = compare(image.pixels, want);
  EXPECT_LE(d.largest, 8);
  EXPECT_LE(d.mean, 2.0);
  EXPECT_TRUE(d.fourthBytesSet);
}

TEST(JpegColourSpaces, UntransformedRgbComesOutInBlueGreenRedOrder) {
  const int w = 24, h = 16;
  std::vector<std::uint8_t> rgb, want;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The values stay within a byte over 24 x 16: red runs from 30 to 214 and green from 200
      // down to 65. Blue is a constant 90, so at the left edge, where red is 30, a swap of the two
      // is off by 60, far past the 8 allowed.
      const std::uint8_t r = static_cast<std::uint8_t>(30 + 8 * x),
                         g = static_cast<std::uint8_t>(200 - 9 * y), b = 90;
      rgb.insert(rgb.end(), {r, g, b});
      want.insert(want.end(), {b, g, r, 0xFF});
    }
  DecodedImage image;
  std::string error;
  ASSERT_TRUE(decodeJpeg(testing::encodeTestJpeg(rgb, w, h, testing::StoredColours::AdobeRgb), {},
                         &image, &error))
      << error;
  const auto d = compare(image.pixels, want);
  EXPECT_LE(d.largest, 8);
  EXPECT_LE(d.mean, 1.5);
}

// The answer is in eighths of the full size, 1 to 8, where 8 means no scaling.
struct ScaleCase {
  int imageWidth, imageHeight, targetWidth, targetHeight, eighths;
  friend void PrintTo(const ScaleCase& c, std::ostream* os) {
    *os << c.imageWidth << "x" << c.imageHeight << " into " << c.targetWidth << "x"
        << c.targetHeight;
  }
};

class JpegScaleChoice : public ::testing::TestWithParam<ScaleCase> {};

// A scale covers the target when both sides, times the eighths, divided by 8 and rounded up, reach
// it. For 4000 x 3000 into 1920 x 1080, 3/8 is 1500 wide and too narrow, while 4/8 is 2000 x 1500,
// so the answer is 4.
TEST_P(JpegScaleChoice, IsTheSmallestThatStillCoversTheTarget) {
  const ScaleCase& c = GetParam();
  EXPECT_EQ(jpegScaleEighths(c.imageWidth, c.imageHeight, c.targetWidth, c.targetHeight),
            c.eighths);
}

// Rounding up decides the close rows: 9 pixels at 1/8 come to 2 and cover a target of 2, while 8
// pixels come to 1 and need 2/8. A target with either side at 0 counts as unknown and gives 8.
INSTANTIATE_TEST_SUITE_P(
    Table, JpegScaleChoice,
    ::testing::Values(ScaleCase{4000, 3000, 1920, 1080, 4},  // 2000 x 1500
                      ScaleCase{6000, 4000, 1920, 1080, 3},  // 2250 x 1500; 2/8 is 1500 wide
                      ScaleCase{4000, 3000, 1000, 1080, 3},  // the height decides: 1125
                      ScaleCase{800, 600, 100, 75, 1},       // exactly 1/8
                      ScaleCase{800, 600, 101, 75, 2},       // one pixel more needs 2/8
                      ScaleCase{801, 600, 101, 75, 1},       // 801/8 rounds up to 101
                      ScaleCase{9, 9, 2, 2, 1},              // rounding up at tiny sizes
                      ScaleCase{8, 8, 2, 2, 2}, ScaleCase{400, 300, 350, 10, 7},
                      ScaleCase{780, 520, 1920, 1080, 8},  // enlarged: no scaling
                      ScaleCase{780, 520, 780, 520, 8},    // the same size
                      ScaleCase{400, 300, 0, 0, 8},        // target unknown
                      ScaleCase{400, 300, 100, 0, 8}),
    [](const auto& info) {
      // ScaleCase has no name field, so the name is built from the numbers, as in
      // 4000x3000_into_1920x1080. Two rows with the same four numbers would clash.
      const ScaleCase& c = info.param;
      return std::to_string(c.imageWidth) + "x" + std::to_string(c.imageHeight) + "_into_" +
             std::to_string(c.targetWidth) + "x" + std::to_string(c.targetHeight);
    });

// The width and height are those of the decoded picture, which covers the target and is seldom
// equal to it.
struct ScaledDecodeCase {
  int targetWidth, targetHeight, width, height;
  friend void PrintTo(const ScaledDecodeCase& c, std::ostream* os) {
    *os << "into " << c.targetWidth << "x" << c.targetHeight;
  }
};

class JpegScaledDecode : public ::testing::TestWithParam<ScaledDecodeCase> {};

TEST_P(JpegScaledDecode, DecodesAtTheChosenScaleAndKeepsThePicture) {
  SKIP_WITHOUT_FIXTURES();
  const ScaledDecodeCase& c = GetParam();
  DecodedImage image;
  std::string error;
  ASSERT_TRUE(
      decodeJpeg(fixture("jpeg_large.jpg"), {}, &image, &error, c.targetWidth, c.targetHeight))
      << error;
  // These must stop the test when they fail, because the loops below index the picture by the
  // expected width and height.
  ASSERT_EQ(image.width, c.width);
  ASSERT_EQ(image.height, c.height);
  ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(c.width) * c.height * 4);
  // The scaled picture is the 400 x 300 gradient seen from further away: each pixel
  // close to the full-size sample under its centre.
  const auto full = expectedPixels("jpeg_large");
  int largest = 0;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      // Maps the centre of a scaled pixel, x + 1/2, back to the full picture in whole numbers. At
      // 100 wide, x = 0 gives 400 / 200 = 2 and x = 99 gives 398; at full size the formula gives x
      // itself. The result stays below 400 and 300, so the lookup is always inside the picture.
      const int sx = (2 * x + 1) * 400 / (2 * c.width), sy = (2 * y + 1) * 300 / (2 * c.height);
      for (int ch = 0; ch < 3; ++ch) {
        const int got = image.row(y)[4 * x + ch];
        // The rows of the full picture are 400 pixels of 4 bytes, the size of jpeg_large; another
        // fixture here would need other numbers.
        const int want = full[(static_cast<std::size_t>(sy) * 400 + sx) * 4 + ch];
        largest = std::max(largest, std::abs(got - want));
      }
    }
  EXPECT_LE(largest, 12);
}

// All rows decode the same 400 x 300 file. For 101 x 75, 2/8 is 100 wide and one short, so 3/8 is
// taken: 150 wide, and 112.5 high rounded up to 113.
INSTANTIATE_TEST_SUITE_P(Targets, JpegScaledDecode,
                         ::testing::Values(ScaledDecodeCase{100, 75, 100, 75},
                                           ScaledDecodeCase{101, 75, 150, 113},
                                           ScaledDecodeCase{190, 40, 200, 150},
                                           ScaledDecodeCase{1920, 1080, 400, 300},
                                           ScaledDecodeCase{0, 0, 400, 300}),
                         [](const auto& info) {
                           return "into_" + std::to_string(info.param.targetWidth) + "x" +
                                  std::to_string(info.param.targetHeight);
                         });

std::vector<std::uint8_t> cut(const char* name, long keep) {
  auto bytes = fixture(name);
  // A negative keep counts from the end: the unsigned sum wraps round to size - 12 for -12. The
  // min keeps resize from growing the file, which would pad it with zeros instead of cutting it.
  const std::size_t n = keep >= 0 ? static_cast<std::size_t>(keep) : bytes.size() + keep;
  bytes.resize(std::min(n, bytes.size()));
  return bytes;
}

// A start marker and the first byte of the next one, so that the file begins like a JPEG, then
// noise that is the same in every run because the seed is fixed.
std::vector<std::uint8_t> garbageAfterStart() {
  std::vector<std::uint8_t> bytes{0xFF, 0xD8, 0xFF};
  std::mt19937 random(7);
  for (int i = 0; i < 4000; ++i) bytes.push_back(static_cast<std::uint8_t>(random()));
  return bytes;
}

class JpegRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(JpegRefused, FailsWithAReasonAndNoPicture) {
  SKIP_WITHOUT_FIXTURES();
  // decodeJpeg takes a target size as well; at none it decodes at full size.
  expectRefused(
      [](std::span<const std::uint8_t> data, const DecodeLimits& limits, DecodedImage* out,
         std::string* error) { return decodeJpeg(data, limits, out, error); },
      GetParam());
}


// The bytes are given as functions, so the fixtures are read only once a test runs and has passed
// its skip check. The cuts fall in turn in the headers, the tables, the scan data and just before
// the end. The last two rows allow one less than the 37 x 23 file needs: 36 a side, and 850 of its
// 851 pixels.
INSTANTIATE_TEST_SUITE_P(
    Damage, JpegRefused,
    ::testing::Values(
        RefusedCase{"empty", [] { return std::vector<std::uint8_t>{}; }, {}},
        RefusedCase{"start_marker_only",
                    [] {
                      return std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF};
                    },
                    {}},
        RefusedCase{"garbage", garbageAfterStart, {}},
        RefusedCase{"baseline_cut_in_header", [] { return cut("jpeg_baseline.jpg", 40); }, {}},
        // The fixture's tables end and its scan begins at byte 609.
        RefusedCase{"baseline_cut_in_tables", [] { return cut("jpeg_baseline.jpg", 500); }, {}},
        RefusedCase{"baseline_cut_in_scan", [] { return cut("jpeg_baseline.jpg", 740); }, {}},
        RefusedCase{"baseline_cut_near_end", [] { return cut("jpeg_baseline.jpg", -12); }, {}},
        RefusedCase{"progressive_cut_in_half", [] { return cut("jpeg_progressive.jpg", 400); }, {}},
        RefusedCase{
            "progressive_cut_near_end", [] { return cut("jpeg_progressive.jpg", -12); }, {}},
        RefusedCase{"large_cut", [] { return cut("jpeg_large.jpg", 3000); }, {}},
        RefusedCase{"too_many_scans", [] { return fixture("jpeg_many_scans.jpg"); }, {}},
        RefusedCase{
            "header_claims_60000_square", [] { return fixture("jpeg_huge_header.jpg"); }, {}},
        RefusedCase{"wider_than_allowed", [] { return fixture("jpeg_baseline.jpg"); },
                    sideLimit(36)},
        RefusedCase{"more_pixels_than_allowed", [] { return fixture("jpeg_baseline.jpg"); },
                    pixelLimit(37 * 23 - 1)}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(JpegLimits, AFileExactlyAtTheLimitsDecodes) {
  SKIP_WITHOUT_FIXTURES();
  DecodeLimits limits;
  // Both limits are inclusive: the same file is refused above with either of them one lower.
  limits.maxSide = 37;
  limits.maxPixels = 37 * 23;
  DecodedImage image;
  std::string error;
  EXPECT_TRUE(decodeJpeg(fixture("jpeg_baseline.jpg"), limits, &image, &error)) << error;
}

TEST(JpegLimits, TrailingBytesAfterTheEndMarkerAreIgnored) {
  SKIP_WITHOUT_FIXTURES();
  auto bytes = fixture("jpeg_baseline.jpg");
  bytes.insert(bytes.end(), 100, 0xA5);
  DecodedImage image;
  std::string error;
  ASSERT_TRUE(decodeJpeg(bytes, {}, &image, &error)) << error;
  // The same bound as for the untouched file in JpegVariants, so the extra bytes may not change
  // the picture.
  EXPECT_LE(compare(image.pixels, expectedPixels("jpeg_baseline")).largest, 12);
}

}  // namespace
}  // namespace marivelle::pictures

namespace marivelle::pictures {
namespace {

using testing::flatGreyJpeg;

// Where the entropy-coded data of a file's scans lie: from just after each scan header to
// the marker that ends it.
std::vector<std::pair<std::size_t, std::size_t>> scanData(const std::vector<std::uint8_t>& file) {
  std::vector<std::pair<std::size_t, std::size_t>> scans;
  // Skips the two bytes of the start marker, the only one here without a length behind it that is
  // stepped over before the loop.
  std::size_t at = 2;
  while (at + 4 <= file.size() && file[at] == 0xFF) {
    const std::uint8_t marker = file[at + 1];
    if (marker == 0xD9) break;
    // The length is big-endian and counts its own two bytes but not the marker's, hence the 2
    // added below. A scan header with length 8 takes 10 bytes in all, and the coded data begins
    // right after it.
    const std::size_t length = static_cast<std::size_t>(file[at + 2] << 8 | file[at + 3]);
    at += 2 + length;
    if (marker != 0xDA) continue;
    const std::size_t start = at;
    // An 0xFF in the data ends it only when a real marker follows: 0xFF 0x00 is a stuffed data
    // byte, and 0xD0 to 0xD7 are restart markers inside the scan. Without a closing marker the
    // search stops at the file's last byte.
    while (at + 1 < file.size() && !(file[at] == 0xFF && file[at + 1] != 0x00 &&
                                     (file[at + 1] < 0xD0 || file[at + 1] > 0xD7)))
      ++at;
    scans.emplace_back(start, at);
  }
  return scans;
}

// The file cut in the middle of the data of scan `which` (-1: the last), with an end marker
// put back or not.
std::vector<std::uint8_t> cutInScan(std::vector<std::uint8_t> file, int which, bool endMarker) {
  const auto scans = scanData(file);
  EXPECT_FALSE(scans.empty());
  // EXPECT does not return, so this keeps the lookup below from indexing an empty list.
  if (scans.empty()) return file;
  // Any index other than a negative one must be below the number of scans in the file; it is not
  // checked here.
  const auto [start, end] = scans[which < 0 ? scans.size() - 1 : static_cast<std::size_t>(which)];
  // Everything after the cut goes, later scans included. A flat 640 x 480 baseline file has 80 x
  // 60 = 4800 blocks at 2 bits, 1200 bytes of scan data, of which 600 stay: enough for half of the
  // blocks.
  file.resize(start + (end - start) / 2);
  if (endMarker) file.insert(file.end(), {0xFF, 0xD9});
  return file;
}

class JpegTruncated : public ::testing::TestWithParam<RefusedCase> {};

// libjpeg only warns when scan data runs out and fills in the rest, so a decoder has to turn that
// into a failure itself. The target of 100 x 75 makes the larger pictures decode at a reduced
// scale, which must be just as strict; JpegRefused covers full size.
TEST_P(JpegTruncated, IsRefusedRatherThanShownWithGreyWhereDataIsMissing) {
  SKIP_WITHOUT_FIXTURES();
  expectRefused(
      [](std::span<const std::uint8_t> data, const DecodeLimits& limits, DecodedImage* out,
         std::string* error) { return decodeJpeg(data, limits, out, error, 100, 75); },
      GetParam());
}

// Most cuts come in pairs. Without an end marker the file simply stops; with one it looks
// complete, and only the missing data gives it away. The progressive fixture must have at least
// five scans for index 4 to exist.
INSTANTIATE_TEST_SUITE_P(
    CutInAScan, JpegTruncated,
    ::testing::Values(
        RefusedCase{
            "baseline", [] { return cutInScan(fixture("jpeg_baseline.jpg"), 0, false); }, {}},
        RefusedCase{"baseline_with_end_marker",
                    [] { return cutInScan(fixture("jpeg_baseline.jpg"), 0, true); },
                    {}},
        RefusedCase{
            "large_baseline", [] { return cutInScan(fixture("jpeg_large.jpg"), 0, false); }, {}},
        RefusedCase{"large_baseline_with_end_marker",
                    [] { return cutInScan(fixture("jpeg_large.jpg"), 0, true); },
                    {}},
        RefusedCase{
            "flat_baseline", [] { return cutInScan(flatGreyJpeg(640, 480, 1), 0, false); }, {}},
        RefusedCase{"flat_baseline_with_end_marker",
                    [] { return cutInScan(flatGreyJpeg(640, 480, 1), 0, true); },
                    {}},
        RefusedCase{"progressive_first_scan",
                    [] { return cutInScan(fixture("jpeg_progressive.jpg"), 0, false); },
                    {}},
        RefusedCase{"progressive_first_scan_with_end_marker",
                    [] { return cutInScan(fixture("jpeg_progressive.jpg"), 0, true); },
                    {}},
        RefusedCase{"progressive_middle_scan",
                    [] { return cutInScan(fixture("jpeg_progressive.jpg"), 4, false); },
                    {}},
        RefusedCase{"progressive_middle_scan_with_end_marker",
                    [] { return cutInScan(fixture("jpeg_progressive.jpg"), 4, true); },
                    {}},
        RefusedCase{"progressive_last_scan",
                    [] { return cutInScan(fixture("jpeg_progressive.jpg"), -1, false); },
                    {}},
        RefusedCase{"progressive_last_scan_with_end_marker",
                    [] { return cutInScan(fixture("jpeg_progressive.jpg"), -1, true); },
                    {}},
        RefusedCase{"flat_progressive_with_end_marker",
                    [] { return cutInScan(flatGreyJpeg(640, 480, 10), 0, true); },
                    {}},
        // Cut in half anywhere, as the file was found.
        RefusedCase{"progressive_cut_in_half_with_end_marker",
                    [] {
                      auto bytes = fixture("jpeg_progressive.jpg");
                      // Cuts by file size without looking for a scan, so unlike cutInScan it does
                      // not choose which scan is hit.
                      bytes.resize(bytes.size() / 2);
                      bytes.insert(bytes.end(), {0xFF, 0xD9});
                      return bytes;
                    },
                    {}},
        RefusedCase{"baseline_cut_in_half_with_end_marker",
                    [] {
                      auto bytes = fixture("jpeg_large.jpg");
                      bytes.resize(bytes.size() / 2);
                      bytes.insert(bytes.end(), {0xFF, 0xD9});
                      return bytes;
                    },
                    {}}),
    [](const auto& info) { return std::string(info.param.what); });

// Corrupt entropy-coded data fails too: a byte changed in the middle of the scan of a flat
// picture turns its zero codes into codes the tables do not have.
TEST(JpegCorrupt, DamagedScanDataIsRefused) {
  auto bytes = flatGreyJpeg(640, 480, 1);
  const auto scans = scanData(bytes);
  // Has to hold before scans[0] is used; a baseline file from flatGreyJpeg has exactly one scan.
  ASSERT_EQ(scans.size(), 1u);
  const std::size_t middle = (scans[0].first + scans[0].second) / 2;
  // Both code tables of the flat file hold a single code, "0", so the one bits of 0xFE match
  // nothing. Unlike 0xFF, 0xFE cannot be taken for the start of a marker. The scan is 1200 bytes
  // long, so sixteen from its middle stay well inside it.
  for (std::size_t i = 0; i < 16; ++i) bytes[middle + i] = 0xFE;
  DecodedImage image;
  std::string error;
  EXPECT_FALSE(decodeJpeg(bytes, {}, &image, &error));
  // This is how libjpeg's own warning text begins, so the test also shows that its message reaches
  // the caller.
  EXPECT_NE(error.find("Corrupt JPEG data"), std::string::npos) << error;
}

// The scans are counted before any is decoded: many small ones over a small picture hit
// the count, few over a large one the bytes they pass over.
struct ScanCostCase {
  // The picture is a square of this side, built in memory by flatGreyJpeg, so these cases run
  // without fixtures.
  const char* what;
  int side;
  int scans;
  const char* refusal;  // nullptr: decodes
  friend void PrintTo(const ScanCostCase& c, std::ostream* os) { *os << c.what; }
};

class JpegScanCost : public ::testing::TestWithParam<ScanCostCase> {};

TEST_P(JpegScanCost, IsBoundedBeforeDecoding) {
  const ScanCostCase& c = GetParam();
  DecodedImage image;
  std::string error;
  const bool decoded = decodeJpeg(flatGreyJpeg(c.side, c.side, c.scans), {}, &image, &error);
  if (c.refusal) {
    EXPECT_FALSE(decoded);
    // The text tells which bound was hit; a refusal for another reason would otherwise pass
    // unnoticed.
    EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
  } else {
    ASSERT_TRUE(decoded) << error;
    // The green byte of the middle pixel. All coefficients are zero, so every sample must be mid
    // grey, 128.
    EXPECT_EQ(image.row(c.side / 2)[4 * (c.side / 2) + 1], 128);
  }
}

// At 64 a side a pass covers 64 blocks of 128 bytes, 8 KB, so only the count can matter. At 2048
// there are 65536 blocks, and a file of about 13 KB asks for 2 GB of passes with 256 scans; one
// more scan goes over. The 256-scan row needs kMaxJpegScans to be at least 256, or the count would
// refuse it first.
INSTANTIATE_TEST_SUITE_P(
    Table, JpegScanCost,
    ::testing::Values(ScanCostCase{"at_the_count", 64, kMaxJpegScans, nullptr},
                      ScanCostCase{"past_the_count", 64, kMaxJpegScans + 1, "too many scans"},
                      // 8 MB of coefficients, passed over 256 times: the 2 GB allowed.
                      ScanCostCase{"at_the_bytes", 2048, 256, nullptr},
                      ScanCostCase{"past_the_bytes", 2048, 257, "too long"},
                      // 4096 x 8192 blocks of 128 bytes: the 256 MB a buffer may take.
                      ScanCostCase{"buffer_past_the_memory", 16392, 2, "memory allowed"}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace marivelle::pictures
