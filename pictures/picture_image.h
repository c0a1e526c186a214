#pragma once
// One picture at the screen's size in system memory: rows of `pitch` bytes, 4 bytes per
// pixel in the order blue, green, red and a byte that carries nothing. The two pictures a
// cross-fade runs between share one size and pitch.

#include <cstdint>
#include <vector>

namespace marivelle::pictures {

struct PictureImage {
  int width = 0;
  int height = 0;
  int pitch = 0;
  std::vector<std::uint8_t> pixels;

  bool empty() const { return pixels.empty(); }
  // An opaque black picture; the pitch must hold a row. The fourth byte of every pixel is
  // 0xFF from here on, as every decoded picture has it, so that no frame made from the
  // pictures ever needs it set for a display that reads it as alpha.
  void allocate(int w, int h, int rowPitch) {
    width = w;
    height = h;
    pitch = rowPitch;
    pixels.assign(static_cast<std::size_t>(rowPitch) * h, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) row(y)[4 * x + 3] = 0xFF;
  }
  void release() {
    width = height = pitch = 0;
    pixels = {};
  }
  std::uint8_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * pitch; }
  const std::uint8_t* row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * pitch; }
};

}  // namespace marivelle::pictures
