#pragma once
// WebP, HEIC and AVIF files made here with the libraries' own encoders, for the tests and
// benchmarks that need pictures larger than a fixture would be, and files that declare a
// size they do not hold: a small file whose header is rewritten to claim a huge picture.

#include <cstdint>
#include <vector>

namespace marivelle::harness {

// width x height pixels of red, green, blue (and alpha when `alpha`), rows top down.
struct RgbPicture {
  int width = 0;
  int height = 0;
  bool alpha = false;
  std::vector<std::uint8_t> samples;
};

// One flat colour, the fourth sample (alpha) 255.
RgbPicture flatPicture(int width, int height, bool alpha = false);

// quality 0..100 for lossy files; effort is libwebp's method, 0 (fastest) to 6. Aborts when
// the library cannot encode.
std::vector<std::uint8_t> encodeWebp(const RgbPicture& picture, bool lossless, float quality = 90,
                                     int effort = 0);

enum class HeifCoding { Hevc, Av1 };
// The fastest settings of x265 and aom: these are inputs, not a test of the encoders.
std::vector<std::uint8_t> encodeHeif(const RgbPicture& picture, HeifCoding coding,
                                     int quality = 80);

// The file with the size in its header rewritten: a VP8 frame header or a VP8L header of a
// WebP file (sides up to 16383), the 'ispe' property of a HEIF file.
std::vector<std::uint8_t> withDeclaredWebpSize(std::vector<std::uint8_t> webp, int width,
                                               int height);
std::vector<std::uint8_t> withDeclaredHeifSize(std::vector<std::uint8_t> heif, int width,
                                               int height);

}  // namespace marivelle::harness
