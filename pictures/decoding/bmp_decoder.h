#pragma once
// Windows bitmaps: .bmp files with their 14-byte "BM" file header, and device-independent
// bitmaps (.dib) that start directly with the bitmap header, which is how packed DIBs on
// the clipboard and in resources are stored. A file is a headerless DIB when it does not
// start with "BM" but with one of the known header sizes (12, 40, 52, 56, 64, 108, 124).
//
// Read: OS/2 core (12-byte, 16-bit sizes, 3-byte palette entries), info (40), the 52- and
// 56-byte extensions with masks, OS/2 2.x (64, uncompressed and RLE only), V4 (108) and V5
// (124) headers; 1, 4, 8, 16, 24 and 32 bits per pixel, uncompressed, RLE8, RLE4 and bit
// fields (16 and 32 bits, masks of any width). Colour profiles and gamma are ignored. A
// bit-field bitmap with an alpha mask (in the 56-byte and longer headers, or after an info
// header of compression 6) has alpha, unless every pixel's alpha is zero: such a bitmap
// is taken as opaque, as its writer meant it.
//
// What damaged files give:
// - The pixel offset of the file header is honoured; one that points into the headers is
//   taken as pointing right after the palette, and a palette that overlaps the pixels is
//   cut short there.
// - Palette indices beyond the palette give black.
// - Pixels an RLE stream skips (deltas, early ends of line or of bitmap) stay black.
// - Uncompressed pixel data cut short fails the whole decode (only the padding after the
//   last row may be missing); an RLE stream may end without its end-of-bitmap mark once
//   it has reached the last row, otherwise a stream that runs out fails too.
//
// Output pixels are blue, green, red and 0xFF, or their alpha (row_sink.h).

#include <cstdint>
#include <span>
#include <string>

#include "pictures/decoded_image.h"
#include "pictures/decoding/row_sink.h"

namespace marivelle::pictures {

// Row by row, in the order the file stores them (bottom-up unless the height is negative).
bool decodeBmpRows(std::span<const std::uint8_t> data, const DecodeLimits& limits, RowSink& rows,
                   std::string* error);

bool decodeBmp(std::span<const std::uint8_t> data, const DecodeLimits& limits,
               DecodedImage* out, std::string* error);

}  // namespace marivelle::pictures
