// Feeds arbitrary bytes to the JPEG decoder, at full size and at a reduced DCT scale
// chosen from the input.

#include "fuzz/decoder_fuzz.h"
#include "pictures/decoding/jpeg_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace marivelle;
  const pictures::DecodeLimits limits = fuzz::fuzzLimits();
  const std::span<const std::uint8_t> bytes(data, size);
  // A target from the last byte, so the fuzzer reaches every DCT scale.
  for (const int target : {0, size ? 1 + data[size - 1] % 64 : 1}) {
    pictures::DecodedImage image;
    std::string error;
    const bool accepted = pictures::decodeJpeg(bytes, limits, &image, &error, target, target);
    fuzz::checkDecode(accepted, limits, image, error,
                      [&](pictures::RowSink& rows, std::string* why) {
                        return pictures::decodeJpegRows(bytes, limits, rows, why, target, target);
                      });
  }
  return 0;
}
