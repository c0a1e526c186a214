// Targa pictures built byte by byte: every image type, pixel size and colour-map entry size,
// the four origins, run-length packets across rows, and the headers that must be refused.

#include "pictures/decoding/tga_decoder.h"

#include <gtest/gtest.h>

#include "tests/pictures/formats/picture_bytes.h"

namespace marivelle::pictures::testing {
namespace {

constexpr std::uint32_t K = 0x000000;

// The defaults describe a 1 x 1 uncompressed 24-bit picture with no ID, no colour map and a
// bottom-left origin. As with the DDS fields, designated initialisers must keep this order.
struct TgaFields {
  int idLength = 0;
  int mapType = 0;
  int type = 2;
  int mapFirst = 0;
  int mapLength = 0;
  int mapBits = 0;
  int width = 1;
  int height = 1;
  int bits = 24;
  int descriptor = 0;
};

// The header, then the ID, colour map and pixel bytes as given.
Bytes tgaFile(const TgaFields& f, const Bytes& rest) {
  // The header comes to 18 bytes, and the two zero words in it are the x and y origin. Nothing is
  // checked against `rest`, so the fields can promise more data than follows.
  return ByteWriter()
      .u8(f.idLength).u8(f.mapType).u8(f.type)
      .u16(f.mapFirst).u16(f.mapLength).u8(f.mapBits)
      .u16(0).u16(0).u16(f.width).u16(f.height).u8(f.bits).u8(f.descriptor)
      .raw(rest);
}

// Also serves grey and run-length pictures through `type`: 3 for grey, 10 and 11 for the
// run-length forms of 2 and 3.
Bytes trueColour(int width, int height, int bits, int descriptor, const Bytes& body, int type = 2) {
  return tgaFile({.type = type, .width = width, .height = height, .bits = bits,
                  .descriptor = descriptor},
                 body);
}

// Builds a one-row picture, since the height keeps its default of 1. The descriptor stays 0 as
// well, so no attribute bits are declared and the alpha byte of a 32-bit entry must be ignored.
Bytes mapped(int width, int bits, int first, int entryBits, const Bytes& map, const Bytes& body,
             int type = 1) {
  // The entry count follows from the map's size, with the entry bits rounded up to whole bytes: 15
  // bits take 2 bytes, and a 9-byte map of 24-bit entries has 3 entries.
  const int length = static_cast<int>(map.size()) / ((entryBits + 7) / 8);
  Bytes rest = map;
  // The map must come before the pixel data, as the file format orders them.
  rest.insert(rest.end(), body.begin(), body.end());
  return tgaFile({.mapType = 1, .type = type, .mapFirst = first, .mapLength = length,
                  .mapBits = entryBits, .width = width, .bits = bits},
                 rest);
}

// Carries its expected picture top row first and left to right, whatever order the file stores it
// in.
struct TgaCase {
  const char* name;
  Bytes file;
  Pattern expected;
  friend void PrintTo(const TgaCase& c, std::ostream* os) { *os << c.name; }
};

// Four pixels, stored in this order whatever the origin.
const Bytes kFourPixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
// The same four pixels as 0xRRGGBB. Each is stored blue, green, red, so the bytes 1, 2, 3 give
// 0x030201.
constexpr std::uint32_t p1 = 0x030201, p2 = 0x060504, p3 = 0x090807, p4 = 0x0C0B0A;

// Descriptor bit 0x20 puts the first stored row at the top and bit 0x10 puts the first stored
// pixel at the right. With neither, p1 and p2 form the bottom row. The last two cases place bytes
// before the pixels: 5 of ID, then 2 map entries of 3 bytes each, which must be skipped even
// though a true-colour picture does not use the map.
std::vector<TgaCase> layoutCases() {
  return {
      {"BottomLeftOrigin", trueColour(2, 2, 24, 0x00, kFourPixels), {{p3, p4}, {p1, p2}}},
      {"TopLeftOrigin", trueColour(2, 2, 24, 0x20, kFourPixels), {{p1, p2}, {p3, p4}}},
      {"BottomRightOrigin", trueColour(2, 2, 24, 0x10, kFourPixels), {{p4, p3}, {p2, p1}}},
      {"TopRightOrigin", trueColour(2, 2, 24, 0x30, kFourPixels), {{p2, p1}, {p4, p3}}},
      {"ImageIdIsSkipped",
       tgaFile({.idLength = 5, .width = 1, .bits = 24}, {'h', 'e', 'l', 'l', 'o', 1, 2, 3}),
       {{p1}}},
      {"UnusedColourMapIsSkipped",
       tgaFile({.mapType = 1, .mapLength = 2, .mapBits = 24, .width = 1, .bits = 24},
               {9, 9, 9, 9, 9, 9, 1, 2, 3}),
       {{p1}}},
  };
}

// The low four bits of the descriptor count the attribute bits and decide whether alpha applies:
// 0x28 declares 8 and 0x20 none, so the same 32-bit bytes are composited in one case and opaque in
// the other. At alpha 0x80 the channels 6, 5, 4 become 3, 3, 2.
std::vector<TgaCase> pixelCases() {
  // Red and dark grey with the top bit clear, then green with it set. With no attribute bits
  // declared all three show; with one declared, in descriptor 0x21, just the green survives. The
  // grey has 1 in each 5-bit channel, which widens to 8.
  const Bytes a1r5g5b5 = ByteWriter().u16(0x7C00).u16(0x0421).u16(0x83E0);
  // In the first-entry case the map starts at index 2 and holds three entries. Index 2 is
  // therefore its first colour and 4 its last, while 1 falls before it and 5 after it.
  return {
      // Over black: no alpha is black, half of it half the colour.
      {"TrueColour32AlphaOverBlack",
       trueColour(2, 1, 32, 0x28, {1, 2, 3, 0, 4, 5, 6, 0x80}),
       {{K, 0x030302}}},
      {"TrueColour32WithoutAttributeBitsIsOpaque",
       trueColour(2, 1, 32, 0x20, {1, 2, 3, 0, 4, 5, 6, 0x80}),
       {{p1, p2}}},
      {"TrueColour16WidensByBitReplication",
       trueColour(3, 1, 16, 0x20, a1r5g5b5),
       {{0xFF0000, 0x080808, 0x00FF00}}},
      {"TrueColour16TopBitIsAlpha", trueColour(3, 1, 16, 0x21, a1r5g5b5), {{K, K, 0x00FF00}}},
      {"TrueColour15", trueColour(3, 1, 15, 0x20, a1r5g5b5), {{0xFF0000, 0x080808, 0x00FF00}}},
      {"Grey8", trueColour(3, 1, 8, 0x20, {0, 0x80, 0xFF}, 3), {{0x000000, 0x808080, 0xFFFFFF}}},
      {"Grey16AlphaOverBlack",
       trueColour(2, 1, 16, 0x28, {0x40, 0xFF, 0x90, 0x00}, 3),
       {{0x404040, K}}},
      // Entries are numbered from the first-entry index; anything outside is black.
      {"ColourMap24FromItsFirstEntry",
       mapped(4, 8, 2, 24, {0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0x99, 0x88, 0x77}, {2, 4, 1, 5}),
       {{0x112233, 0x778899, K, K}}},
      {"ColourMap15",
       mapped(2, 8, 0, 15, ByteWriter().u16(0x7C00).u16(0x001F), {1, 0}),
       {{0x0000FF, 0xFF0000}}},
      {"ColourMap16",
       mapped(2, 8, 0, 16, ByteWriter().u16(0x83E0).u16(0x0421), {0, 1}),
       {{0x00FF00, 0x080808}}},
      {"ColourMap32", mapped(1, 8, 0, 32, {0x33, 0x22, 0x11, 0x00}, {0}), {{0x112233}}},
  };
}

// The top bit of a packet byte marks a run and the low seven bits hold the count less one: 0x83
// repeats one pixel 4 times, 0x01 introduces 2 raw pixels. For colour-mapped pictures a packet
// repeats or lists indices, not colours.
std::vector<TgaCase> runLengthCases() {
  // A run of four covers the first row and starts the second; a raw packet ends it.
  const Bytes crossing = {0x83, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9};
  // Packets fill pixels in stored order and the origin is applied on top of that, so the
  // bottom-origin case holds the same two rows swapped. The packet 0x84 asks for 5 pixels in a
  // picture of 2: the surplus is dropped and the file still decodes.
  return {
      {"RunsAndRawPacketsCrossRowsTopOrigin", trueColour(3, 2, 24, 0x20, crossing, 10),
       {{p1, p1, p1}, {p1, p2, p3}}},
      {"RunsAndRawPacketsCrossRowsBottomOrigin", trueColour(3, 2, 24, 0x00, crossing, 10),
       {{p1, p2, p3}, {p1, p1, p1}}},
      {"RunsRightToLeft", trueColour(3, 1, 24, 0x30, {0x01, 1, 2, 3, 4, 5, 6, 0x80, 7, 8, 9}, 10),
       {{p3, p2, p1}}},
      {"PacketPastTheLastPixelIsCutOff", trueColour(2, 1, 24, 0, {0x84, 1, 2, 3}, 10), {{p1, p1}}},
      {"Rle16", trueColour(2, 1, 16, 0, ByteWriter().u8(0x81).u16(0x001F), 10),
       {{0x0000FF, 0x0000FF}}},
      {"Rle32", trueColour(2, 1, 32, 8, {0x81, 1, 2, 3, 0xFF}, 10), {{p1, p1}}},
      {"RleColourMapped",
       mapped(3, 8, 0, 24, {0x33, 0x22, 0x11, 0x66, 0x55, 0x44}, {0x81, 1, 0x00, 0}, 9),
       {{0x445566, 0x445566, 0x112233}}},
      {"RleGrey", trueColour(4, 1, 8, 0, {0x81, 10, 0x01, 20, 30}, 11),
       {{0x0A0A0A, 0x0A0A0A, 0x141414, 0x1E1E1E}}},
  };
}

class TgaDecode : public ::testing::TestWithParam<TgaCase> {};

// Shared by the three lists instantiated below; each prefix keeps its cases apart in the test
// names.
TEST_P(TgaDecode, GivesTheKnownPixels) {
  const DecodeResult r = decodeWith(decodeTga, GetParam().file);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(hasPixels(r.image, GetParam().expected));
}

std::string caseName(const ::testing::TestParamInfo<TgaCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Layout, TgaDecode, ::testing::ValuesIn(layoutCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Pixels, TgaDecode, ::testing::ValuesIn(pixelCases()), caseName);
INSTANTIATE_TEST_SUITE_P(RunLength, TgaDecode, ::testing::ValuesIn(runLengthCases()), caseName);

// Indices above 255 must survive whole: cut to 8 bits, 299 would become 43 and show 0x42002B.
TEST(TgaDecode, SixteenBitIndicesReachAColourMapOfMoreThan256) {
  ByteWriter map;
  // Each entry encodes its own index in blue and green, with a fixed red. Entry 299 is 0x12B, so
  // it reads 0x42012B. Index 300 is one past the end and shows black.
  for (int i = 0; i < 300; ++i) map.u8(i & 255).u8(i >> 8).u8(0x42);
  const DecodeResult r =
      decodeWith(decodeTga, mapped(3, 16, 0, 24, map, ByteWriter().u16(299).u16(0).u16(300)));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(hasPixels(r.image, {{0x42012B, 0x420000, K}}));
}

struct BadTga {
  const char* name;
  Bytes file;
  const char* reason;  // a piece of the error text
  friend void PrintTo(const BadTga& c, std::ostream* os) { *os << c.name; }
};

// As in the DDS list, the fragment tells which check has to fire.
std::vector<BadTga> badFiles() {
  // 64 zero bytes follow the header, enough for the small pictures here, so a refusal comes from
  // the field under test and not from missing data. The 40000-wide case is the exception and must
  // still be refused for its size.
  const auto header = [](TgaFields f) { return tgaFile(f, Bytes(64, 0)); };
  // The bare 18-byte header less one byte.
  Bytes tooShort = trueColour(1, 1, 24, 0, {});
  tooShort.pop_back();
  // Limits worked out: a map from 250 with 10 entries ends at 260, past the 256 that 8-bit indices
  // reach. Four 24-bit pixels need 12 bytes and get 11. Raw packet 0x02 promises 9 bytes and gets
  // 5. In the 2000 x 2000 case 100 bytes hold 25 run packets of 128 pixels, 3200 out of 4,000,000.
  return {
      {"TooShort", tooShort, "too short"},
      {"NoImage", header({.type = 0}), "image type"},
      {"TypeFour", header({.type = 4}), "image type"},
      {"HuffmanType", header({.type = 32}), "image type"},
      {"MapTypeTwo", header({.mapType = 2}), "colour map type"},
      {"ColourMappedWithoutAMap", header({.type = 1, .bits = 8}), "colour map"},
      {"ColourMappedEightBitEntries",
       header({.mapType = 1, .type = 1, .mapLength = 2, .mapBits = 8, .bits = 8}), "colour map"},
      {"ColourMappedWithoutEntries",
       header({.mapType = 1, .type = 1, .mapLength = 0, .mapBits = 24, .bits = 8}), "colour map"},
      {"ColourMapped24BitIndices",
       header({.mapType = 1, .type = 1, .mapLength = 2, .mapBits = 24, .bits = 24}), "index size"},
      {"MapPastWhatIndicesReach",
       header({.mapType = 1, .type = 1, .mapFirst = 250, .mapLength = 10, .mapBits = 24,
               .bits = 8}),
       "larger than its indices"},
      {"TrueColourEightBits", header({.bits = 8}), "pixel size"},
      {"TrueColourTwelveBits", header({.bits = 12}), "pixel size"},
      {"Grey24Bits", header({.type = 3, .bits = 24}), "grey pixel size"},
      {"AbsentMapClaimsEntries", header({.mapLength = 3}), "inconsistent"},
      {"UnusedMapOfOddEntries", header({.mapType = 1, .mapLength = 1, .mapBits = 12}),
       "inconsistent"},
      {"Interleaved", header({.descriptor = 0x40}), "interleaved"},
      {"NineAttributeBits", header({.descriptor = 0x09}), "attribute bits"},
      {"ZeroWidth", header({.width = 0}), "no pixels"},
      {"ZeroHeight", header({.height = 0}), "no pixels"},
      {"WiderThanAllowed", header({.width = 40000}), "larger than allowed"},
      {"IdCutShort", tgaFile({.idLength = 200}, {1, 2, 3}), "image ID"},
      {"MapCutShort",
       tgaFile({.mapType = 1, .type = 1, .mapLength = 2, .mapBits = 24, .bits = 8}, {1, 2, 3}),
       "colour map is cut short"},
      {"PixelsCutShort", trueColour(2, 2, 24, 0, Bytes(11, 0)), "cut short"},
      {"RunLengthCutShort", trueColour(3, 1, 24, 0, {0x02, 1, 2, 3, 4, 5}, 10), "cut short"},
      {"RunLengthCannotCoverThePicture", trueColour(2000, 2000, 24, 0, Bytes(100, 0xFF), 10),
       "cut short"},
  };
}

class TgaRefuses : public ::testing::TestWithParam<BadTga> {};

// Failure has to be complete: not ok, a message that names the cause, and an empty image.
TEST_P(TgaRefuses, WithAReason) {
  const DecodeResult r = decodeWith(decodeTga, GetParam().file);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.empty());
  EXPECT_NE(r.error.find(GetParam().reason), std::string::npos) << r.error;
  EXPECT_TRUE(r.image.pixels.empty());
}

INSTANTIATE_TEST_SUITE_P(Damaged, TgaRefuses, ::testing::ValuesIn(badFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marivelle::pictures::testing
