/*
 * Turns Targa data into rows of four-byte pixels for a RowSink. The header is checked into a
 * Header first, then the image ID is skipped, the colour map loaded if the pixels use it, and the
 * pixel area held against the least size it can have, all before the sink's begin is called. Raw
 * and run-length data then share one pixel conversion and one Cursor, which places the pixels and
 * ends the rows. The whole-image form runs the same path into an ImageRows.
 */
#include "pictures/decoding/tga_decoder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "pictures/decoding/byte_reader.h"

namespace marivelle::pictures {
namespace {

constexpr std::size_t kHeaderSize = 18;

using Colour = std::array<std::uint8_t, 4>;
constexpr Colour kBlack{0, 0, 0, 0xFF};

enum class Kind { ColourMapped, TrueColour, Grey };

bool fail(std::string* error, const char* reason) {
  if (error) *error = reason;
  return false;
}

bool isEntrySize(int bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }

struct Header {
  Kind kind = Kind::TrueColour;
  bool rle = false;
  int idLength = 0;
  bool hasMap = false;
  // The stored index that means the map's first entry; colourAt subtracts it before looking a
  // colour up.
  int mapFirst = 0;
  int mapLength = 0;
  int mapBits = 0;
  int width = 0;
  int height = 0;
  int bits = 0;
  bool rightToLeft = false;
  bool topOrigin = false;
  int attributeBits = 0;  // alpha bits per pixel (or colour-map entry)
};

// The fields are read in file order and r.ok() is asked once after the last, before any of them is
// judged.
bool readHeader(std::span<const std::uint8_t> data, Header* h, std::string* error) {
  if (data.empty()) return fail(error, "empty file");
  ByteReader r(data);
  h->idLength = r.u8();
  const int mapType = r.u8();
  const int type = r.u8();
  h->mapFirst = r.u16();
  h->mapLength = r.u16();
  h->mapBits = r.u8();
  r.skip(4);  // the origin on screen
  h->width = r.u16();
  h->height = r.u16();
  h->bits = r.u8();
  const int descriptor = r.u8();
  if (!r.ok()) return fail(error, "not a Targa picture: too short");

  // Types 0 and 8 both become 0, and types from 16 up keep a higher bit, so all of these reach the
  // default.
  switch (type & ~8) {  // 9, 10 and 11 are 1, 2 and 3 run-length encoded
    case 1: h->kind = Kind::ColourMapped; break;
    case 2: h->kind = Kind::TrueColour; break;
    case 3: h->kind = Kind::Grey; break;
    default: return fail(error, "not a Targa picture: unknown image type");
  }
  h->rle = (type & 8) != 0;
  if (mapType > 1) return fail(error, "not a Targa picture: unknown colour map type");
  h->hasMap = mapType == 1;

  switch (h->kind) {
    case Kind::ColourMapped:
      if (!h->hasMap || h->mapLength == 0 || !isEntrySize(h->mapBits))
        return fail(error, "Targa colour map is missing or malformed");
      if (h->bits != 8 && h->bits != 16) return fail(error, "unsupported Targa index size");
      // With 8-bit indices, a map that starts at 16 may hold 240 entries (16 + 240 = 256) but not
      // 241. Both fields are 16-bit, so the sum fits an int.
      if (h->mapFirst + h->mapLength > (1 << h->bits))
        return fail(error, "Targa colour map is larger than its indices can reach");
      break;
    case Kind::TrueColour:
      if (h->bits != 15 && h->bits != 16 && h->bits != 24 && h->bits != 32)
        return fail(error, "unsupported Targa pixel size");
      break;
    case Kind::Grey:
      if (h->bits != 8 && h->bits != 16) return fail(error, "unsupported Targa grey pixel size");
      break;
  }
  // A map that the image does not use may still be present and is skipped; an absent one
  // must not claim entries.
  if (h->kind != Kind::ColourMapped) {
    // A map that is present needs a valid entry size even when unused, since its byte length is
    // worked out from it to step over it. Without a map the length must be 0, while the entry size
    // may be 0 or a valid one.
    if (h->hasMap ? !isEntrySize(h->mapBits)
                  : h->mapLength != 0 || (h->mapBits != 0 && !isEntrySize(h->mapBits)))
      return fail(error, "Targa colour map fields are inconsistent");
  }
  if ((descriptor & 0xC0) != 0) return fail(error, "interleaved Targa pictures are not supported");
  if ((descriptor & 0x0F) > 8) return fail(error, "Targa attribute bits are out of range");
  h->attributeBits = descriptor & 0x0F;
  h->rightToLeft = (descriptor & 0x10) != 0;
  h->topOrigin = (descriptor & 0x20) != 0;
  if (h->width == 0 || h->height == 0) return fail(error, "Targa picture has no pixels");
  return true;
}

// Blue sits in the low five bits. Repeating the top bits makes the range reach its end: 31 gives
// 248 | 7 = 255, and 16 gives 128 | 4 = 132. Without alpha the top bit is ignored and the pixel is
// opaque.
Colour fromA1R5G5B5(std::uint16_t v, bool alpha) {
  const auto widen = [](int c) { return static_cast<std::uint8_t>((c << 3) | (c >> 2)); };
  const std::uint8_t a = !alpha || (v & 0x8000) ? 0xFF : 0;
  return {widen(v & 31), widen((v >> 5) & 31), widen((v >> 10) & 31), a};
}

// Needs (bits + 7) / 8 readable bytes at p; 15-bit values take two, like 16-bit ones.
Colour trueColour(const std::uint8_t* p, int bits, bool alpha) {
  if (bits <= 16) return fromA1R5G5B5(loadLe16(p), alpha);
  return {p[0], p[1], p[2], alpha && bits == 32 ? p[3] : std::uint8_t{0xFF}};
}

// Whether the attribute bits are alpha. The extension area of a Targa 2.0 file says so
// itself (3: alpha; 4: alpha the colours are already multiplied by, which over black shows
// as it is; 0 to 2: no alpha); without one, attribute bits are taken as alpha.
bool hasAlpha(std::span<const std::uint8_t> data, const Header& h) {
  if (h.attributeBits == 0) return false;
  constexpr std::size_t kFooterSize = 26, kExtensionSize = 495, kAttributesType = 494;
  static constexpr char kSignature[] = "TRUEVISION-XFILE.";
  // The size test comes first: it keeps the subtractions below from wrapping round. The 18 bytes
  // compared are the 17 characters of the signature and its closing zero.
  if (data.size() >= kHeaderSize + kExtensionSize + kFooterSize &&
      std::equal(kSignature, kSignature + 18, data.end() - 18)) {
    const std::size_t extension = loadLe32(data.data() + data.size() - kFooterSize);
    // The offset comes from the file, so it must leave room for a whole extension area ahead of
    // the footer before anything is read there. An offset or area size that does not fit counts as
    // no extension area, and the attribute bits are then alpha.
    if (extension >= kHeaderSize && extension <= data.size() - kFooterSize - kExtensionSize &&
        loadLe16(data.data() + extension) == kExtensionSize)
      return data[extension + kAttributesType] == 3;
  }
  return true;
}

// Where the n-th pixel of the file goes, walking the rows in the order the file stores them
// and handing each on when it is full.
class Cursor {
 public:
  // Asks for the first row at once, so the sink's begin must have succeeded before a Cursor is
  // made.
  Cursor(RowSink& rows, const Header& h, const DecodeLimits& limits)
      : rows_(rows), h_(h), limits_(limits), row_(rows.nextRow()) {}
  bool done() const { return rowsDone_ >= h_.height || stopped_; }
  bool stopped() const { return stopped_; }
  // Call only while done() is false: after the last row, row_ still points at a row already handed
  // on.
  void put(const Colour& c) {
    const int x = h_.rightToLeft ? h_.width - 1 - column_ : column_;
    std::copy(c.begin(), c.end(), row_ + static_cast<std::size_t>(x) * 4);
    if (++column_ == h_.width) {
      column_ = 0;
      rows_.rowDone();
      stopped_ = limits_.cancelled();
      // No row is asked for after the last: a bottom-up ImageRows would then work out row -1.
      if (++rowsDone_ < h_.height) row_ = rows_.nextRow();
    }
  }

