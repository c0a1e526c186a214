/*
 * Decodes DDS surfaces, either DXT1 to DXT5 blocks or plain packed pixels, into rows of blue,
 * green, red and alpha. The header is read and checked first, then planLayout turns its pixel
 * format into a Layout holding the body's exact size. Only when the file is seen to hold that many
 * bytes does the row sink begin, so the two body decoders walk a raw pointer without bounds checks
 * of their own. Rows go out top-down, each through nextRow and rowDone, and cancellation is polled
 * between them.
 */
#include "pictures/decoding/dds_decoder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "pictures/decoding/byte_reader.h"

namespace marivelle::pictures {
namespace {

// The magic number's 4 bytes plus the 124-byte header; the pixels start right after.
constexpr std::size_t kDataStart = 4 + 124;

// Bits of the pixel format's flags. planLayout tests them in a fixed order (four-character code,
// RGB, luminance, YUV, alpha only), so the first kind found decides when several are set;
// kAlphaPixels merely adds an alpha channel to a packed format.
constexpr std::uint32_t kAlphaPixels = 0x1;
constexpr std::uint32_t kAlphaOnly = 0x2;
constexpr std::uint32_t kFourCc = 0x4;
constexpr std::uint32_t kRgb = 0x40;
constexpr std::uint32_t kYuv = 0x200;
constexpr std::uint32_t kLuminance = 0x20000;

// The first character lands in the low byte, to match what loadLe32 reads from the file: "DXT1"
// becomes 0x31545844. The array size of 5 admits just four characters and their terminator.
constexpr std::uint32_t fourCc(const char (&s)[5]) {
  return static_cast<std::uint32_t>(s[0]) | static_cast<std::uint32_t>(s[1]) << 8 |
         static_cast<std::uint32_t>(s[2]) << 16 | static_cast<std::uint32_t>(s[3]) << 24;
}

using Colour = std::array<std::uint8_t, 4>;

bool fail(std::string* error, const char* reason) {
  if (error) *error = reason;
  return false;
}

struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t formatFlags = 0;
  std::uint32_t fourCc = 0;
  std::uint32_t bitCount = 0;
  std::uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
};

// Widens by repeating the top bits at the bottom, so full scale stays full scale: a 5-bit 31 gives
// 248 | 7 = 255, and 16 gives 128 | 4 = 132.
Colour from565(std::uint16_t v) {
  const int r = v >> 11, g = (v >> 5) & 63, b = v & 31;
  return {static_cast<std::uint8_t>((b << 3) | (b >> 2)),
          static_cast<std::uint8_t>((g << 2) | (g >> 4)),
          static_cast<std::uint8_t>((r << 3) | (r >> 2)), 0xFF};
}

// Weighted mean of the colour channels, rounded to nearest by adding half the sum: 255 and 0 at
// weights 2 and 1 give (510 + 1) / 3 = 170. Alpha stays 0xFF, since block alpha is written
// separately.
Colour mix(const Colour& a, const Colour& b, int weightA, int weightB) {
  const int sum = weightA + weightB;
  Colour c{0, 0, 0, 0xFF};
  for (int i = 0; i < 3; ++i)
    c[i] = static_cast<std::uint8_t>((weightA * a[i] + weightB * b[i] + sum / 2) / sum);
  return c;
}

// One 8-byte colour block into 16 colours in row order.
void decodeColourBlock(const std::uint8_t* p, bool alwaysFourColours,
                       std::array<Colour, 16>* texels) {
  const std::uint16_t c0 = loadLe16(p), c1 = loadLe16(p + 2);
  std::array<Colour, 4> palette{from565(c0), from565(c1), {}, {0, 0, 0, 0xFF}};
  // In DXT1 the order of the two raw 565 words picks the mode: a larger first word means four
  // colours, otherwise there is one halfway colour and index 3 stays black. The other formats use
  // four colours whatever the order.
  if (alwaysFourColours || c0 > c1) {
    palette[2] = mix(palette[0], palette[1], 2, 1);
    palette[3] = mix(palette[0], palette[1], 1, 2);
  } else {
    palette[2] = mix(palette[0], palette[1], 1, 1);
  }
  // Two bits per texel, lowest bits first: texel 5 takes bits 10 and 11.
  const std::uint32_t indices = loadLe32(p + 4);
  for (int i = 0; i < 16; ++i) (*texels)[i] = palette[(indices >> (2 * i)) & 3];
}

// DXT3: sixteen 4-bit alphas, in row order.
void decodeExplicitAlpha(const std::uint8_t* p, std::array<Colour, 16>* texels) {
  for (int i = 0; i < 16; ++i) {
    // The low nibble of a byte is the earlier texel. Repeating the nibble spreads 0 to 15 over 0
    // to 255, so 0xA becomes 0xAA.
    const int v = (p[i / 2] >> (4 * (i & 1))) & 0x0F;
    (*texels)[i][3] = static_cast<std::uint8_t>(v << 4 | v);
  }
}

// DXT5: two alphas and sixteen 3-bit indices into the eight they span (with 0 and 255 as
// the last two of six when the first is not the larger), each between rounded to nearest.
void decodeInterpolatedAlpha(const std::uint8_t* p, std::array<Colour, 16>* texels) {
  const int a0 = p[0], a1 = p[1];
  std::array<std::uint8_t, 8> alphas{static_cast<std::uint8_t>(a0), static_cast<std::uint8_t>(a1)};
  if (a0 > a1) {
    // With a0 = 255 and a1 = 0, the first step is (6 * 255 + 3) / 7 = 219, stored at index 2
    // because 0 and 1 hold the end points.
    for (int i = 1; i < 7; ++i)
      alphas[i + 1] = static_cast<std::uint8_t>(((7 - i) * a0 + i * a1 + 3) / 7);
  } else {
    for (int i = 1; i < 5; ++i)
      alphas[i + 1] = static_cast<std::uint8_t>(((5 - i) * a0 + i * a1 + 2) / 5);
    alphas[6] = 0;
    alphas[7] = 255;
  }
  // The 3-bit indices cross byte borders (texel 5 uses bits 15 to 17), so the six bytes are joined
  // into one 48-bit number before any is taken out.
  std::uint64_t indices = 0;
  for (int i = 0; i < 6; ++i) indices |= std::uint64_t{p[2 + i]} << (8 * i);
  for (int i = 0; i < 16; ++i) (*texels)[i][3] = alphas[(indices >> (3 * i)) & 7];
}

// What the pixel format says about the body, settled before anything is allocated.
struct Layout {
  bool blocks = false;
  bool dxt1 = false;
  // The block alpha: DXT3's explicit alphas or DXT5's interpolated ones. DXT2 and DXT4 hold
  // colours already multiplied by theirs, which over black show as they are.
  enum class BlockAlpha { None, Explicit, Interpolated } blockAlpha = BlockAlpha::None;
  std::size_t pixelBytes = 0;  // uncompressed only
  PackedChannel blue, green, red, alpha;
  // Size of the top surface alone, kept in 64 bits; bytes after it in the file are ignored.
  std::uint64_t bodyBytes = 0;
  bool hasAlpha() const { return blockAlpha != BlockAlpha::None || alpha.bits > 0; }
};

bool planLayout(const Header& h, Layout* l, std::string* error) {
  if (h.formatFlags & kFourCc) {
    if (h.fourCc == fourCc("DX10"))
      return fail(error, "DDS surfaces with a DX10 header are not supported");
    if (h.fourCc != fourCc("DXT1") && h.fourCc != fourCc("DXT2") && h.fourCc != fourCc("DXT3") &&
        h.fourCc != fourCc("DXT4") && h.fourCc != fourCc("DXT5"))
      return fail(error, "unsupported DDS compression");
    l->blocks = true;
    l->dxt1 = h.fourCc == fourCc("DXT1");
    if (h.fourCc == fourCc("DXT3")) l->blockAlpha = Layout::BlockAlpha::Explicit;
    if (h.fourCc == fourCc("DXT5")) l->blockAlpha = Layout::BlockAlpha::Interpolated;
    // A partly covered block is stored whole, so sizes round up: 5 x 5 pixels in DXT1 take 2 x 2
    // blocks, 32 bytes. The 64-bit 3 keeps the addition from wrapping.
    const std::uint64_t blocksWide = (h.width + 3ull) / 4, blocksHigh = (h.height + 3ull) / 4;
    l->bodyBytes = blocksWide * blocksHigh * (l->dxt1 ? 8 : 16);
    return true;
  }
  std::uint32_t red = h.redMask, green = h.greenMask, blue = h.blueMask;
  if (h.formatFlags & kRgb) {
    if (h.bitCount != 8 && h.bitCount != 16 && h.bitCount != 24 && h.bitCount != 32)
      return fail(error, "unsupported DDS pixel size");
    // Without masks, 24 and 32 bits are taken as blue, green, red from the lowest byte up;
    // narrower pixels have no such fallback.
    if ((red | green | blue) == 0) {
      if (h.bitCount < 24) return fail(error, "DDS pixel format has no colour masks");
      red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF;
    }
  } else if (h.formatFlags & kLuminance) {
    if (h.bitCount != 8 && h.bitCount != 16) return fail(error, "unsupported DDS luminance size");
    green = blue = red = red != 0 ? red : 0xFF;  // A8L8 keeps its alpha in the high byte
  } else if (h.formatFlags & kYuv) {
    return fail(error, "YUV DDS surfaces are not supported");
  } else if (h.formatFlags & kAlphaOnly) {
    return fail(error, "DDS surface holds only alpha");
  } else {
    return fail(error, "unknown DDS pixel format");
  }
  l->blue = PackedChannel::fromMask(blue);
  l->green = PackedChannel::fromMask(green);
  l->red = PackedChannel::fromMask(red);
  // The alpha mask counts only when the flag declares it. Otherwise, or when the mask is zero,
  // alpha keeps no bits and the pixels come out opaque.
  if (h.formatFlags & kAlphaPixels) l->alpha = PackedChannel::fromMask(h.alphaMask);
  l->pixelBytes = h.bitCount / 8;
  l->bodyBytes = std::uint64_t{h.width} * h.height * l->pixelBytes;
  return true;
}

// A row of blocks at a time into four rows of our own, then on row by row.
bool decodeBlocks(const std::uint8_t* p, const Header& h, const Layout& l,
                  const DecodeLimits& limits, RowSink& rows, std::string* error) {
  const std::size_t blocksWide = (h.width + 3) / 4, blocksHigh = (h.height + 3) / 4;
  const std::size_t rowBytes = static_cast<std::size_t>(h.width) * 4;
  // Blocks yield four rows together while the sink takes one at a time, hence this buffer, reused
  // for each row of blocks.
  std::vector<std::uint8_t> band;
  try {
    band.resize(4 * rowBytes);
  } catch (const std::bad_alloc&) {
    return fail(error, "out of memory for the DDS surface");
  }
  std::array<Colour, 16> texels;
  for (std::size_t by = 0; by < blocksHigh; ++by) {
    // The colour block must be decoded first: it sets every texel's alpha to 0xFF, which the alpha
    // decoders then overwrite.
    for (std::size_t bx = 0; bx < blocksWide; ++bx, p += l.dxt1 ? 8 : 16) {
      // DXT3 and DXT5 keep their alpha in the first half of the block.
      decodeColourBlock(l.dxt1 ? p : p + 8, !l.dxt1, &texels);
      if (l.blockAlpha == Layout::BlockAlpha::Explicit) decodeExplicitAlpha(p, &texels);
      if (l.blockAlpha == Layout::BlockAlpha::Interpolated) decodeInterpolatedAlpha(p, &texels);
      for (std::size_t ty = 0; ty < 4; ++ty) {
        std::uint8_t* row = band.data() + ty * rowBytes;
        // Texels beyond the right edge are dropped: at width 5 the second block gives one column.
        // The loop that hands on rows cuts the bottom edge likewise.
        for (std::size_t tx = 0; tx < 4 && bx * 4 + tx < h.width; ++tx)
          std::copy_n(texels[ty * 4 + tx].begin(), 4, row + (bx * 4 + tx) * 4);
      }
    }
    for (std::size_t ty = 0; ty < 4 && by * 4 + ty < h.height; ++ty) {
      std::memcpy(rows.nextRow(), band.data() + ty * rowBytes, rowBytes);
      rows.rowDone();
    }
    if (limits.cancelled()) return fail(error, kDecodeCancelled);
  }
  return true;
}

bool decodePacked(const std::uint8_t* src, const Header& h, const Layout& l,
                  const DecodeLimits& limits, RowSink& rows, std::string* error) {
  // Rows are read back to back with no padding, as bodyBytes was computed. Building the word byte
  // by byte serves pixels of 1 to 4 bytes and reads nothing past the last one.
  for (std::uint32_t y = 0; y < h.height; ++y) {
    std::uint8_t* dst = rows.nextRow();
    for (std::uint32_t x = 0; x < h.width; ++x, src += l.pixelBytes, dst += 4) {
      std::uint32_t word = 0;
      for (std::size_t i = 0; i < l.pixelBytes; ++i)
        word |= static_cast<std::uint32_t>(src[i]) << (8 * i);
      dst[0] = l.blue.expand(word);
      dst[1] = l.green.expand(word);
      dst[2] = l.red.expand(word);
      dst[3] = l.alpha.bits > 0 ? l.alpha.expand(word) : std::uint8_t{0xFF};
    }
    rows.rowDone();
    if (limits.cancelled()) return fail(error, kDecodeCancelled);
  }
  return true;
}

}  // namespace

