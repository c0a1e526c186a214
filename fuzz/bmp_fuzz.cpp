// Feeds arbitrary bytes to the Windows bitmap decoder. Whatever it accepts must be a
// whole image within the limits with 0xFF in every pixel's fourth byte; whatever it
// refuses must say why and leave the image untouched.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pictures/decoding/bmp_decoder.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace marivelle::pictures;
  // The limits bound the work of one run (a few bytes of bitmap RLE may describe a
  // picture of any size); a megapixel keeps the fuzzer fast and reaches every size check.
  DecodeLimits limits;
  limits.maxSide = 4096;
  limits.maxPixels = std::int64_t{1} << 20;
  DecodedImage image;
  std::string error;
  if (!decodeBmp({data, size}, limits, &image, &error)) {
    check(!error.empty() && image.pixels.empty() && image.width == 0 && image.height == 0);
    return 0;
  }
  check(limits.allows(image.width, image.height));
  check(image.pixels.size() == static_cast<std::size_t>(image.width) * image.height * 4);
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) check(image.pixels[i] == 0xFF);
  return 0;
}
