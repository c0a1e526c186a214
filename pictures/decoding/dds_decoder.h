#pragma once
// DirectDraw surfaces: the "DDS " magic and its 124-byte header, of which only the first
// image (the largest mip level, the first face or slice) is decoded.
//
// Read: DXT1, DXT3 and DXT5 block compression (DXT2 and DXT4, their premultiplied twins,
// decode the same way), uncompressed RGB with any channel masks in 8, 16, 24 or 32 bits
// (565, 555, 1555, 4444, R8G8B8, A8R8G8B8, X8R8G8B8, A8B8G8R8 ...), and luminance L8 and
// A8L8. Surfaces with the DX10 extension, alpha-only and YUV surfaces are refused. Sizes
// that are not a multiple of 4 take the top-left part of the edge blocks.
//
// Colours: 5- and 6-bit block endpoints, and any channel narrower than 8 bits, are widened
// by repeating their top bits ((v << 3) | (v >> 2) for 5 bits). The two colours between
// the endpoints c0 and c1 of a four-colour block are (2*c0 + c1 + 1) / 3 and
// (c0 + 2*c1 + 1) / 3 per 8-bit channel, rounded to nearest; the middle colour of a DXT1
// three-colour block (c0 <= c1) is (c0 + c1 + 1) / 2 and its fourth colour is black. The
// colour blocks of DXT3 and DXT5 always use four colours. Alpha comes from DXT3's 4-bit
// values (widened the same way), DXT5's interpolated ones (between the two endpoints a0 and
// a1 rounded to nearest) and the alpha mask of an uncompressed surface that has one; DXT2
// and DXT4 colours are multiplied by their alpha already and show as they are, and a DXT1
// block's transparent colour is black.
//
// The header's pitch is not trusted: rows of uncompressed surfaces are taken as packed
// (width x bytes per pixel). Pixel data cut short fails the whole decode.
//
// Output pixels are blue, green, red and 0xFF, or their alpha (row_sink.h).

#include <cstdint>
#include <span>
#include <string>

#include "pictures/decoded_image.h"
#include "pictures/decoding/row_sink.h"

namespace marivelle::pictures {

// Row by row, top down.
bool decodeDdsRows(std::span<const std::uint8_t> data, const DecodeLimits& limits, RowSink& rows,
                   std::string* error);

bool decodeDds(std::span<const std::uint8_t> data, const DecodeLimits& limits,
               DecodedImage* out, std::string* error);

}  // namespace marivelle::pictures