bool decodeDdsRows(std::span<const std::uint8_t> data, const DecodeLimits& limits, RowSink& rows,
                   std::string* error) {
  if (data.size() < 4 || loadLe32(data.data()) != fourCc("DDS "))
    return fail(error, "not a DDS surface");
  ByteReader r(data, 4);
  const std::uint32_t headerSize = r.u32();
  r.u32();  // flags: writers disagree on them, the pixel format says what is there
  Header h;
  // Height comes before width in the file.
  h.height = r.u32();
  h.width = r.u32();
  r.skip(4 + 4 + 4 + 11 * 4);  // pitch, depth, mip count, reserved
  r.u32();                     // pixel format size, also unreliable
  h.formatFlags = r.u32();
  h.fourCc = r.u32();
  h.bitCount = r.u32();
  h.redMask = r.u32();
  h.greenMask = r.u32();
  h.blueMask = r.u32();
  h.alphaMask = r.u32();
  // The fields read end before the header does, so ok() alone would accept a file lacking the
  // header's tail; the size test also keeps the subtraction below from wrapping.
  if (!r.ok() || data.size() < kDataStart) return fail(error, "DDS header is cut short");
  if (headerSize != 124) return fail(error, "DDS header has the wrong size");
  if (h.width == 0 || h.height == 0) return fail(error, "DDS surface has no pixels");
  if (!limits.allows(h.width, h.height)) return fail(error, "DDS surface is larger than allowed");

  Layout layout;
  if (!planLayout(h, &layout, error)) return false;
  // Must come before either body decoder runs, as neither checks its pointer against the end of
  // the data.
  if (data.size() - kDataStart < layout.bodyBytes) return fail(error, "DDS pixel data is cut short");

  if (!rows.begin(static_cast<int>(h.width), static_cast<int>(h.height), RowOrder::TopDown,
                  layout.hasAlpha() ? PixelAlpha::Straight : PixelAlpha::Opaque))
    return fail(error, rows.refusal());
  if (layout.blocks) return decodeBlocks(data.data() + kDataStart, h, layout, limits, rows, error);
  return decodePacked(data.data() + kDataStart, h, layout, limits, rows, error);
}

// Runs decodeDdsRows through decodeWholeImage to collect the rows into one image; a null out is
// refused before any decoding.
bool decodeDds(std::span<const std::uint8_t> data, const DecodeLimits& limits,
               DecodedImage* out, std::string* error) {
  if (!out) return fail(error, "no image to decode into");
  return decodeWholeImage(out, error,
                          [&](RowSink& rows) { return decodeDdsRows(data, limits, rows, error); });
}

}  // namespace marivelle::pictures
