#include "pictures/decoding/bmp_decoder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "pictures/decoding/byte_reader.h"

namespace marivelle::pictures {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kOs2HeaderSize = 64;

enum Compression : std::uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitFields = 3,
  kJpeg = 4,  // in an OS/2 header: Huffman 1D
  kPng = 5,   // in an OS/2 header: RLE24
  kAlphaBitFields = 6,
};

bool isKnownHeaderSize(std::uint32_t size) {
  switch (size) {
    case 12: case 40: case 52: case 56: case 64: case 108: case 124:
      return true;
    default:
      return false;
  }
}

// Returns false so a caller can store the reason and leave in one statement; a null error just
// drops the reason.
bool fail(std::string* error, const char* reason) {
  if (error) *error = reason;
  return false;
}

struct Header {
  std::uint32_t size = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;  // always positive; topDown says which way the rows run
  bool topDown = false;
  int bitsPerPixel = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t coloursUsed = 0;
  std::array<PackedChannel, 3> channels;  // blue, green, red
  PackedChannel alpha;                    // no bits: the bitmap has no alpha mask
  std::size_t end = 0;                    // offset just after the header and any masks
};

using Colour = std::array<std::uint8_t, 4>;
using Palette = std::array<Colour, 256>;
constexpr Colour kBlack{0, 0, 0, 0xFF};

bool readHeader(std::span<const std::uint8_t> data, std::size_t start, Header* h,
                std::string* error) {
  ByteReader r(data, start);
  h->size = r.u32();
  if (!isKnownHeaderSize(h->size)) return fail(error, "unknown bitmap header size");
  if (h->size > r.remaining() + 4) return fail(error, "bitmap header is cut short");

  if (h->size == kCoreHeaderSize) {
    h->width = r.u16();
    h->height = r.u16();
    r.u16();  // planes
    h->bitsPerPixel = r.u16();
  } else {
    h->width = r.i32();
    const std::int32_t height = r.i32();
    r.u16();  // planes
    h->bitsPerPixel = r.u16();
    h->compression = r.u32();
    r.skip(12);  // image size (unreliable) and resolution
    h->coloursUsed = r.u32();
    h->topDown = height < 0;
    h->height = h->topDown ? -std::int64_t{height} : height;
  }
  if (!r.ok()) return fail(error, "bitmap header is cut short");
  if (h->width <= 0 || h->height <= 0) return fail(error, "bitmap has no pixels");

  switch (h->bitsPerPixel) {
    case 1: case 4: case 8: case 16: case 24: case 32:
      break;
    default:
      return fail(error, "unsupported bits per pixel in bitmap");
  }

  const bool bitFields = h->compression == kBitFields || h->compression == kAlphaBitFields;
  if (h->size == kOs2HeaderSize && h->compression > kRle4)
    return fail(error, "OS/2 Huffman and RLE24 bitmaps are not supported");
  if (h->compression == kJpeg || h->compression == kPng)
    return fail(error, "JPEG and PNG data inside a bitmap is not supported");
  if (h->compression > kAlphaBitFields) return fail(error, "unknown bitmap compression");
  if (h->compression == kRle8 && h->bitsPerPixel != 8)
    return fail(error, "RLE8 needs 8 bits per pixel");
  if (h->compression == kRle4 && h->bitsPerPixel != 4)
    return fail(error, "RLE4 needs 4 bits per pixel");
  if ((h->compression == kRle8 || h->compression == kRle4) && h->topDown)
    return fail(error, "an RLE bitmap cannot be top-down");
  if (bitFields && h->bitsPerPixel != 16 && h->bitsPerPixel != 32)
    return fail(error, "bit fields need 16 or 32 bits per pixel");

  h->end = start + h->size;
  if (bitFields) {
    // The masks follow the header at the same offset as they sit inside the longer ones.
    if (h->size == kInfoHeaderSize) h->end += h->compression == kAlphaBitFields ? 16 : 12;
    ByteReader masks(data, start + kInfoHeaderSize);
    const std::uint32_t red = masks.u32(), green = masks.u32(), blue = masks.u32();
    if (!masks.ok()) return fail(error, "bitmap colour masks are cut short");
    h->channels = {PackedChannel::fromMask(blue), PackedChannel::fromMask(green),
                   PackedChannel::fromMask(red)};
    // The alpha mask follows the colour masks: inside the headers from the 56-byte one on,
    // and after an info header only when its compression says the masks include it.
    if (h->size >= 56 || (h->size == kInfoHeaderSize && h->compression == kAlphaBitFields)) {
      const std::uint32_t alpha = masks.u32();
      if (masks.ok()) h->alpha = PackedChannel::fromMask(alpha);
    }
  } else if (h->bitsPerPixel == 16) {
    h->channels = {PackedChannel::fromMask(0x001F), PackedChannel::fromMask(0x03E0),
                   PackedChannel::fromMask(0x7C00)};
  } else {
    h->channels = {PackedChannel::fromMask(0x0000FF), PackedChannel::fromMask(0x00FF00),
                   PackedChannel::fromMask(0xFF0000)};
  }
  if (h->end > data.size()) return fail(error, "bitmap colour masks are cut short");
  return true;
}

