// Feeds arbitrary bytes to the PNG decoder.

#include "fuzz/decoder_fuzz.h"
#include "pictures/decoding/png_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return marivelle::fuzz::fuzzDecoder(marivelle::pictures::decodePng,
                                      marivelle::pictures::decodePngRows, data, size);
}
