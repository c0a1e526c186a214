/*
 * Tests heifKind and decodeHeif through tables of cases: file type boxes that must be told apart,
 * pictures that must decode close to a reference, and files that must be refused with a fitting
 * reason. The decoding tests read fixtures made at build time and skip when those are not there,
 * while the kind tests build their bytes in memory and run regardless. Most refused files are a
 * good fixture cut short, given another declared size, or decoded under limits one below what it
 * needs.
 */
#include "pictures/decoding/heif_decoder.h"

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

class HeifVariants : public ::testing::TestWithParam<LibraryCase> {};

// As libheif's own heif-convert decodes them, within a step of rounding (it converts 10-bit
// pictures to 16-bit PNG, which Pillow cuts to 8 bits).
TEST_P(HeifVariants, DecodeToWhatHeifConvertSees) {
  // The macro has to stand in the test body itself: GTEST_SKIP returns from the function it is
  // written in, so inside a helper it would not stop the test.
  SKIP_WITHOUT_HEIF_FIXTURES();
  testing::expectDecodesLikeTheReference(decodeHeif, GetParam());
}

// A tolerance above 0 makes the helper compare with the source pixels as well, so each row needs
// three files: heic_rgb.heic, heic_rgb.bgrx and heic_rgb.source.bgrx for the first.
INSTANTIATE_TEST_SUITE_P(Fixtures, HeifVariants,
                         ::testing::Values(LibraryCase{"heic_rgb.heic", 37, 23, 1},
                                           LibraryCase{"heic_rgba.heic", 37, 23, 1},
                                           LibraryCase{"heic_grey.heic", 37, 23, 1},
                                           LibraryCase{"heic_10bit.heic", 37, 23, 1},
                                           LibraryCase{"heic_large.heic", 640, 480, 1},
                                           LibraryCase{"avif_rgb.avif", 37, 23, 1},
                                           LibraryCase{"avif_rgba.avif", 37, 23, 1},
                                           LibraryCase{"avif_10bit_422.avif", 37, 23, 1}),
                         [](const auto& info) {
                           // googletest accepts no dot in a test name, so the extension goes:
                           // heic_rgb.heic becomes heic_rgb. The stems must differ across the
                           // table, since test names have to be unique.
                           const std::string name = info.param.file;
                           return name.substr(0, name.find('.'));
                         });

struct KindCase {
  const char* what;
  std::vector<std::uint8_t> bytes;
  HeifKind kind;
  friend void PrintTo(const KindCase& c, std::ostream* os) { *os << c.what; }
};

// Builds a whole ftyp box: size, "ftyp", major brand, four zero bytes of minor version, then the
// compatible brands. Each brand must have at least four characters. With major heic and the brands
// mif1 and heic that makes 4 + 4 + 4 + 4 + 8 = 24 bytes.
std::vector<std::uint8_t> fileType(const char* major, std::vector<const char*> compatible) {
  std::vector<std::uint8_t> box(4, 0);
  const auto add = [&](const char* brand) {
    for (int i = 0; i < 4; ++i) box.push_back(static_cast<std::uint8_t>(brand[i]));
  };
  add("ftyp");
  add(major);
  // Works because add copies four bytes by count and does not stop at a zero.
  add("\0\0\0\0");
  for (const char* brand : compatible) add(brand);
  // Only the low byte of the big-endian size is filled in, which holds for boxes under 256 bytes,
  // or up to 59 compatible brands.
  box[3] = static_cast<std::uint8_t>(box.size());
  return box;
}

class HeifKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(HeifKinds, AreToldFromTheFileTypeBox) {
  EXPECT_EQ(heifKind(GetParam().bytes), GetParam().kind);
}

