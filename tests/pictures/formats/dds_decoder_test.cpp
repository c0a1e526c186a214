// DirectDraw surfaces built byte by byte: the DXT block modes and their rounding, partial
// blocks, every uncompressed layout, and the headers that must be refused.

#include "pictures/decoding/dds_decoder.h"

#include <gtest/gtest.h>

#include "tests/pictures/formats/picture_bytes.h"

namespace marivelle::pictures::testing {
namespace {

// Black, both as a stored colour and as what a texel with zero alpha shows once it is composited.
constexpr std::uint32_t K = 0x000000;
// These bits share one flags word and combine by OR: kAlphaPixels joins kRgb or kLuminance when
// the texels also carry alpha.
constexpr std::uint32_t kAlphaPixels = 0x1, kAlphaOnly = 0x2, kFourCcFlag = 0x4, kRgb = 0x40,
                        kYuv = 0x200, kLuminance = 0x20000;

// Puts the first character in the lowest byte, so a little-endian u32 lays the text out in reading
// order: "DDS " becomes 0x20534444, stored as 44 44 53 20. The array reference of five chars
// accepts a literal of exactly four characters plus its terminator; a longer or shorter one does
// not compile.
constexpr std::uint32_t fourCc(const char (&s)[5]) {
  return static_cast<std::uint32_t>(s[0]) | static_cast<std::uint32_t>(s[1]) << 8 |
         static_cast<std::uint32_t>(s[2]) << 16 | static_cast<std::uint32_t>(s[3]) << 24;
}

// The defaults describe a valid 4 x 4 DXT1 file, so a case names just the fields it changes. The
// designated initialisers used below must follow declaration order, so moving a member here breaks
// the calls that set it.
struct DdsFields {
  std::uint32_t magic = fourCc("DDS ");
  std::uint32_t size = 124;
  std::uint32_t width = 4;
  std::uint32_t height = 4;
  std::uint32_t mipCount = 1;
  std::uint32_t formatFlags = kFourCcFlag;
  std::uint32_t code = fourCc("DXT1");
  std::uint32_t bits = 0;
  std::uint32_t red = 0, green = 0, blue = 0, alpha = 0;
};

// Writes 128 bytes before the body: 4 of magic and 124 of header. The size field is written as
// given and does not change how many bytes follow, so a wrong size can be tested on an otherwise
// whole header. The body is not checked against the width and height, which lets the refusal cases
// pass one that is too short.
Bytes ddsFile(const DdsFields& f, const Bytes& body) {
  ByteWriter w;
  // Height comes before width in the file, the reverse of the struct. The pitch after them stays
  // 0, so the expected pixels rely on a row size worked out from width and format.
  w.u32(f.magic).u32(f.size).u32(0x1007).u32(f.height).u32(f.width).u32(0).u32(0).u32(f.mipCount);
  w.zeros(44);
  // The pixel format is a 32-byte structure that opens with its own size; the four masks go in
  // red, green, blue, alpha order.
  w.u32(32).u32(f.formatFlags).u32(f.code).u32(f.bits).u32(f.red).u32(f.green).u32(f.blue).u32(f.alpha);
  w.u32(0x1000).zeros(16);
  return w.raw(body);
}

// Keeps the default kFourCcFlag, so the code alone selects the block format.
Bytes blocks(const char (&code)[5], std::uint32_t width, std::uint32_t height, const Bytes& body) {
  return ddsFile({.width = width, .height = height, .code = fourCc(code)}, body);
}

// The uncompressed counterpart of blocks(): the code is 0 and the flags, bit count and masks
// describe the texel. A mask of 0 means the channel is not described.
Bytes packed(std::uint32_t flags, std::uint32_t bits, std::uint32_t red, std::uint32_t green,
             std::uint32_t blue, std::uint32_t alpha, std::uint32_t width, std::uint32_t height,
             const Bytes& body) {
  return ddsFile({.width = width, .height = height, .formatFlags = flags, .code = 0, .bits = bits,
                  .red = red, .green = green, .blue = blue, .alpha = alpha},
                 body);
}

// A colour block: endpoints as 565 and the 2-bit indices of the 16 texels in row order.
Bytes colourBlock(std::uint16_t c0, std::uint16_t c1, std::initializer_list<int> indices) {
  // The first texel takes the lowest two bits: {0, 1, 2, 3} packs to 0 + 4 + 32 + 192 = 0xE4.
  // Texels without a listed index stay 0 and so show c0. At most 16 indices fit, since a 17th
  // would shift by 32.
  std::uint32_t packed = 0;
  int i = 0;
  for (int index : indices) packed |= static_cast<std::uint32_t>(index) << (2 * i++);
  return ByteWriter().u16(c0).u16(c1).u32(packed);
}

// Concatenates in the order given, which matters for DXT2 to DXT5: the 8 alpha bytes come before
// the 8 colour bytes of a block.
Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A 4 x 4 pattern whose first row is `top` and whose other rows are `rest`.
Pattern firstRow(std::vector<std::uint32_t> top, std::uint32_t rest) {
  // Pairs with a colourBlock() of four indices: its other twelve are 0, so `rest` is the colour of
  // c0 in those cases.
  return {top, {rest, rest, rest, rest}, {rest, rest, rest, rest}, {rest, rest, rest, rest}};
}

// GoogleTest finds PrintTo by argument-dependent lookup and prints the case name in place of a
// dump of the file bytes.
struct DdsCase {
  const char* name;
  Bytes file;
  Pattern expected;
  friend void PrintTo(const DdsCase& c, std::ostream* os) { *os << c.name; }
};

// Alphas that differ from texel to texel. If DXT2 or DXT4 applied them, the expected colours would
// come out darkened.
const Bytes kAlphaJunk = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
// Every texel opaque, in DXT3's explicit alphas and in DXT5's interpolated ones.
const Bytes kOpaque = Bytes(8, 0xFF);

// Covers how index 2 and 3 are read in each mode, then alpha, then sizes that do not fill their
// blocks. The 5 x 3 picture needs two blocks: the second supplies only its first column, with
// indices 1, 0, 0, hence white, blue, blue at the right edge. The 1 x 1 DXT5 file needs its first
// 16 bytes; the 32 bytes of 0xAB stand for two more levels and must not show.
std::vector<DdsCase> blockCases() {
  // The endpoints red and blue, c0 above c1, and the other way round.
  const Bytes redBlue = colourBlock(0xF800, 0x001F, {0, 1, 2, 3});
  // Here c0 is below c1, which puts DXT1 in three-colour mode: index 2 is the midpoint, 127.5
  // rounded up to 0x80 per channel, and index 3 is black. DXT3 and DXT5 ignore the order, so the
  // same block gives thirds there: 0x5500AA and 0xAA0055.
  const Bytes blueRed = colourBlock(0x001F, 0xF800, {0, 1, 2, 3});
  // An all-white block, so over black each pixel shows its alpha directly. In the DXT5 case the
  // index bytes 0x88, 0x06 form 0x0688, which read three bits at a time from the low end gives 0,
  // 1, 2, 3.
  const Bytes white = colourBlock(0xFFFF, 0xFFFF, {0});
  return {
      {"Dxt1FourColours", blocks("DXT1", 4, 4, redBlue),
       firstRow({0xFF0000, 0x0000FF, 0xAA0055, 0x5500AA}, 0xFF0000)},
      // 5-bit 1 widens to 8 and 6-bit 1 to 4: a third of 8 rounds to 3, two thirds of 8 to 5.
      {"Dxt1RoundsThirdsToNearest", blocks("DXT1", 4, 4, colourBlock(0x0820, 0x0000, {0, 1, 2, 3})),
       firstRow({0x080400, K, 0x050300, 0x030100}, 0x080400)},
      {"Dxt1ThreeColoursAndBlack", blocks("DXT1", 4, 4, blueRed),
       firstRow({0x0000FF, 0xFF0000, 0x800080, K}, 0x0000FF)},
      {"Dxt1EqualEndpointsUseThreeColours",
       blocks("DXT1", 4, 4, colourBlock(0xFFFF, 0xFFFF, {3, 2, 1, 0})),
       firstRow({K, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, 0xFFFFFF)},
      {"Dxt3AlwaysUsesFourColours", blocks("DXT3", 4, 4, join({kOpaque, blueRed})),
       firstRow({0x0000FF, 0xFF0000, 0x5500AA, 0xAA0055}, 0x0000FF)},
      {"Dxt5AlwaysUsesFourColours", blocks("DXT5", 4, 4, join({kOpaque, blueRed})),
       firstRow({0x0000FF, 0xFF0000, 0x5500AA, 0xAA0055}, 0x0000FF)},
      // Alpha over black: DXT3's 4-bit alphas widened (0, 15, 8, 4 -> 0, 255, 136, 68),
      // DXT5's between 255 and 0 in sevenths (255, 0, 219, 182).
      {"Dxt3AlphaOverBlack",
       blocks("DXT3", 4, 4, join({{0xF0, 0x48, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, white})),
       firstRow({K, 0xFFFFFF, 0x888888, 0x444444}, 0xFFFFFF)},
      {"Dxt5AlphaOverBlack",
       blocks("DXT5", 4, 4, join({{0xFF, 0x00, 0x88, 0x06, 0, 0, 0, 0}, white})),
       firstRow({0xFFFFFF, K, 0xDBDBDB, 0xB6B6B6}, 0xFFFFFF)},
      // Their premultiplied twins show their colours as they are.
      {"Dxt2ReadsLikeDxt3", blocks("DXT2", 4, 4, join({kAlphaJunk, redBlue})),
       firstRow({0xFF0000, 0x0000FF, 0xAA0055, 0x5500AA}, 0xFF0000)},
      {"Dxt4ReadsLikeDxt5", blocks("DXT4", 4, 4, join({kAlphaJunk, redBlue})),
       firstRow({0xFF0000, 0x0000FF, 0xAA0055, 0x5500AA}, 0xFF0000)},
      // Two blocks across, one down; the picture keeps the top-left 5 x 3 of them.
      {"Dxt1SizeNotAMultipleOfFour",
       blocks(
           "DXT1", 5, 3,
           join({colourBlock(0xF800, 0x0000, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1}),
                 colourBlock(0x001F, 0xFFFF, {1, 0, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1})})),
       {{0xFF0000, 0xFF0000, 0xFF0000, K, 0xFFFFFF},
        {0xFF0000, 0xFF0000, 0xFF0000, K, 0x0000FF},
        {0xFF0000, 0xFF0000, 0xFF0000, K, 0x0000FF}}},
      {"Dxt5SmallerMipLevelsAreIgnored",
       ddsFile({.width = 1, .height = 1, .mipCount = 3, .code = fourCc("DXT5")},
               join({kOpaque, colourBlock(0x07E0, 0, {0}), Bytes(32, 0xAB)})),
       {{0x00FF00}}},
  };
}

// Texels are little-endian, so the bytes 1, 2, 3 under the usual masks read 0x030201. Narrow
// channels widen by repeating their bits: 5-bit 1 gives 8, 6-bit 1 gives 4, 2-bit 1 gives 0x55.
// Rows have no padding: in the 1 x 2 case the second row starts at byte 3, not 4. In X1R5G5B5 the
// word 0x8421 has its top bit set, which must not affect the result.
std::vector<DdsCase> packedCases() {
  return {
      {"R8G8B8RowsArePacked",
       packed(kRgb, 24, 0xFF0000, 0xFF00, 0xFF, 0, 1, 2, {1, 2, 3, 4, 5, 6}),
       {{0x030201}, {0x060504}}},
      {"R8G8B8WithoutMasks", packed(kRgb, 24, 0, 0, 0, 0, 1, 1, {1, 2, 3}), {{0x030201}}},
      {"X8R8G8B8",
       packed(kRgb, 32, 0xFF0000, 0xFF00, 0xFF, 0, 2, 1, {1, 2, 3, 0, 4, 5, 6, 0x99}),
       {{0x030201, 0x060504}}},
      {"A8B8G8R8",
       packed(kRgb | kAlphaPixels, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 2, 1,
              {0x11, 0x22, 0x33, 0xFF, 0x11, 0x22, 0x33, 0x44}),
       {{0x112233, 0x05090E}}},  // the second over black at alpha 0x44
      {"R5G6B5",
       packed(kRgb, 16, 0xF800, 0x07E0, 0x001F, 0, 2, 1, ByteWriter().u16(0xF800).u16(0x0020)),
       {{0xFF0000, 0x000400}}},
      {"X1R5G5B5",
       packed(kRgb, 16, 0x7C00, 0x03E0, 0x001F, 0, 2, 1, ByteWriter().u16(0x7C00).u16(0x8421)),
       {{0xFF0000, 0x080808}}},
      {"A1R5G5B5",
       packed(kRgb | kAlphaPixels, 16, 0x7C00, 0x03E0, 0x001F, 0x8000, 1, 1,
              ByteWriter().u16(0x83E0)),
       {{0x00FF00}}},
      {"A4R4G4B4",
       packed(kRgb | kAlphaPixels, 16, 0x0F00, 0x00F0, 0x000F, 0xF000, 2, 1,
              ByteWriter().u16(0x0F00).u16(0xF087)),
       {{K, 0x008877}}},  // the first has no alpha at all
      {"R3G3B2", packed(kRgb, 8, 0xE0, 0x1C, 0x03, 0, 2, 1, {0xE0, 0x01}), {{0xFF0000, 0x000055}}},
      {"L8",
       packed(kLuminance, 8, 0xFF, 0, 0, 0, 3, 1, {0, 0x80, 0xFF}),
       {{0x000000, 0x808080, 0xFFFFFF}}},
      {"A8L8AlphaOverBlack",
       packed(kLuminance | kAlphaPixels, 16, 0xFF, 0, 0, 0xFF00, 2, 1, {0x4D, 0x00, 0xC8, 0xFF}),
       {{K, 0xC8C8C8}}},
      {"L16KeepsTheTopByte",
       packed(kLuminance, 16, 0xFFFF, 0, 0, 0, 1, 1, ByteWriter().u16(0x1234)),
       {{0x121212}}},
  };
}

class DdsDecode : public ::testing::TestWithParam<DdsCase> {};

// A failed decode stops at the ASSERT with the decoder's own message, before its pixels are
// compared.
TEST_P(DdsDecode, GivesTheKnownPixels) {
  const DecodeResult r = decodeWith(decodeDds, GetParam().file);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(hasPixels(r.image, GetParam().expected));
}

// GoogleTest needs these names to be unique within a list and made of letters, digits or
// underscores, so a new case must follow that too.
std::string caseName(const ::testing::TestParamInfo<DdsCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Blocks, DdsDecode, ::testing::ValuesIn(blockCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Packed, DdsDecode, ::testing::ValuesIn(packedCases()), caseName);

struct BadDds {
  const char* name;
  Bytes file;
  const char* reason;  // a piece of the error text
  friend void PrintTo(const BadDds& c, std::ostream* os) { *os << c.name; }
};

// The expected fragment pins down which check refuses the file. WiderThanAllowed also has far too
// few blocks for 40000 x 4, so the size limit has to be tested before the length of the data.
std::vector<BadDds> badFiles() {
  const Bytes block = colourBlock(0xF800, 0x001F, {});
  // With no body this is exactly the 128 header bytes; dropping one leaves 127.
  Bytes headerOnly = blocks("DXT1", 4, 4, {});
  headerOnly.pop_back();
  // A 5 x 5 picture needs 2 x 2 blocks, 32 bytes in DXT1, so 31 remain and only the last block is
  // incomplete.
  Bytes cutBlocks = blocks("DXT1", 5, 5, join({block, block, block, block}));
  cutBlocks.pop_back();
  return {
      {"Empty", {}, "not a DDS"},
      {"WrongMagic", ddsFile({.magic = fourCc("DDS!")}, block), "not a DDS"},
      {"HeaderCutShort", headerOnly, "header is cut short"},
      {"WrongHeaderSize", ddsFile({.size = 100}, block), "wrong size"},
      {"ZeroWidth", ddsFile({.width = 0}, block), "no pixels"},
      {"ZeroHeight", ddsFile({.height = 0}, block), "no pixels"},
      {"WiderThanAllowed", ddsFile({.width = 40000}, block), "larger than allowed"},
      {"Dx10Header", ddsFile({.code = fourCc("DX10")}, Bytes(40)), "DX10"},
      {"UnknownCompression", ddsFile({.code = fourCc("ATI2")}, Bytes(16)), "compression"},
      {"Yuv", packed(kYuv, 16, 0, 0, 0, 0, 1, 1, {0, 0}), "YUV"},
      {"AlphaOnly", packed(kAlphaOnly, 8, 0, 0, 0, 0xFF, 1, 1, {0}), "only alpha"},
      {"NoFormatFlags", packed(0, 32, 0xFF0000, 0xFF00, 0xFF, 0, 1, 1, Bytes(4)), "pixel format"},
      {"TwelveBitRgb", packed(kRgb, 12, 0xF00, 0xF0, 0xF, 0, 1, 1, Bytes(2)), "pixel size"},
      {"SixteenBitRgbWithoutMasks", packed(kRgb, 16, 0, 0, 0, 0, 1, 1, Bytes(2)), "masks"},
      {"TwentyFourBitLuminance", packed(kLuminance, 24, 0xFF, 0, 0, 0, 1, 1, Bytes(3)),
       "luminance"},
      {"BlocksCutShort", cutBlocks, "cut short"},
      {"PixelsCutShort", packed(kRgb, 24, 0xFF0000, 0xFF00, 0xFF, 0, 2, 1, Bytes(5)), "cut short"},
  };
}

class DdsRefuses : public ::testing::TestWithParam<BadDds> {};

// Matches a piece of the message, so its wording may change around that piece. A refused file must
// also leave no pixels behind in the result.
TEST_P(DdsRefuses, WithAReason) {
  const DecodeResult r = decodeWith(decodeDds, GetParam().file);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find(GetParam().reason), std::string::npos) << r.error;
  EXPECT_TRUE(r.image.pixels.empty());
}

INSTANTIATE_TEST_SUITE_P(Damaged, DdsRefuses, ::testing::ValuesIn(badFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marivelle::pictures::testing