// Reads the palette and finds where the pixels start. A file header's pixel offset wins
// over the computed one, unless it points back into the headers.
bool readPalette(std::span<const std::uint8_t> data, const Header& h, bool hasFileHeader,
                 std::uint32_t pixelOffset, Palette* palette, std::size_t* pixelStart,
                 std::string* error) {
  const std::uint64_t entrySize = h.size == kCoreHeaderSize ? 3 : 4;
  std::uint64_t entries = 0;
  if (h.bitsPerPixel <= 8) {
    // The count is capped at what the depth can index, so the palette array is never overrun: 4
    // bits per pixel with 300 colours claimed gives 16 entries.
    const std::uint64_t full = std::uint64_t{1} << h.bitsPerPixel;
    entries = h.size == kCoreHeaderSize || h.coloursUsed == 0
                  ? full
                  : std::min<std::uint64_t>(h.coloursUsed, full);
  } else if (h.size != kCoreHeaderSize) {
    entries = h.coloursUsed;  // a palette a true-colour bitmap may carry for display
  }
  // Done in 64 bits, since a 32-bit colour count times 4 could wrap.
  std::uint64_t paletteBytes = entries * entrySize;
  std::uint64_t start = h.end + paletteBytes;
  // The palette may use only the gap before the pixels. With end at 54 and an offset of 454 the
  // gap is 400 bytes, so an 8-bit bitmap gets 100 entries instead of 256.
  if (hasFileHeader && pixelOffset >= h.end) {
    start = pixelOffset;
    paletteBytes = std::min<std::uint64_t>(paletteBytes, pixelOffset - h.end);
  }
  if (start > data.size()) return fail(error, "bitmap pixel data lies beyond the end of the file");

  // All 256 entries are set first, so every index a pixel can hold has a colour even when the file
  // supplies fewer.
  palette->fill(kBlack);
  if (h.bitsPerPixel <= 8) {
    // The division by the entry size drops an entry that is only partly there.
    const std::uint64_t available = std::min<std::uint64_t>(paletteBytes, data.size() - h.end);
    const std::size_t count = static_cast<std::size_t>(std::min(entries, available / entrySize));
    const std::uint8_t* p = data.data() + h.end;
    for (std::size_t i = 0; i < count; ++i, p += entrySize) (*palette)[i] = {p[0], p[1], p[2], 0xFF};
  }
  *pixelStart = static_cast<std::size_t>(start);
  return true;
}

void put(std::uint8_t* row, std::int64_t x, const Colour& c) {
  std::memcpy(row + x * 4, c.data(), 4);
}

void fillBlack(std::uint8_t* row, std::int64_t width) {
  for (std::int64_t x = 0; x < width; ++x) put(row, x, kBlack);
}

// True only when the decode was stopped. fail returns false, so negating it stores the reason and
// still yields true.
bool cancelled(const DecodeLimits& limits, std::string* error) {
  return limits.cancelled() && !fail(error, kDecodeCancelled);
}

// Whether any pixel of an uncompressed bitmap with an alpha mask is anything but fully
// transparent. Writers that declare the mask and leave every alpha at zero mean an opaque
// picture, as browsers take it; shown over black it would be black all over.
bool anyAlpha(std::span<const std::uint8_t> data, std::size_t stride, const Header& h) {
  const int bytes = h.bitsPerPixel / 8;
  for (std::int64_t y = 0; y < h.height; ++y) {
    const std::uint8_t* src = data.data() + y * stride;
    for (std::int64_t x = 0; x < h.width; ++x) {
      const std::uint32_t word = bytes == 2 ? loadLe16(src + x * 2) : loadLe32(src + x * 4);
      if (h.alpha.expand(word) != 0) return true;
    }
  }
  return false;
}

