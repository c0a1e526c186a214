#pragma once
// What a row decoded with its transparency becomes before it goes to a RowSink. WebP and
// AVIF (and HEIC, through an alpha plane) may carry alpha; their decoders take each row from
// the library as blue, green, red, alpha and pass it through here, so that every picture
// with alpha is handed on in one way, whatever its format: as PNG hands on its own, the
// colour stored for each pixel with the alpha dropped (the fourth byte 0xFF).

#include <cstdint>

namespace marivelle::pictures {

inline void handOnAlphaRow(std::uint8_t* bgra, int width) {
  for (int x = 0; x < width; ++x) bgra[4 * x + 3] = 0xFF;
}

}  // namespace marivelle::pictures
