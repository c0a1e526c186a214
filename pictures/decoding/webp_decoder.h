#pragma once
// WebP through libwebp: lossy (VP8) and lossless (VP8L) stills, with or without alpha.
//
// The colours come out as libwebp converts them (its default, "fancy" upsampling of the
// chroma of lossy files); an ICC profile is not applied. The picture shows over black by
// its alpha, like every picture with alpha (row_sink.h). Animated files are refused: a
// still is what the water shows.
//
// libwebp has no call that gives rows without an output buffer of the whole picture, so the
// picture is decoded into one (held to DecodeLimits::maxHeldBytes from the size in the
// header, before anything is allocated) by its incremental decoder: the file is fed to it
// in steps, and the rows it completes at each step go on to the sink at once. The cancel
// flag is looked at after every step and every row handed on; a step is a small part of the
// file (one of kWebpFeedSteps), so a decode stops within that part of its work.
//
// What is refused: sizes beyond the limits, damaged headers and image data, and files that
// end before the last row (even when only bytes after it are missing: libwebp cannot tell).
//
// Output pixels are blue, green, red and alpha.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "pictures/decoded_image.h"
#include "pictures/decoding/row_sink.h"

namespace marivelle::pictures {

// The file is fed in this many steps, none shorter than kWebpFeedBytes. (A lossless file
// is taken up again, at each step, from the last group of 16 rows it finished: more steps
// would mean more of its work done twice.)
inline constexpr int kWebpFeedSteps = 64;
inline constexpr std::size_t kWebpFeedBytes = 1024;

bool decodeWebp(std::span<const std::uint8_t> data, const DecodeLimits& limits, DecodedImage* out,
                std::string* error);

// Row by row, top down.
bool decodeWebpRows(std::span<const std::uint8_t> data, const DecodeLimits& limits, RowSink& rows,
                    std::string* error);

}  // namespace marivelle::pictures
