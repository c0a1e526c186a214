#pragma once
// What every picture decoder's harness checks: whatever is accepted is a whole image within
// the limits with 0xFF in every pixel's fourth byte, and stretches to a small padded screen
// without fault; whatever is refused says why and leaves the image untouched.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <vector>

#include "pictures/decoded_image.h"
#include "pictures/decoding/resampler.h"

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

inline void checkDecode(bool accepted, const pictures::DecodeLimits& limits,
                        const pictures::DecodedImage& image, const std::string& error) {
  if (!accepted) {
    check(!error.empty() && image.pixels.empty() && image.width == 0 && image.height == 0);
    return;
  }
  check(limits.allows(image.width, image.height));
  check(image.pixels.size() == static_cast<std::size_t>(image.width) * image.height * 4);
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) check(image.pixels[i] == 0xFF);
  constexpr int kWidth = 41, kHeight = 23, kPitch = kWidth * 4 + 8;
  std::vector<std::uint8_t> screen(static_cast<std::size_t>(kPitch) * kHeight);
  check(pictures::resamplePicture(image, kWidth, kHeight, kPitch, screen.data()));
}

inline int fuzzDecoder(pictures::DecodeFunction decode, const std::uint8_t* data, std::size_t size) {
  const pictures::DecodeLimits limits = fuzzLimits();
  pictures::DecodedImage image;
  std::string error;
  checkDecode(decode({data, size}, limits, &image, &error), limits, image, error);
  return 0;
}

}  // namespace marivelle::fuzz