 private:
  RowSink& rows_;
  const Header& h_;
  const DecodeLimits& limits_;
  std::uint8_t* row_;
  int column_ = 0;
  int rowsDone_ = 0;
  bool stopped_ = false;
};

}  // namespace

bool decodeTgaRows(std::span<const std::uint8_t> data, const DecodeLimits& limits, RowSink& rows,
                   std::string* error) {
  Header h;
  if (!readHeader(data, &h, error)) return false;
  if (!limits.allows(h.width, h.height)) return fail(error, "Targa picture is larger than allowed");

  ByteReader r(data, kHeaderSize);
  if (!r.skip(static_cast<std::size_t>(h.idLength))) return fail(error, "Targa image ID is cut short");
  // Rounded up to whole bytes: 15 bits take (15 + 7) / 8 = 2.
  const std::size_t entryBytes = static_cast<std::size_t>(h.mapBits + 7) / 8;
  // Also moves the reader past a map the picture does not use; such a map is never converted.
  const std::span<const std::uint8_t> mapBytes =
      r.bytes(h.hasMap ? entryBytes * static_cast<std::size_t>(h.mapLength) : 0);
  if (!r.ok()) return fail(error, "Targa colour map is cut short");

  const bool alpha = hasAlpha(data, h);
  std::vector<Colour> map;
  if (h.kind == Kind::ColourMapped) {
    map.reserve(static_cast<std::size_t>(h.mapLength));
    // Ends exactly at the end of mapBytes, whose size is a multiple of entryBytes. For
    // colour-mapped pictures readHeader has made sure that entryBytes is not 0.
    for (std::size_t i = 0; i < mapBytes.size(); i += entryBytes)
      map.push_back(trueColour(mapBytes.data() + i, h.mapBits, alpha));
  }

  const std::size_t pixelBytes = static_cast<std::size_t>(h.bits + 7) / 8;
  const std::size_t count = static_cast<std::size_t>(h.width) * static_cast<std::size_t>(h.height);
  // Even a stream of nothing but the longest runs needs this much, which stops a tiny file
  // from claiming a huge picture.
  const std::size_t leastBytes = h.rle ? (count + 127) / 128 * (1 + pixelBytes) : count * pixelBytes;
  // 1000 run-length pixels of 24 bits need at least 8 packets of 4 bytes, 32 in all; stored raw
  // they need 3000.
  if (r.remaining() < leastBytes) return fail(error, "Targa pixel data is cut short");

  const auto colourAt = [&](const std::uint8_t* p) -> Colour {
    switch (h.kind) {
      case Kind::ColourMapped: {
        // With mapFirst 16, a stored 20 is entry 4, and a stored 10 becomes -6 and shows black.
        const int index = (pixelBytes == 1 ? p[0] : loadLe16(p)) - h.mapFirst;
        return index >= 0 && index < static_cast<int>(map.size()) ? map[index] : kBlack;
      }
      case Kind::Grey:
        return {p[0], p[0], p[0], alpha && pixelBytes == 2 ? p[1] : std::uint8_t{0xFF}};
      case Kind::TrueColour:
        break;
    }
    return trueColour(p, h.bits, alpha);
  };

  // The same flag steers colourAt, so rows announced as Opaque do carry 0xFF in every fourth byte.
  if (!rows.begin(h.width, h.height, h.topOrigin ? RowOrder::TopDown : RowOrder::BottomUp,
                  alpha ? PixelAlpha::Straight : PixelAlpha::Opaque))
    return fail(error, rows.refusal());
  Cursor cursor(rows, h, limits);
  if (!h.rle) {
    // For raw data leastBytes is exactly this length, so the check above already covers the read.
    const std::uint8_t* p = r.bytes(count * pixelBytes).data();
    for (std::size_t i = 0; i < count && !cursor.done(); ++i, p += pixelBytes)
      cursor.put(colourAt(p));
  } else {
    while (!cursor.done()) {
      const std::uint8_t packet = r.u8();
      // The low seven bits hold the length less one: 0x83 is a run of 4 pixels, 0x03 is 4 pixels
      // stored singly.
      const int length = (packet & 0x7F) + 1;
      const bool run = (packet & 0x80) != 0;
      const std::uint8_t* p = r.bytes(run ? pixelBytes : pixelBytes * length).data();
      // One test covers both the packet byte and its pixels, and must come before p is read.
      if (!r.ok()) return fail(error, "Targa run-length data is cut short");
      if (run) {
        const Colour c = colourAt(p);
        // done() is asked for each pixel, because the picture can end, or a cancel be seen, in the
        // middle of a packet.
        for (int i = 0; i < length && !cursor.done(); ++i) cursor.put(c);
      } else {
        for (int i = 0; i < length && !cursor.done(); ++i, p += pixelBytes) cursor.put(colourAt(p));
      }
    }
  }
  // A cancel seen just after the last row fails the decode too, although every row was delivered.
  if (cursor.stopped()) return fail(error, kDecodeCancelled);
  return true;
}

bool decodeTga(std::span<const std::uint8_t> data, const DecodeLimits& limits,
               DecodedImage* out, std::string* error) {
  // Tested here because decodeWholeImage writes through out without a test of its own.
  if (!out) return fail(error, "no image to decode into");
  return decodeWholeImage(out, error,
                          [&](RowSink& rows) { return decodeTgaRows(data, limits, rows, error); });
}

}  // namespace marivelle::pictures
