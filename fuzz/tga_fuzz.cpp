// Feeds arbitrary bytes to the Targa decoder.

#include "fuzz/decoder_fuzz.h"
#include "pictures/decoding/tga_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return marivelle::fuzz::fuzzDecoder(marivelle::pictures::decodeTga,
                                      marivelle::pictures::decodeTgaRows, data, size);
}
