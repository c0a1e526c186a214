// Windows bitmaps built byte by byte: every header version, bit depth and compression, the
// RLE escapes, and the damaged files the decoder must refuse.

#include "pictures/decoding/bmp_decoder.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/pictures/formats/picture_bytes.h"

namespace marivelle::pictures::testing {
namespace {

// Values of the header's compression field. After a 40-byte header, 3 is followed by three colour
// masks and 6 by four; in a 64-byte header 3 is expected to be refused as an OS/2 form.
constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;
// Black, expected wherever an RLE stream writes nothing or an index lies beyond the palette.
constexpr std::uint32_t K = 0x000000;

// Grey i of the 16-entry palette most cases use.
constexpr std::uint32_t grey(int i) { return 0x111111u * i; }

// Channel masks for headers of 52 bytes and more, which hold them inside the header; a mask left
// at 0 means the channel has none.
struct Masks {
  std::uint32_t red = 0, green = 0, blue = 0, alpha = 0;
};

// A header of `size` bytes (40 and longer); the longer ones carry the masks at byte 40.
Bytes infoHeader(std::int32_t width, std::int32_t height, int bpp, std::uint32_t compression,
                 std::uint32_t coloursUsed = 0, std::uint32_t size = 40, Masks masks = {}) {
  ByteWriter w;
  // Width and height are signed because a negative height marks rows stored from the top down.
  // This line writes 24 bytes and the next 16, which makes the basic 40.
  w.u32(size).i32(width).i32(height).u16(1).u16(bpp).u32(compression).u32(0);
  w.u32(2835).u32(2835).u32(coloursUsed).u32(0);
  if (size >= 52) w.u32(masks.red).u32(masks.green).u32(masks.blue);
  if (size >= 56) w.u32(masks.alpha);
  // Fills up to the stated size: of a 124-byte header 56 bytes are written by now, so 68 zeros
  // follow. The odd size 41 gets one. A size below 40 would make the subtraction wrap.
  return w.zeros(size - w.size());
}

// The 12-byte header has 16-bit sides and no compression or colour count, so its palette size can
// only follow from the bit depth.
Bytes coreHeader(int width, int height, int bpp) {
  return ByteWriter().u32(12).u16(width).u16(height).u16(1).u16(bpp);
}

// Palette entries from 0xRRGGBB, 4 bytes each (3 for core headers).
Bytes palette(std::initializer_list<std::uint32_t> colours, int entryBytes = 4) {
  ByteWriter w;
  for (std::uint32_t c : colours) {
    // Stored as blue, green, red: 0x102030 becomes 30 20 10. The last shift is not masked, so a
    // colour must stay within 24 bits.
    w.u8(c & 255).u8((c >> 8) & 255).u8(c >> 16);
    if (entryBytes == 4) w.u8(0);
  }
  return w;
}

// Beyond sixteen entries the greys repeat, entry 16 being black again. In tests, index i below 16
// therefore reads back as grey(i).
Bytes greyPalette(int entries = 16) {
  ByteWriter w;
  for (int i = 0; i < entries; ++i) w.raw(palette({grey(i % 16)}));
  return w;
}

// The block that stands between a 40-byte header and the pixels; from 52 bytes on, infoHeader
// writes the masks itself.
Bytes masks(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  return ByteWriter().u32(red).u32(green).u32(blue);
}

// The file header in front of everything else; the pixel offset points right after
// `beforePixels` unless given.
Bytes bmpFile(const Bytes& beforePixels, const Bytes& pixels,
              std::optional<std::uint32_t> pixelOffset = {}) {
  // The file header takes 2 + 4 + 4 + 4 = 14 bytes, so a 40-byte header alone puts the pixels at
  // 54. The offset is optional rather than 0 by default because one case passes a real 0.
  const std::uint32_t offset = pixelOffset.value_or(14 + beforePixels.size());
  return ByteWriter()
      .raw({'B', 'M'})
      .u32(14 + beforePixels.size() + pixels.size())
      .u32(0)
      .u32(offset)
      .raw(beforePixels)
      .raw(pixels);
}

// Makes one block of header, palette and masks, so that bmpFile counts them all in its default
// pixel offset.
Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// One file and the pixels it must give, listed from the top row down. PrintTo keeps a failure
// message to the name instead of a dump of the bytes.
struct BmpCase {
  const char* name;
  Bytes file;
  Pattern expected;
  friend void PrintTo(const BmpCase& c, std::ostream* os) { *os << c.name; }
};

// Files store the bottom row first unless the height is negative, so the expected rows run
// opposite to the data. In Core1Bit, 0xA0 is 1010 0000 and gives the bottom row b, a, b; 0x60
// gives the top row a, b, b. In 555, 0x0421 is 1 of 31 in each channel, and 255 / 31 rounds to 8.
std::vector<BmpCase> bitDepthCases() {
  const std::uint32_t a = 0x102030, b = 0xA0B0C0;
  std::vector<BmpCase> cases = {
      {"Core1Bit",
       bmpFile(join({coreHeader(3, 2, 1), palette({a, b}, 3)}), {0xA0, 0, 0, 0, 0x60, 0, 0, 0}),
       {{a, b, b}, {b, a, b}}},
      {"Info1BitNineWideCrossesAByte",
       bmpFile(join({infoHeader(9, 1, 1, kRgb, 2), palette({K, 0xFFFFFF})}),
               {0x81, 0x80, 0, 0}),
       {{0xFFFFFF, K, K, K, K, K, K, 0xFFFFFF, 0xFFFFFF}}},
      {"Info4BitOddWidth",
       bmpFile(join({infoHeader(3, 2, 4, kRgb), greyPalette()}),
               {0x12, 0x30, 0, 0, 0xF0, 0xE0, 0, 0}),
       {{grey(15), grey(0), grey(14)}, {grey(1), grey(2), grey(3)}}},
      {"Info8BitTopDown",
       bmpFile(join({infoHeader(2, -2, 8, kRgb, 16), greyPalette()}),
               {1, 2, 0, 0, 3, 4, 0, 0}),
       {{grey(1), grey(2)}, {grey(3), grey(4)}}},
      {"Info16BitWithoutMasksIs555",
       bmpFile(infoHeader(3, 1, 16, kRgb),
               ByteWriter().u16(0x7C00).u16(0x0421).u16(0x83E0).zeros(2)),
       {{0xFF0000, 0x080808, 0x00FF00}}},
      {"Info24BitRowsArePadded",
       bmpFile(infoHeader(1, 2, 24, kRgb), {1, 2, 3, 0, 4, 5, 6, 0}),
       {{0x060504}, {0x030201}}},
      {"Info32BitIgnoresTheFourthByte",
       bmpFile(infoHeader(2, 1, 32, kRgb), {1, 2, 3, 0, 4, 5, 6, 0x80}),
       {{0x030201, 0x060504}}},
      {"V5Header24Bit",
       bmpFile(infoHeader(2, 1, 24, kRgb, 0, 124), {0x30, 0x20, 0x10, 0x03, 0x02, 0x01, 0, 0}),
       {{0x102030, 0x010203}}},
      {"Os2Header8Bit",
       bmpFile(join({infoHeader(2, 1, 8, kRgb, 2, 64), palette({a, b})}), {1, 0, 0, 0}),
       {{b, a}}},
  };
  // With no colour count an 8-bit palette has all 256 entries.
  ByteWriter full;
  // Entry i is red i and blue 255 - i, so index 255 must come out as 0xFF0000 and index 0 as
  // 0x0000FF. Reading index 255 shows that the palette was taken to its end.
  for (int i = 0; i < 256; ++i) full.raw(palette({static_cast<std::uint32_t>(i << 16 | (255 - i))}));
  cases.push_back({"Info8BitZeroColoursUsedMeansAll256",
                   bmpFile(join({infoHeader(2, 1, 8, kRgb, 0), full}), {255, 0, 0, 0}),
                   {{0xFF0000, 0x0000FF}}});
  return cases;
}

// A channel is scaled from the width of its mask to 0..255 and rounded: 1 of 63 gives 4, 512 of
// 1023 gives 0x80, and 8 of 15 gives 0x88.
std::vector<BmpCase> bitFieldCases() {
  // Alpha blends over black, again with rounding: 0x34 at alpha 0x80 is 52 * 128 / 255 = 26.1,
  // hence 0x1A, and 0x11 at alpha 0x44 is 4.5, hence 5. A single pixel with alpha above zero makes
  // the zero alphas of the others count, as the last case shows.
  return {
      {"Info16Bit565MasksAfterTheHeader",
       bmpFile(join({infoHeader(3, 1, 16, kBitFields), masks(0xF800, 0x07E0, 0x001F)}),
               ByteWriter().u16(0x07E0).u16(0x0020).u16(0xF81F).zeros(2)),
       {{0x00FF00, 0x000400, 0xFF00FF}}},
      {"Info32BitTenBitChannels",
       bmpFile(join({infoHeader(3, 1, 32, kBitFields), masks(0x3FF00000, 0x000FFC00, 0x3FF)}),
               ByteWriter().u32(0x20000000).u32(0x000FFC00).u32(0x800003FF)),
       {{0x800000, 0x00FF00, 0x0000FF}}},
      {"InfoAlphaBitFieldsSkipFourMasks",
       bmpFile(join({infoHeader(1, 1, 32, kAlphaBitFields), masks(0xFF0000, 0xFF00, 0xFF),
                     ByteWriter().u32(0xFF000000)}),
               ByteWriter().u32(0x80123456)),
       {{0x091A2B}}},  // 0x123456 over black at alpha 0x80
      {"V2HeaderFourBitMasks",
       bmpFile(infoHeader(3, 1, 16, kBitFields, 0, 52, {0x0F00, 0x00F0, 0x000F}),
               ByteWriter().u16(0x0F00).u16(0x0100).u16(0x0087).zeros(2)),
       {{0xFF0000, 0x110000, 0x008877}}},
      {"V3HeaderMasksInAnyOrder",
       bmpFile(infoHeader(1, 1, 32, kBitFields, 0, 56, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}),
               {0x11, 0x22, 0x33, 0x44}),
       {{0x05090E}}},  // 0x112233 over black at alpha 0x44
      {"V4HeaderBitFields",
       bmpFile(infoHeader(1, 1, 16, kBitFields, 0, 108, {0xF800, 0x07E0, 0x001F}),
               ByteWriter().u16(0x0020).zeros(2)),
       {{0x000400}}},
      // Masks in a V4 header count only with bit-field compression: this is 555.
      {"V4HeaderUncompressedIgnoresItsMasks",
       bmpFile(infoHeader(1, 1, 16, kRgb, 0, 108, {0xF800, 0x07E0, 0x001F}),
               ByteWriter().u16(0x03E0).zeros(2)),
       {{0x00FF00}}},
      // An alpha mask with every alpha zero: the writer meant an opaque picture.
      {"V5HeaderBitFields",
       bmpFile(infoHeader(1, 1, 32, kBitFields, 0, 124, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}),
               ByteWriter().u32(0x00ABCDEF)),
       {{0xABCDEF}}},
      {"V5HeaderAlphaOverBlack",
       bmpFile(infoHeader(2, 1, 32, kBitFields, 0, 124, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}),
               ByteWriter().u32(0x00ABCDEF).u32(0xFF123456)),
       {{K, 0x123456}}},
  };
}

