/*
 * Hands out zeroed, 64-byte-aligned pixel rows; allocate drops the old block first, so a failed
 * call leaves no data and zero sizes.
 */
#include "platform/gfx/pixel_memory.h"

#include <cstring>
#include <new>

namespace marivelle::gfx {
namespace {
constexpr std::size_t kRowAlignment = 64;
constexpr int kMinRowPadding = 16;
}  // namespace

// The block comes from the aligned operator new[], so it has to be freed with the same alignment.
void PixelMemory::AlignedDelete::operator()(std::uint8_t* p) const {
  ::operator delete[](p, std::align_val_t{kRowAlignment});
}

int PixelMemory::pitchFor(int width, int bytesPerPixel) {
  // At 4 bytes per pixel, width 12 gives 48 + 16 = 64 and a pitch of 64; width 13 gives 68,
  // rounded up to 128.
  const std::size_t bytes = static_cast<std::size_t>(width) * bytesPerPixel + kMinRowPadding;
  return static_cast<int>((bytes + kRowAlignment - 1) / kRowAlignment * kRowAlignment);
}

bool PixelMemory::allocate(int width, int height, int bytesPerPixel) {
  data_.reset();
  pitch_ = width_ = height_ = 0;
  if (width < 1 || height < 1 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) return false;
  if (bytesPerPixel < 1 || bytesPerPixel > 16) return false;
  const int pitch = pitchFor(width, bytesPerPixel);
  const std::size_t size = static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height);
  if (size > kMaxSurfaceBytes) return false;
  auto* p = static_cast<std::uint8_t*>(::operator new[](size, std::align_val_t{kRowAlignment}, std::nothrow));
  if (p == nullptr) return false;
  std::memset(p, 0, size);
  data_.reset(p);
  pitch_ = pitch;
  width_ = width;
  height_ = height;
  return true;
}

}  // namespace marivelle::gfx
