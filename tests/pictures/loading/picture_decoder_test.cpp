/*
 * Checks how a picture's format is chosen and that decodePicture then behaves like the chosen
 * decoder. Content decides first; a file name matters only when no signature is found, and for the
 * wording of the error. The decoding tests run a format's own decoder and decodePicture on the
 * same fixture and compare pixels, so they show correct routing, not correct colours. The last
 * tests check that target size and limits reach the decoders.
 */
#include "pictures/decoding/picture_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pictures/decoding/heif_decoder.h"
#include "pictures/decoding/jpeg_decoder.h"
#include "pictures/decoding/png_decoder.h"
#include "pictures/decoding/webp_decoder.h"
#include "tests/pictures/loading/fixture_files.h"

namespace marivelle::pictures {
namespace {

using testing::fixture;

struct SniffCase {
  const char* what;
  std::vector<std::uint8_t> bytes;
  PictureFormat format;
  friend void PrintTo(const SniffCase& c, std::ostream* os) { *os << c.what; }
};

class Sniffing : public ::testing::TestWithParam<SniffCase> {};

TEST_P(Sniffing, PicksTheDecoderByContent) {
  EXPECT_EQ(sniffPictureFormat(GetParam().bytes), GetParam().format);
}

const std::vector<std::uint8_t> kPngSignature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// No name is passed here, so bytes without a known signature come out as Tga. Many entries are
// near misses of a real signature: a JPEG start needs a third byte of 0xFF, and "DDS" needs its
// trailing space. A bitmap without a file header is known by its header size, a little-endian
// 32-bit number: {40, 0, 0, 0} is 40, but {40, 0, 0, 1} is 16777256, so all four bytes count. RIFF
// and ftyp files are told apart by the four letters at offset 8.
INSTANTIATE_TEST_SUITE_P(
    Table, Sniffing,
    ::testing::Values(
        SniffCase{"bitmap_file", {'B', 'M', 0x36, 0x10, 0, 0}, PictureFormat::Bmp},
        SniffCase{"dib_info_header", {40, 0, 0, 0, 8, 0, 0, 0}, PictureFormat::Bmp},
        SniffCase{"dib_core_header", {12, 0, 0, 0}, PictureFormat::Bmp},
        SniffCase{"dib_v4_header", {108, 0, 0, 0}, PictureFormat::Bmp},
        SniffCase{"dib_v5_header", {124, 0, 0, 0}, PictureFormat::Bmp},
        SniffCase{"dib_os2_header", {64, 0, 0, 0}, PictureFormat::Bmp},
        SniffCase{"not_a_header_size", {41, 0, 0, 0}, PictureFormat::Tga},
        SniffCase{"header_size_with_high_bytes", {40, 0, 0, 1}, PictureFormat::Tga},
        SniffCase{"surface", {'D', 'D', 'S', ' ', 124, 0, 0, 0}, PictureFormat::Dds},
        SniffCase{"surface_cut_short", {'D', 'D', 'S'}, PictureFormat::Tga},
        SniffCase{"jpeg", {0xFF, 0xD8, 0xFF, 0xE0}, PictureFormat::Jpeg},
        SniffCase{"jpeg_start_without_marker", {0xFF, 0xD8, 0x00}, PictureFormat::Tga},
        SniffCase{"png", kPngSignature, PictureFormat::Png},
        SniffCase{
            "png_signature_cut_short", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}, PictureFormat::Tga},
        SniffCase{
            "webp", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}, PictureFormat::Webp},
        SniffCase{"riff_of_another_kind",
                  {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'},
                  PictureFormat::Tga},
        SniffCase{"heic",
                  {0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c',
                   0, 0, 0, 0,  'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'},
                  PictureFormat::Heif},
        SniffCase{
            "avif",
            {0, 0, 0, 20, 'f', 't', 'y', 'p', 'a', 'v', 'i', 'f', 0, 0, 0, 0, 'm', 'i', 'f', '1'},
            PictureFormat::Heif},
        SniffCase{"truecolour_targa",
                  {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0},
                  PictureFormat::Tga},
        SniffCase{"empty", {}, PictureFormat::Tga}),
    [](const auto& info) { return std::string(info.param.what); });

// Kept out of the table because it passes a name as well. The extension is compared without regard
// to case, and a name other than Targa turns the table's default of Tga into None.
TEST(Sniffing, OnlyANameSaysTarga) {
  // Without a signature, the bytes are tried as a Targa picture only when the name says so.
  const std::vector<std::uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
  EXPECT_EQ(sniffPictureFormat(text, "tga"), PictureFormat::Tga);
  EXPECT_EQ(sniffPictureFormat(text, "TGA"), PictureFormat::Tga);
  EXPECT_EQ(sniffPictureFormat(text, "jpg"), PictureFormat::None);
  EXPECT_EQ(sniffPictureFormat(kPngSignature, "jpg"), PictureFormat::Png) << "content first";
}

// A literal converted to string_view ends at its first zero byte. Content with zeros inside needs
// an explicit length, as the TIFF entry below does with its 8.
std::vector<std::uint8_t> bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

// The message has two halves: the kind of picture the extension promises, in either case, and what
// the content turned out to be.
TEST(DecodePicture, SaysWhatAFileIsThatIsNotThePictureItsNameSays) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* error;
  };
  // The second entry's literal is split because the hex escape would otherwise take the following
  // "e" as another digit. Its UTF-8 letters count as text, while "half.jpg" ends in the first byte
  // of a two-byte character with nothing after it and so does not.
  const Case cases[] = {
      {"notes.jpg", bytesOf("Dear diary,\nthe sea was calm.\n"),
       "not a JPEG picture (it holds text)"},
      {"Notes.PNG",
       bytesOf("Gr\xc3\xbc\xc3\x9f"
               "e aus Kiel\r\n"),
       "not a PNG picture (it holds text)"},
      {"notes.tga", bytesOf("# just words"), "not a Targa picture (it holds text)"},
      {"moving.jpg", bytesOf("GIF89a\x10\x00\x10\x00"),
       "not a JPEG picture (it is a GIF picture, which is not shown)"},
      {"scan.jpg", bytesOf(std::string_view("II*\0\x08\0\0\0", 8)),
       "not a JPEG picture (it is a TIFF picture, which is not shown)"},
      {"scan.bmp", bytesOf("%PDF-1.7\n"), "not a Windows bitmap (it is a PDF document)"},
      {"x.dds", {0x00, 0x9C, 0xFE, 0x01, 0x80}, "not a DDS surface (its content is not a picture)"},
      {"half.jpg", {'a', 'b', 0xC3}, "not a JPEG picture (its content is not a picture)"},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so a message left over from the previous one cannot satisfy the check.
    DecodedImage image;
    std::string error;
    EXPECT_FALSE(decodePicture(c.bytes, {}, &image, &error, 0, 0, c.name)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

// What a file is named does not matter, only what it holds.
TEST(DecodePicture, GivesWhatTheFormatsOwnDecoderGives) {
  SKIP_WITHOUT_FIXTURES();
  for (const char* name : {"png_palette4_trns.png", "png_rgba16_interlaced.png"}) {
    DecodedImage direct, sniffed;
    std::string error;
    ASSERT_TRUE(decodePng(fixture(name), {}, &direct, &error)) << name << ": " << error;
    ASSERT_TRUE(decodePicture(fixture(name), {}, &sniffed, &error)) << name << ": " << error;
    EXPECT_EQ(sniffed.pixels, direct.pixels) << name;
  }
  // The name passed below says PNG while the content is JPEG. A recognised signature wins, so this
  // has to decode and not be refused as the misnamed files above are.
  DecodedImage direct, sniffed;
  std::string error;
  ASSERT_TRUE(decodeJpeg(fixture("jpeg_progressive.jpg"), {}, &direct, &error)) << error;
  ASSERT_TRUE(
      decodePicture(fixture("jpeg_progressive.jpg"), {}, &sniffed, &error, 0, 0, "holiday.png"))
      << error;
  EXPECT_EQ(sniffed.pixels, direct.pixels);
}

// WebP, HEIC and AVIF files named as anything reach their decoders too.
TEST(DecodePicture, GivesWhatTheWebpAndHeifDecodersGive) {
  SKIP_WITHOUT_FIXTURES();
  // Both decoders fit the DecodeFunction type, so one loop serves them and another format needs
  // only another pair.
  std::vector<std::pair<const char*, DecodeFunction>> cases = {
      {"webp_lossy_rgba.webp", decodeWebp}, {"webp_lossless_rgb.webp", decodeWebp}};
  // The HEIF samples have a check of their own, so WebP is still tested where they are absent.
  if (testing::heifFixturesAvailable()) {
    cases.push_back({"heic_rgba.heic", decodeHeif});
    cases.push_back({"avif_rgb.avif", decodeHeif});
  }
  for (const auto& [name, decode] : cases) {
    DecodedImage direct, sniffed;
    std::string error;
    ASSERT_TRUE(decode(fixture(name), {}, &direct, &error)) << name << ": " << error;
    ASSERT_TRUE(decodePicture(fixture(name), {}, &sniffed, &error)) << name << ": " << error;
    EXPECT_EQ(sniffed.pixels, direct.pixels) << name;
  }
}

TEST(DecodePicture, PassesTheTargetSizeToTheJpegDecoder) {
  SKIP_WITHOUT_FIXTURES();
  DecodedImage image;
  std::string error;
  ASSERT_TRUE(decodePicture(fixture("jpeg_large.jpg"), {}, &image, &error, 100, 75)) << error;
  // This is the decoded picture before any resampling, so the shrinking was done by the decoder
  // itself.
  EXPECT_EQ(image.width, 100);
  EXPECT_EQ(image.height, 75);
}

TEST(DecodePicture, PassesTheLimitsOn) {
  SKIP_WITHOUT_FIXTURES();
  DecodeLimits limits;
  // Works only while both fixtures have a side longer than 12 pixels. Using one PNG and one JPEG
  // shows the limits reach more than one decoder.
  limits.maxSide = 12;
  for (const char* name : {"png_rgb8.png", "jpeg_baseline.jpg"}) {
    DecodedImage image;
    std::string error;
    EXPECT_FALSE(decodePicture(fixture(name), limits, &image, &error)) << name;
    EXPECT_FALSE(error.empty()) << name;
  }
}

}  // namespace
}  // namespace marivelle::pictures
