#pragma once
// JPEG files in colour spaces Pillow does not write, made with libjpeg itself.

#include <cstdint>
#include <vector>

namespace marivelle::pictures::testing {

enum class StoredColours {
  Ycck,      // from C, M, Y, K samples as Adobe stores them (255 - ink), transformed to YCCK
  AdobeRgb,  // from R, G, B samples, stored untransformed (Adobe transform 0)
};

// samples holds width * height pixels of 4 (Ycck) or 3 (AdobeRgb) bytes.
std::vector<std::uint8_t> encodeTestJpeg(const std::vector<std::uint8_t>& samples, int width,
                                         int height, StoredColours colours);

}  // namespace marivelle::pictures::testing
