#pragma once
// Targa pictures: colour-mapped, true-colour and greyscale images (types 1, 2 and 3) and
// their run-length forms (9, 10 and 11), with 8, 15, 16, 24 or 32 bits per pixel and
// colour maps of 15-, 16-, 24- or 32-bit entries. Both vertical origins and right-to-left
// rows are read; interleaved rows are refused.
//
// Targa files carry no magic number, so the header is checked strictly (image type, pixel
// size, colour-map fields that agree with the type) and most other data is refused.
//
// What damaged files give:
// - Colour indices outside the colour map give black.
// - Run-length packets may cross rows; a packet that runs past the last pixel is cut off.
// - A pixel area or run-length stream that is cut short fails the whole decode.
//
// 15- and 16-bit pixels are A1R5G5B5 with every 5-bit channel widened by repeating its top
// bits ((v << 3) | (v >> 2)). Attribute bits (the top bit of 16-bit pixels, the fourth
// byte of 32-bit ones, the second byte of 16-bit grey) are alpha, unless a Targa 2.0
// extension area says they are not, or that the colours are already multiplied by them.
// Output pixels are blue, green, red and 0xFF, or their alpha (row_sink.h).

#include <cstdint>
#include <span>
#include <string>

#include "pictures/decoded_image.h"
#include "pictures/decoding/row_sink.h"

namespace marivelle::pictures {

// Row by row, in the order the file stores them (bottom-up unless the descriptor says the
// origin is at the top).
bool decodeTgaRows(std::span<const std::uint8_t> data, const DecodeLimits& limits, RowSink& rows,
                   std::string* error);

bool decodeTga(std::span<const std::uint8_t> data, const DecodeLimits& limits,
               DecodedImage* out, std::string* error);

}  // namespace marivelle::pictures