// Where the palette and pixels begin and end. The cut palette would need 16 * 3 = 48 bytes but has
// two entries, so index 2 is black. A headerless DIB carries no pixel offset; its pixels start
// right after the header, masks and palette.
std::vector<BmpCase> layoutCases() {
  const std::uint32_t a = 0x112233, b = 0x445566;
  return {
      // Pixel data follows a two-entry palette directly: those bytes are not palette entries.
      {"IndexBeyondThePaletteIsBlack",
       bmpFile(join({infoHeader(3, 1, 8, kRgb, 2), palette({a, b})}), {1, 2, 200, 0}),
       {{b, K, K}}},
      // A core palette always has 2^bpp entries, unless the pixels start before its end.
      {"PaletteCutShortByThePixelOffset",
       bmpFile(join({coreHeader(3, 1, 4), palette({a, b}, 3)}), {0x01, 0x20, 0, 0}),
       {{a, b, K}}},
      {"GapBeforeThePixelOffsetIsSkipped",
       bmpFile(join({infoHeader(1, 1, 24, kRgb), Bytes(6, 0xEE)}), {1, 2, 3, 0}),
       {{0x030201}}},
      {"PixelOffsetIntoTheHeadersMeansAfterThePalette",
       bmpFile(join({infoHeader(2, 1, 8, kRgb, 2), palette({a, b})}), {1, 0, 0, 0}, 0),
       {{b, a}}},
      {"PaddingAfterTheLastRowMayBeMissing",
       bmpFile(infoHeader(1, 2, 24, kRgb), {1, 2, 3, 0, 4, 5, 6}),
       {{0x060504}, {0x030201}}},
      {"HeaderlessInfoDib",
       join({infoHeader(2, 1, 8, kRgb, 2), palette({a, b}), {1, 0, 0, 0}}),
       {{b, a}}},
      {"HeaderlessCoreDib", join({coreHeader(1, 1, 24), {1, 2, 3, 0}}), {{0x030201}}},
      {"HeaderlessBitFieldsDib",
       join({infoHeader(1, 1, 16, kBitFields), masks(0xF800, 0x07E0, 0x001F),
             ByteWriter().u16(0xF800).zeros(2)}),
       {{0xFF0000}}},
  };
}

