// Feeds arbitrary bytes to the DirectDraw surface decoder.

#include "fuzz/decoder_fuzz.h"
#include "pictures/decoding/dds_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return marivelle::fuzz::fuzzDecoder(marivelle::pictures::decodeDds,
                                      marivelle::pictures::decodeDdsRows, data, size);
}
