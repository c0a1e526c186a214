#pragma once
// HEIC and AVIF through libheif: the primary picture of a HEIF file, HEVC-coded (HEIC) or
// AV1-coded (AVIF), single or tiled into a grid, 8 to 12 bits, with its rotation, mirroring
// and crop applied, and alpha when it has a plane of it.
//
// The colours come out as libheif converts them to 8-bit RGB (by the file's own matrix and
// range); an ICC profile is not applied. A picture with an alpha plane is shown over black,
// like every picture with alpha (row_sink.h), after a premultiplied picture's colours are
// divided back out.
//
// libheif decodes a picture whole, so its cost is bounded from the header before any
// decoding: the size the file declares (after its rotation and crop, and as coded) is held to
// the limits, and each of the two whole-picture buffers the decode makes, the decoded planes
// and the 8-bit picture they are converted to, to DecodeLimits::maxHeldBytes. The rows of that
// picture then go on to the sink one by one.
//
// How the cancel flag reaches the decode: libheif reads the file through us, and it reads a
// coded picture's data just before it decodes it (each tile of a grid, and the alpha plane,
// in turn, all on this thread), asking first whether those bytes are there; once the flag is
// set they are not, and the decode ends there. The flag is also looked at before the decode
// and after every row handed on.
// What cannot be stopped is the codec's work on the one coded picture (or tile) it has begun,
// which the limits bound.
//
// What is refused: sizes beyond the limits, damaged or cut files, and codings no decoder of
// this system's libheif reads. Output pixels are blue, green, red and 0xFF, or their alpha.

#include <cstdint>
#include <span>
#include <string>

#include "pictures/decoded_image.h"
#include "pictures/decoding/row_sink.h"

namespace marivelle::pictures {

enum class HeifKind { None, Heic, Avif };

// From the file type box at the start: AVIF when it names an AV1 brand, HEIC when it names
// an HEVC brand or only the generic image brands ("mif1", "msf1"), else None.
HeifKind heifKind(std::span<const std::uint8_t> data);

bool decodeHeif(std::span<const std::uint8_t> data, const DecodeLimits& limits, DecodedImage* out,
                std::string* error);

// Row by row, top down.
bool decodeHeifRows(std::span<const std::uint8_t> data, const DecodeLimits& limits, RowSink& rows,
                    std::string* error);

}  // namespace marivelle::pictures
