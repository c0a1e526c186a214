// Feeds arbitrary bytes to the PNG decoder. Whatever decodes must be a well-formed image
// within the limits, and must stretch to a small screen without fault.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "pictures/decoding/png_decoder.h"
#include "pictures/decoding/resampler.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  marivelle::pictures::DecodeLimits limits;
  limits.maxSide = 2048;
  limits.maxPixels = 1 << 20;
  marivelle::pictures::DecodedImage image;
  std::string error;
  if (!marivelle::pictures::decodePng(std::span<const std::uint8_t>(data, size), limits, &image,
                                      &error)) {
    check(!error.empty() && image.pixels.empty() && image.width == 0);
    return 0;
  }
  check(limits.allows(image.width, image.height));
  check(image.pixels.size() == static_cast<std::size_t>(image.width) * image.height * 4);
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) check(image.pixels[i] == 0xFF);
  std::vector<std::uint8_t> screen(static_cast<std::size_t>(37 * 4) * 19);
  check(marivelle::pictures::resamplePicture(image, 37, 19, 37 * 4, screen.data()));
  return 0;
}
