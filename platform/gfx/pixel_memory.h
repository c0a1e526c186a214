#pragma once
// Row-padded pixel storage behind surfaces and textures. Rows are padded so that the pitch
// is never width x bytes per pixel: code that forgets the reported pitch shows its fault at
// once instead of on the one machine whose driver pads.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace marivelle::gfx {

inline constexpr int kMaxSurfaceSide = 16384;
inline constexpr std::size_t kMaxSurfaceBytes = std::size_t{1} << 29;

class PixelMemory {
 public:
  // At least 16 bytes of padding per row, rounded up to a multiple of 64 bytes, so rows start
  // on cache-line boundaries as well.
  static int pitchFor(int width, int bytesPerPixel);

  // Zero-filled rows; false (and nothing held) for a size outside 1..kMaxSurfaceSide, more
  // than kMaxSurfaceBytes or no memory.
  bool allocate(int width, int height, int bytesPerPixel);

  std::uint8_t* data() { return data_.get(); }
  const std::uint8_t* data() const { return data_.get(); }
  std::uint8_t* row(int y) { return data_.get() + static_cast<std::size_t>(y) * pitch_; }
  const std::uint8_t* row(int y) const { return data_.get() + static_cast<std::size_t>(y) * pitch_; }
  int pitch() const { return pitch_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  struct AlignedDelete {
    void operator()(std::uint8_t* p) const;
  };
  std::unique_ptr<std::uint8_t[], AlignedDelete> data_;
  int pitch_ = 0;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace marivelle::gfx