bool decodeRows(std::span<const std::uint8_t> data, std::size_t stride, const Header& h,
                const Palette& palette, bool alpha, const DecodeLimits& limits, RowSink& rows,
                std::string* error) {
  const int bpp = h.bitsPerPixel;
  for (std::int64_t fileRow = 0; fileRow < h.height; ++fileRow) {
    const std::uint8_t* src = data.data() + fileRow * stride;
    std::uint8_t* row = rows.nextRow();
    for (std::int64_t x = 0; x < h.width; ++x) {
      if (bpp <= 8) {
        const std::int64_t bit = x * bpp;
        const int shift = 8 - bpp - static_cast<int>(bit & 7);
        put(row, x, palette[(src[bit >> 3] >> shift) & ((1 << bpp) - 1)]);
      } else if (bpp == 24) {
        const std::uint8_t* p = src + x * 3;
        put(row, x, {p[0], p[1], p[2], 0xFF});
      } else {
        const std::uint32_t word = bpp == 16 ? loadLe16(src + x * 2) : loadLe32(src + x * 4);
        put(row, x,
            {h.channels[0].expand(word), h.channels[1].expand(word), h.channels[2].expand(word),
             alpha ? h.alpha.expand(word) : std::uint8_t{0xFF}});
      }
    }
    rows.rowDone();
    if (cancelled(limits, error)) return false;
  }
  return true;
}

// RLE8 and RLE4 streams. Runs and literal strings that go past the end of a row are cut
// off there; the next end-of-line escape starts the row above. The stream only ever moves
// up and to the right, so each row is complete when the stream leaves it.
class RleDecoder {
 public:
  // Takes the first row from the sink at once, so rows.begin must have succeeded before. The
  // arguments are kept by reference and have to outlive the decoder.
  RleDecoder(const Header& h, const Palette& palette, const DecodeLimits& limits, RowSink& rows)
      : h_(h), palette_(palette), limits_(limits), rows_(rows) {
    startRow();
  }

  // Codes come in byte pairs: a nonzero count repeats the value, while a zero count makes the
  // value an escape for end of line (0), end of bitmap (1), a delta (2) or a literal string of
  // that many pixels. The offset never passes data.size(), so the subtractions cannot wrap.
  // Running out of input leaves the loop, and the row reached then decides between success and
  // failure.
  bool decode(std::span<const std::uint8_t> data, std::string* error) {
    const bool four = h_.compression == kRle4;
    std::size_t at = 0;
    std::int64_t x = 0;
    while (row_ < h_.height) {
      if (data.size() - at < 2) break;
      const std::uint8_t count = data[at], value = data[at + 1];
      at += 2;
      if (count > 0) {
        // In RLE4 the two halves of the value alternate, high first: count 5 with 0x1A plots 1, A,
        // 1, A, 1.
        for (int i = 0; i < count && x + i < h_.width; ++i)
          plot(x + i, four ? (i & 1 ? value & 0x0F : value >> 4) : value);
        // Holding x at the width keeps it bounded however many runs arrive without an end of line.
        x = std::min<std::int64_t>(x + count, h_.width);
      } else if (value == 0) {
        x = 0;
        if (!moveUp(1, error)) return false;
      } else if (value == 1) {
        return finish(error);
      } else if (value == 2) {
        if (data.size() - at < 2) break;
        x = std::min<std::int64_t>(x + data[at], h_.width);
        const int up = data[at + 1];
        at += 2;
        if (!moveUp(up, error)) return false;
      } else {
        // Two pixels share a byte in RLE4, rounded up: 5 pixels take 3 bytes, and one more is
        // skipped below as padding.
        const std::size_t bytes = four ? (value + 1u) / 2u : value;
        if (data.size() - at < bytes) break;
        for (int i = 0; i < value && x + i < h_.width; ++i) {
          const std::uint8_t b = data[at + (four ? i / 2 : i)];
          plot(x + i, four ? (i & 1 ? b & 0x0F : b >> 4) : b);
        }
        x = std::min<std::int64_t>(x + value, h_.width);
        // A padding byte missing at the very end is tolerated, as the advance is limited to what
        // is left.
        at += std::min(bytes + (bytes & 1), data.size() - at);  // strings keep 16-bit alignment
      }
    }
    // Writers that leave out the final end-of-bitmap mark still reach the last row.
    if (row_ >= h_.height - 1) return finish(error);
    return fail(error, "bitmap RLE data ends early");
  }

