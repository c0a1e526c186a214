#pragma once
// What every picture decoder's harness checks: whatever is accepted is a whole image within
// the limits with 0xFF in every pixel's fourth byte, and stretches to a small padded screen
// without fault; whatever is refused says why and leaves the image untouched. The decoder's
// row form, placed row by row as the loader does it (over black, when it has alpha), must
// agree: the same screen bytes for an accepted file, the same reason for a refused one.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "pictures/decoded_image.h"
#include "pictures/decoding/placed_rows.h"
#include "pictures/decoding/resampler.h"
#include "pictures/decoding/row_sink.h"

namespace marivelle::fuzz {

inline void check(bool ok) {
  if (!ok) std::abort();
}

// The limits bound the work of one run (a few bytes of bitmap RLE may describe a picture of
// any size); a megapixel keeps the fuzzer fast and still reaches every size check.
inline pictures::DecodeLimits fuzzLimits() {
  pictures::DecodeLimits limits;
  limits.maxSide = 4096;
  limits.maxPixels = std::int64_t{1} << 20;
  return limits;
}

// decodeRows(RowSink&, std::string* error) runs the row form on the same bytes.
template <typename DecodeRows>
void checkDecode(bool accepted, const pictures::DecodeLimits& limits,
                 const pictures::DecodedImage& image, const std::string& error,
                 DecodeRows&& decodeRows) {
  constexpr int kWidth = 41, kHeight = 23, kPitch = kWidth * 4 + 8;
  pictures::PictureImage target;
  target.allocate(kWidth, kHeight, kPitch);
  const std::vector<std::uint8_t>& streamed = target.pixels;
  pictures::PlacedRows stretch(&target, {}, limits);
  std::string rowError;
  const bool rowsAccepted = decodeRows(stretch, &rowError);
  if (!accepted) {
    check(!error.empty() && image.pixels.empty() && image.width == 0 && image.height == 0);
    check(!rowsAccepted && rowError == error);
    return;
  }
  check(limits.allows(image.width, image.height));
  check(image.pixels.size() == static_cast<std::size_t>(image.width) * image.height * 4);
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) check(image.pixels[i] == 0xFF);
  std::vector<std::uint8_t> screen(static_cast<std::size_t>(kPitch) * kHeight);
  check(pictures::resamplePicture(image, kWidth, kHeight, kPitch, screen.data()));
  check(rowsAccepted && stretch.complete());
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth * 4; ++x)
      check(screen[static_cast<std::size_t>(y) * kPitch + x] ==
            streamed[static_cast<std::size_t>(y) * kPitch + x]);
}

inline int fuzzDecoder(pictures::DecodeFunction decode, pictures::RowDecodeFunction decodeRows,
                       const std::uint8_t* data, std::size_t size) {
  const pictures::DecodeLimits limits = fuzzLimits();
  const std::span<const std::uint8_t> bytes(data, size);
  pictures::DecodedImage image;
  std::string error;
  const bool accepted = decode(bytes, limits, &image, &error);
  checkDecode(accepted, limits, image, error, [&](pictures::RowSink& rows, std::string* why) {
    return decodeRows(bytes, limits, rows, why);
  });
  return 0;
}

}  // namespace marivelle::fuzz