// Sixteen greys, so a colour index i in the stream shows as grey(i); the stream starts at the
// bottom row.
Bytes rle8File(int width, int height, const Bytes& stream) {
  return bmpFile(join({infoHeader(width, height, 8, kRle8, 16), greyPalette()}), stream);
}

// A pair is a count and an index; a count of 0 makes the second byte an escape: 0 ends the row, 1
// ends the bitmap, 2 moves by the next two bytes, and from 3 on it is a literal string padded to
// an even length. In Rle8DeltaMovesUp one pixel leaves the position at column 1, and the move by
// (2, 1) lands on column 3 of the row above, not at its start.
std::vector<BmpCase> rleCases() {
  const auto g = grey;
  // A run past the right edge is dropped, not wrapped: after six pixels in a row of four, the pair
  // {2, 4} writes nothing either. A missing end mark is accepted once the data has reached the top
  // row. Five 4-bit literals fill three bytes, so a fourth is padding.
  return {
      // Bottom row: a run and an end of line; middle: a padded literal string and a run;
      // top: a delta, a run and the end of the bitmap. What nothing writes stays black.
      {"Rle8EscapesAndSkippedPixels",
       rle8File(4, 3, {3, 1, 0, 0, 0, 3, 2, 3, 4, 0, 1, 5, 0, 0, 0, 2, 1, 0, 2, 6, 0, 1}),
       {{K, g(6), g(6), K}, {g(2), g(3), g(4), g(5)}, {g(1), g(1), g(1), K}}},
      {"Rle8DeltaMovesUp",
       rle8File(4, 2, {1, 7, 0, 2, 2, 1, 1, 8, 0, 1}),
       {{K, K, K, g(8)}, {g(7), K, K, K}}},
      {"Rle8RunStopsAtTheEndOfTheRow",
       rle8File(4, 2, {6, 3, 2, 4, 0, 0, 1, 9, 0, 1}),
       {{g(9), K, K, K}, {g(3), g(3), g(3), g(3)}}},
      {"Rle8DeltaPastTheTopEnds", rle8File(2, 2, {2, 5, 0, 2, 0, 9}), {{K, K}, {g(5), g(5)}}},
      {"Rle8WithoutTheEndOfBitmapMark",
       rle8File(2, 2, {2, 1, 0, 0, 2, 2}),
       {{g(2), g(2)}, {g(1), g(1)}}},
      {"Rle4RunsAlternateAndStringsArePadded",
       bmpFile(join({infoHeader(5, 2, 4, kRle4, 16), greyPalette()}),
               {5, 0x12, 0, 0, 0, 5, 0x34, 0x5A, 0xB0, 0, 0, 1}),
       {{g(3), g(4), g(5), g(10), g(11)}, {g(1), g(2), g(1), g(2), g(1)}}},
  };
}

