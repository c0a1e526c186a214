#pragma once
// PNG through libpng: every colour type and bit depth, palettes, interlacing.
//
// The colours come out as stored: no gamma, chromaticity or colour profile is applied, and
// 16-bit samples keep their high byte. Transparency, from an alpha channel or a tRNS
// chunk, is kept as alpha, and the picture shows over black (row_sink.h).
//
// Rows come out as libpng inflates them, except for interlaced files, which are complete
// only after their last pass and are decoded whole first (refused when that would take more
// than DecodeLimits::maxHeldBytes).
//
// What is refused: sizes beyond the limits (from the header, before anything is
// allocated), data that ends or breaks before the last row, damaged critical chunks, and
// ancillary chunks larger than kMaxPngChunkBytes (text and profiles we would not use
// anyway, which zlib could otherwise inflate without bound).
//
// Output pixels are blue, green, red and 0xFF, or their alpha.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "pictures/decoded_image.h"
#include "pictures/decoding/row_sink.h"

namespace marivelle::pictures {

inline constexpr std::size_t kMaxPngChunkBytes = std::size_t{8} << 20;

bool decodePng(std::span<const std::uint8_t> data, const DecodeLimits& limits, DecodedImage* out,
               std::string* error);

// Row by row, top down.
bool decodePngRows(std::span<const std::uint8_t> data, const DecodeLimits& limits, RowSink& rows,
                   std::string* error);

}  // namespace marivelle::pictures
