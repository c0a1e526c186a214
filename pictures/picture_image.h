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
  // A black picture; the pitch must hold a row.
  void allocate(int w, int h, int rowPitch) {
    width = w;
    height = h;
    pitch = rowPitch;
    pixels.assign(static_cast<std::size_t>(rowPitch) * h, 0);
  }
  void release() {
    width = height = pitch = 0;
    pixels = {};
  }
  std::uint8_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * pitch; }
  const std::uint8_t* row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * pitch; }
};

}  // namespace marivelle::pictures