 private:
  // Blackened before anything is plotted, because the stream may leave any pixel of the row
  // unwritten.
  void startRow() {
    current_ = rows_.nextRow();
    fillBlack(current_, h_.width);
  }
  void plot(std::int64_t px, std::uint8_t index) {
    if (px < h_.width) put(current_, px, palette_[index]);
  }
  // Hands on the current row and those a delta skips, which stay black.
  bool moveUp(std::int64_t by, std::string* error) {
    // A new row is requested only while one remains, so the sink gets exactly height rows. A delta
    // of 3 from row 2 hands on rows 2, 3 and 4 and starts row 5; a delta of 0 stays on the current
    // row.
    for (std::int64_t i = 0; i < by && row_ < h_.height; ++i) {
      rows_.rowDone();
      if (cancelled(limits_, error)) return false;
      if (++row_ < h_.height) startRow();
    }
    return true;
  }
  // Hands on everything left, so an early end at row 2 of 5 still delivers three rows: the current
  // one and two black ones.
  bool finish(std::string* error) { return moveUp(h_.height - row_, error); }

  const Header& h_;
  const Palette& palette_;
  const DecodeLimits& limits_;
  RowSink& rows_;
  std::int64_t row_ = 0;  // counts from the bottom, as the file stores them
  std::uint8_t* current_ = nullptr;
};

}  // namespace

bool decodeBmpRows(std::span<const std::uint8_t> data, const DecodeLimits& limits, RowSink& rows,
                   std::string* error) {
  const bool hasFileHeader = data.size() >= 2 && data[0] == 'B' && data[1] == 'M';
  std::size_t headerStart = 0;
  std::uint32_t pixelOffset = 0;
  if (hasFileHeader) {
    if (data.size() < kFileHeaderSize) return fail(error, "bitmap file header is cut short");
    pixelOffset = loadLe32(data.data() + 10);
    headerStart = kFileHeaderSize;
  } else if (data.size() < 4 || !isKnownHeaderSize(loadLe32(data.data()))) {
    return fail(error, "not a Windows bitmap");
  }

  Header h;
  if (!readHeader(data, headerStart, &h, error)) return false;
  if (!limits.allows(h.width, h.height)) return fail(error, "bitmap is larger than allowed");

  Palette palette;
  std::size_t pixelStart = 0;
  if (!readPalette(data, h, hasFileHeader, pixelOffset, &palette, &pixelStart, error))
    return false;
  const std::span<const std::uint8_t> pixels = data.subspan(pixelStart);

  const bool rle = h.compression == kRle8 || h.compression == kRle4;
  const std::uint64_t rowBits = static_cast<std::uint64_t>(h.width) * h.bitsPerPixel;
  const std::uint64_t stride = (rowBits + 31) / 32 * 4;
  // The padding after the last row is often left out; the pixels themselves may not be.
  if (!rle && pixels.size() < stride * (h.height - 1) + (rowBits + 7) / 8)
    return fail(error, "bitmap pixel data is cut short");

  const bool alpha = !rle && h.alpha.bits > 0 && h.bitsPerPixel >= 16 &&
                     anyAlpha(pixels, static_cast<std::size_t>(stride), h);
  if (!rows.begin(static_cast<int>(h.width), static_cast<int>(h.height),
                  h.topDown ? RowOrder::TopDown : RowOrder::BottomUp,
                  alpha ? PixelAlpha::Straight : PixelAlpha::Opaque))
    return fail(error, rows.refusal());
  if (rle) return RleDecoder(h, palette, limits, rows).decode(pixels, error);
  return decodeRows(pixels, static_cast<std::size_t>(stride), h, palette, alpha, limits, rows,
                    error);
}

bool decodeBmp(std::span<const std::uint8_t> data, const DecodeLimits& limits, DecodedImage* out,
               std::string* error) {
  if (!out) return fail(error, "no image to decode into");
  return decodeWholeImage(out, error,
                          [&](RowSink& rows) { return decodeBmpRows(data, limits, rows, error); });
}

}  // namespace marivelle::pictures
