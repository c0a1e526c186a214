// Feeds arbitrary bytes to the WebP decoder.

#include "fuzz/decoder_fuzz.h"
#include "pictures/decoding/webp_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return marivelle::fuzz::fuzzDecoder(marivelle::pictures::decodeWebp,
                                      marivelle::pictures::decodeWebpRows, data, size);
}