class BmpDecode : public ::testing::TestWithParam<BmpCase> {};

// The ASSERT stops before the pixels are compared, so a refusal is reported with the decoder's
// reason and not as a mismatch.
TEST_P(BmpDecode, GivesTheKnownPixels) {
  const DecodeResult r = decodeWith(decodeBmp, GetParam().file);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(hasPixels(r.image, GetParam().expected));
}

// GoogleTest needs these names to be unique within an instantiation and made of letters, digits
// and underscores only, which limits what a case may be called.
std::string caseName(const ::testing::TestParamInfo<BmpCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(BitDepths, BmpDecode, ::testing::ValuesIn(bitDepthCases()), caseName);
INSTANTIATE_TEST_SUITE_P(BitFields, BmpDecode, ::testing::ValuesIn(bitFieldCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Layout, BmpDecode, ::testing::ValuesIn(layoutCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Rle, BmpDecode, ::testing::ValuesIn(rleCases()), caseName);

struct BadBmp {
  const char* name;
  Bytes file;
  const char* reason;  // a piece of the error text
  friend void PrintTo(const BadBmp& c, std::ostream* os) { *os << c.name; }
};

std::vector<BadBmp> badFiles() {
  // Two pixels are 6 bytes, padded to 8, so two rows make 16.
  const Bytes rgb24 = bmpFile(infoHeader(2, 2, 24, kRgb), Bytes(16, 0x40));
  Bytes cut = rgb24;
  // The 3 bytes are the two of padding and one of the last pixel; losing the padding alone would
  // be accepted.
  cut.resize(cut.size() - 3);  // into the top row's pixels, not just its padding
  Bytes shortHeader = rgb24;
  shortHeader.resize(14 + 30);
  const Bytes text = {'h', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd'};
  // INT32_MIN has no positive counterpart in 32 bits, so a decoder that simply negates the height
  // would go wrong there. MasksCutShort holds 8 of the 12 mask bytes, and PalettePastTheEndOfADib
  // claims 200 * 4 = 800 bytes of palette over 16.
  return {
      {"Empty", {}, "not a Windows bitmap"},
      {"Text", text, "not a Windows bitmap"},
      {"MagicOnly", {'B', 'M'}, "cut short"},
      {"UnknownHeaderSize", bmpFile(infoHeader(1, 1, 24, kRgb, 0, 41), {1, 2, 3, 0}),
       "header size"},
      {"HeaderCutShort", shortHeader, "cut short"},
      {"ZeroWidth", bmpFile(infoHeader(0, 1, 24, kRgb), {}), "no pixels"},
      {"NegativeWidth", bmpFile(infoHeader(-1, 1, 24, kRgb), {}), "no pixels"},
      {"ZeroHeight", bmpFile(infoHeader(1, 0, 24, kRgb), {}), "no pixels"},
      {"TwoBitsPerPixel", bmpFile(infoHeader(1, 1, 2, kRgb), {0, 0, 0, 0}), "bits per pixel"},
      {"SixtyFourBitsPerPixel", bmpFile(infoHeader(1, 1, 64, kRgb), Bytes(8)), "bits per pixel"},
      {"EmbeddedJpeg", bmpFile(infoHeader(1, 1, 24, 4), Bytes(4)), "JPEG"},
      {"UnknownCompression", bmpFile(infoHeader(1, 1, 24, 9), Bytes(4)), "compression"},
      {"Rle8WithFourBits", bmpFile(infoHeader(1, 1, 4, kRle8), {0, 1}), "RLE8"},
      {"Rle4WithEightBits", bmpFile(infoHeader(1, 1, 8, kRle4), {0, 1}), "RLE4"},
      {"TopDownRle", rle8File(2, -2, {0, 1}), "top-down"},
      {"BitFieldsWith24Bits", bmpFile(join({infoHeader(1, 1, 24, kBitFields), masks(1, 2, 4)}),
                                      Bytes(4)),
       "bit fields"},
      {"MasksCutShort", join({{'B', 'M'}, Bytes(12), infoHeader(1, 1, 16, kBitFields), Bytes(8)}),
       "masks"},
      {"Os2Huffman", bmpFile(infoHeader(1, 1, 1, 3, 0, 64), Bytes(4)), "OS/2"},
      {"WiderThanAllowed", bmpFile(infoHeader(40000, 1, 24, kRgb), {}), "larger than allowed"},
      {"MostNegativeHeight", bmpFile(infoHeader(1, INT32_MIN, 24, kRgb), {}),
       "larger than allowed"},
      {"PixelOffsetBeyondTheEnd", bmpFile(infoHeader(1, 1, 24, kRgb), {1, 2, 3, 0}, 1000),
       "beyond the end"},
      {"PalettePastTheEndOfADib", join({infoHeader(1, 1, 8, kRgb, 200), Bytes(16)}),
       "beyond the end"},
      {"PixelsCutShort", cut, "cut short"},
      {"RleEndsBeforeTheLastRow", rle8File(4, 3, {2, 1, 0, 0}), "ends early"},
  };
}

class BmpRefuses : public ::testing::TestWithParam<BadBmp> {};

TEST_P(BmpRefuses, WithAReason) {
  const DecodeResult r = decodeWith(decodeBmp, GetParam().file);
  EXPECT_FALSE(r.ok);
  // Looks for a fragment, so the full wording of an error may change as long as the named cause
  // stays in it.
  EXPECT_NE(r.error.find(GetParam().reason), std::string::npos) << r.error;
  EXPECT_TRUE(r.image.pixels.empty());
}

INSTANTIATE_TEST_SUITE_P(Damaged, BmpRefuses, ::testing::ValuesIn(badFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BmpLimits, SidesAndAreaAreCheckedAgainstTheCallersLimits) {
  DecodeLimits limits;
  limits.maxSide = 8;
  limits.maxPixels = 40;
  // Rows of 32-bit pixels need no padding, so the file is complete at any size and a refusal can
  // only come from the limits.
  const auto file = [](int w, int h) {
    return bmpFile(infoHeader(w, h, 32, kRgb), Bytes(static_cast<std::size_t>(w) * h * 4));
  };
  // 8 x 5 meets both limits exactly and passes. 7 x 6 keeps both sides within 8 but has 42 pixels,
  // so only the area check stops it.
  EXPECT_TRUE(decodeWith(decodeBmp, file(8, 5), limits).ok);
  EXPECT_FALSE(decodeWith(decodeBmp, file(9, 1), limits).ok);
  EXPECT_FALSE(decodeWith(decodeBmp, file(1, 9), limits).ok);
  EXPECT_FALSE(decodeWith(decodeBmp, file(7, 6), limits).ok);
}

TEST(BmpDecode, AFailedDecodeLeavesTheImageAlone) {
  DecodedImage image;
  image.width = image.height = 1;
  image.pixels = {9, 9, 9, 9};
  std::string error;
  // The stream opens with a valid run and ends in the bottom row, so the error turns up only after
  // decoding has begun; the caller's picture must still be untouched.
  const Bytes bad = rle8File(4, 3, {2, 1});
  EXPECT_FALSE(decodeBmp(bad, {}, &image, &error));
  EXPECT_EQ(image.pixels, (Bytes{9, 9, 9, 9}));
  EXPECT_FALSE(decodeBmp(bad, {}, &image, nullptr));  // no reason wanted: still no crash
}

}  // namespace
}  // namespace marivelle::pictures::testing
