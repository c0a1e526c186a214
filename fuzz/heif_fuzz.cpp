// Feeds arbitrary bytes to the HEIC and AVIF decoder.

#include "fuzz/decoder_fuzz.h"
#include "pictures/decoding/heif_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return marivelle::fuzz::fuzzDecoder(marivelle::pictures::decodeHeif,
                                      marivelle::pictures::decodeHeifRows, data, size);
}