// An AVIF brand decides even when it is only a compatible one behind mif1, while the generic
// brands alone count as Heic. The row cut in its major brand claims 24 bytes but has 10.
INSTANTIATE_TEST_SUITE_P(
    Table, HeifKinds,
    ::testing::Values(
        KindCase{"heic", fileType("heic", {"mif1", "heic"}), HeifKind::Heic},
        KindCase{"generic_brand_only", fileType("mif1", {"miaf"}), HeifKind::Heic},
        KindCase{"heix_compatible", fileType("msf1", {"heix"}), HeifKind::Heic},
        KindCase{"avif", fileType("avif", {"avif", "mif1", "miaf"}), HeifKind::Avif},
        KindCase{"avif_compatible", fileType("mif1", {"avif"}), HeifKind::Avif},
        KindCase{"mp4_video", fileType("isom", {"isom", "mp42"}), HeifKind::None},
        KindCase{"cut_in_major_brand", {0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e'}, HeifKind::None},
        // A compatible brand beyond the box's own size does not count.
        KindCase{"brand_beyond_the_box",
                 [] {
                   auto box = fileType("isom", {"heic"});
                   // The box is 20 bytes long; a size of 16 ends it just before the heic brand,
                   // which is still there in the data.
                   box[3] = 16;
                   return box;
                 }(),
                 HeifKind::None}),
    [](const auto& info) { return std::string(info.param.what); });

std::vector<std::uint8_t> cut(const char* name, long keep) {
  auto bytes = fixture(name);
  // A negative keep drops bytes from the end: the unsigned sum wraps round to size - 40 for -40.
  // Dropping more than there is wraps to a huge number, which the min below brings back to the
  // full size, so resize never grows the file.
  const std::size_t n = keep >= 0 ? static_cast<std::size_t>(keep) : bytes.size() + keep;
  bytes.resize(std::min(n, bytes.size()));
  return bytes;
}

std::vector<std::uint8_t> noiseAfterFileType() {
  auto bytes = fileType("heic", {"mif1", "heic"});
  // The fixed seed gives the same bytes in every run. The valid file type box in front gets the
  // file past the kind check, so the noise is what has to be refused.
  std::mt19937 random(9);
  while (bytes.size() < 3000) bytes.push_back(static_cast<std::uint8_t>(random()));
  return bytes;
}

DecodeLimits heldLimit(std::int64_t bytes) {
  DecodeLimits limits;
  limits.maxHeldBytes = bytes;
  return limits;
}

// The bytes come from a function so that fixtures are read when the test runs, after the skip
// check, and not while the table is being registered.
struct HeifRefusal {
  const char* what;
  std::vector<std::uint8_t> (*bytes)();
  DecodeLimits limits;
  const char* says;
  friend void PrintTo(const HeifRefusal& c, std::ostream* os) { *os << c.what; }
};

class HeifRefused : public ::testing::TestWithParam<HeifRefusal> {};

TEST_P(HeifRefused, FailsWithAReasonAndNoPicture) {
  SKIP_WITHOUT_HEIF_FIXTURES();
  const HeifRefusal& c = GetParam();
  testing::expectRefused(decodeHeif, {c.what, c.bytes, c.limits});
  DecodedImage image;
  std::string error;
  // expectRefused checks that there is a reason but keeps the text to itself, so the file is
  // decoded again to look for the expected words in it.
  EXPECT_FALSE(decodeHeif(c.bytes(), c.limits, &image, &error));
  EXPECT_NE(error.find(c.says), std::string::npos) << error;
}

// "HEIF file" does not occur in "not a HEIF or AVIF file", so the rows that expect it also show
// that the brand was recognised. The memory row allows one byte less than 37 x 23 pixels at 3
// bytes each, 2552 against 2553.
INSTANTIATE_TEST_SUITE_P(
    Damage, HeifRefused,
    ::testing::Values(
        HeifRefusal{"empty", [] { return std::vector<std::uint8_t>{}; }, {}, "empty file"},
        HeifRefusal{"mp4_video",
                    [] {
                      return fileType("isom", {"isom", "mp42"});
                    },
                    {},
                    "not a HEIF or AVIF file"},
        HeifRefusal{"file_type_only",
                    [] {
                      return fileType("heic", {"mif1", "heic"});
                    },
                    {},
                    "HEIF file"},
        HeifRefusal{"heic_cut_in_its_boxes",
                    [] { return cut("heic_rgb.heic", 200); },
                    {},
                    "HEIF file cut short"},
        HeifRefusal{"heic_cut_in_image_data",
                    [] { return cut("heic_large.heic", -5000); },
                    {},
                    "HEIF file cut short"},
        HeifRefusal{"heic_cut_before_its_last_byte",
                    [] { return cut("heic_large.heic", -1); },
                    {},
                    "HEIF file cut short"},
        HeifRefusal{"avif_cut_in_image_data",
                    [] { return cut("avif_rgb.avif", -40); },
                    {},
                    "AVIF file cut short"},
        HeifRefusal{"noise_after_the_file_type", noiseAfterFileType, {}, "HEIF file"},
        HeifRefusal{"wider_than_allowed", [] { return fixture("heic_rgb.heic"); },
                    testing::sideLimit(36), "larger than allowed"},
        HeifRefusal{"more_pixels_than_allowed", [] { return fixture("avif_rgb.avif"); },
                    testing::pixelLimit(37 * 23 - 1), "larger than allowed"},
        HeifRefusal{"more_memory_than_allowed", [] { return fixture("heic_rgb.heic"); },
                    heldLimit(37 * 23 * 3 - 1), "memory allowed"},
        // 400 megapixels: within the sides and pixels allowed, not the memory.
        HeifRefusal{
            "header_claims_20000_square",
            [] { return harness::withDeclaredHeifSize(fixture("heic_rgb.heic"), 20000, 20000); },
            {},
            "memory allowed"},
        HeifRefusal{
            "header_claims_40000_square",
            [] { return harness::withDeclaredHeifSize(fixture("avif_rgba.avif"), 40000, 40000); },
            {},
            "larger than allowed"},
        // Within the limits, but not what the coded picture holds.
        HeifRefusal{"header_claims_another_size",
                    [] { return harness::withDeclaredHeifSize(fixture("heic_rgb.heic"), 64, 48); },
                    {},
                    "HEIF"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(HeifLimits, AFileExactlyAtTheLimitsDecodes) {
  SKIP_WITHOUT_HEIF_FIXTURES();
  DecodeLimits limits;
  // The counterpart of the refusals at 36 a side and 850 pixels: the limits are inclusive, so 37
  // and 851 must pass.
  limits.maxSide = 37;
  limits.maxPixels = 37 * 23;
  DecodedImage image;
  std::string error;
  EXPECT_TRUE(decodeHeif(fixture("heic_rgb.heic"), limits, &image, &error)) << error;
}

}  // namespace
}  // namespace marivelle::pictures
