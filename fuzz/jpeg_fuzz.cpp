// Feeds arbitrary bytes to the JPEG decoder, at full size and at a reduced DCT scale
// chosen from the input. Whatever decodes must be a well-formed image within the limits,
// and must stretch to a small screen without fault.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "pictures/decoding/jpeg_decoder.h"
#include "pictures/decoding/resampler.h"

namespace {

using marivelle::pictures::DecodedImage;
using marivelle::pictures::DecodeLimits;

void check(bool ok) {
  if (!ok) std::abort();
}

void decodeAndStretch(std::span<const std::uint8_t> data, const DecodeLimits& limits,
                      int targetWidth, int targetHeight) {
  DecodedImage image;
  std::string error;
  if (!marivelle::pictures::decodeJpeg(data, limits, &image, &error, targetWidth, targetHeight)) {
    check(!error.empty() && image.pixels.empty() && image.width == 0);
    return;
  }
  check(limits.allows(image.width, image.height));
  check(image.pixels.size() == static_cast<std::size_t>(image.width) * image.height * 4);
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) check(image.pixels[i] == 0xFF);
  std::vector<std::uint8_t> screen(static_cast<std::size_t>(41 * 4 + 8) * 23);
  check(marivelle::pictures::resamplePicture(image, 41, 23, 41 * 4 + 8, screen.data()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DecodeLimits limits;
  limits.maxSide = 2048;
  limits.maxPixels = 1 << 20;
  const std::span<const std::uint8_t> bytes(data, size);
  decodeAndStretch(bytes, limits, 0, 0);
  // A target from the last byte, so the fuzzer reaches every DCT scale.
  const int target = size ? 1 + data[size - 1] % 64 : 1;
  decodeAndStretch(bytes, limits, target, target);
  return 0;
}
