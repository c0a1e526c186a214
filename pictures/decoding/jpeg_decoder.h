#pragma once
// JPEG through libjpeg-turbo: baseline and progressive, greyscale, YCbCr, RGB, and the
// four-component CMYK and YCCK files that Adobe programs write.
//
// Four-component files are taken to store inverted ink values, as Adobe's do and as nearly
// every CMYK JPEG in the wild is Adobe's: R = C * K / 255 on the stored values, likewise G
// from M and B from Y. (A rare non-Adobe CMYK file then shows as a negative; browsers make
// the same assumption.)
//
// A picture much larger than the screen is decoded with libjpeg's DCT scaling at the
// smallest of 1/8 .. 8/8 that still covers the target in both directions, so the resampler
// only has to bridge the rest and never sees a 24-megapixel image for a 2-megapixel screen.
//
// What is refused: sizes beyond the limits (checked from the frame header, before anything
// is allocated); data that ends before the image is complete (even when only the end
// marker is missing: we cannot tell how much is), a scan whose data ends early (a file cut
// short with an end marker put back) and entropy-coded data libjpeg finds corrupt, which it
// would otherwise show as flat grey or smeared blocks; and for files of more than one scan
// (progressive ones above all), which libjpeg keeps whole as coefficients, a coefficient
// buffer larger than DecodeLimits::maxHeldBytes, more than kMaxJpegScans scans, or scans
// that together pass over more coefficient bytes than DecodeLimits::maxScanBytes. The
// scans are counted from the markers of the whole file before any is decoded. Stray bytes
// between segments, which lose nothing of the picture, are stepped over, as every viewer
// does.
//
// A progressive file cut exactly between two scans, with an end marker put back, is a valid
// file of fewer scans and shows the coarser picture those scans hold.
//
// A photo is turned upright as its Exif orientation says (exif_orientation.h), before it
// is scaled; the target size is the upright picture's.
//
// Output pixels are blue, green, red and 0xFF.

#include <cstdint>
#include <span>
#include <string>

#include "pictures/decoded_image.h"
#include "pictures/decoding/row_sink.h"

namespace marivelle::pictures {

// Real progressive files have about ten scans; thousands are a way to make a small file
// cost minutes (each scan passes over the whole coefficient buffer).
inline constexpr int kMaxJpegScans = 500;

// targetWidth and targetHeight are the size the picture will be stretched to; 0 means
// unknown: the row form then asks its sink (RowSink::wantedSize), and without an answer
// the picture is decoded at full size.
bool decodeJpeg(std::span<const std::uint8_t> data, const DecodeLimits& limits, DecodedImage* out,
                std::string* error, int targetWidth = 0, int targetHeight = 0);

// Row by row, top down, at the scale decodeJpeg chooses.
bool decodeJpegRows(std::span<const std::uint8_t> data, const DecodeLimits& limits, RowSink& rows,
                    std::string* error, int targetWidth = 0, int targetHeight = 0);

// The DCT scale, in eighths (1..8), for a picture of imageWidth x imageHeight that will be
// shown at targetWidth x targetHeight: the smallest whose output, ceil(size * n / 8), is
// at least the target in both directions. 8 when the target is unknown (0) or not smaller.
int jpegScaleEighths(int imageWidth, int imageHeight, int targetWidth, int targetHeight);

// The most memory libjpeg may take for its own buffers (the whole-image coefficient
// buffer of a progressive file is the big one) while decoding under these limits.
long jpegWorkingMemory(const DecodeLimits& limits);

}  // namespace marivelle::pictures
