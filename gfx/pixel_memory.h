#pragma once
// Row-padded pixel storage behind surfaces and textures. Rows are padded so that the pitch
// is never width x bytes per pixel: code that forgets the reported pitch shows its fault at
// once instead of on the one machine whose driver pads.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace marivelle::gfx {

inline constexpr int kMaxSurfaceSide = 16384;
inline constexpr std::size_t kMaxSurfaceBytes = std::size_t{1} << 29;

class PixelMemory {
 public:
  PixelMemory() = default;
  PixelMemory(const PixelMemory&) = delete;
  PixelMemory& operator=(const PixelMemory&) = delete;
  PixelMemory(PixelMemory&& other) noexcept { *this = std::move(other); }
  PixelMemory& operator=(PixelMemory&& other) noexcept {
    if (this != &other) {
      owner_ = std::move(other.owner_);
      data_ = std::exchange(other.data_, nullptr);
      pitch_ = std::exchange(other.pitch_, 0);
      width_ = std::exchange(other.width_, 0);
      height_ = std::exchange(other.height_, 0);
      bytesPerPixel_ = std::exchange(other.bytesPerPixel_, 0);
    }
    return *this;
  }

  // At least 16 bytes of padding per row, rounded up to a multiple of 64 bytes, so rows start
  // on cache-line boundaries as well.
  static int pitchFor(int width, int bytesPerPixel);

  // Zero-filled rows; false (and nothing held) for a size outside 1..kMaxSurfaceSide, more
  // than kMaxSurfaceBytes or no memory.
  bool allocate(int width, int height, int bytesPerPixel);
  // Rows in memory someone else made (the window's), kept alive by `owner`; false (and
  // nothing held) for a size out of range or a pitch shorter than a row. Zero-filled too.
  bool adopt(std::shared_ptr<void> owner, std::uint8_t* data, int pitch, int width, int height,
             int bytesPerPixel);

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::uint8_t* row(int y) { return data_ + static_cast<std::size_t>(y) * pitch_; }
  const std::uint8_t* row(int y) const { return data_ + static_cast<std::size_t>(y) * pitch_; }
  std::size_t rowBytes() const { return static_cast<std::size_t>(width_) * bytesPerPixel_; }
  int pitch() const { return pitch_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  std::shared_ptr<void> owner_;
  std::uint8_t* data_ = nullptr;
  void release();

  int pitch_ = 0;
  int width_ = 0;
  int height_ = 0;
  int bytesPerPixel_ = 0;
};

}  // namespace marivelle::gfx
