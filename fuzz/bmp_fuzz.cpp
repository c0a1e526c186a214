// Feeds arbitrary bytes to the Windows bitmap decoder.

#include "fuzz/decoder_fuzz.h"
#include "pictures/decoding/bmp_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return marivelle::fuzz::fuzzDecoder(marivelle::pictures::decodeBmp,
                                      marivelle::pictures::decodeBmpRows, data, size);
}
