/*
 * Obtains, clears and lets go of the bytes behind a PixelMemory. allocate makes an aligned block
 * of its own and adopt takes one made elsewhere; both release what was held, then check, and set
 * the fields last, so a false return leaves the object empty. A shared_ptr holds the block in both
 * cases, so release need not know where it came from.
 */
#include "gfx/pixel_memory.h"

#include <cstring>
#include <new>

namespace marivelle::gfx {
namespace {
constexpr std::size_t kRowAlignment = 64;
constexpr int kMinRowPadding = 16;

// Has to pass before a pitch is worked out: it limits a row to 16384 x 16 = 262144 bytes, so the
// int arithmetic cannot overflow.
bool sizeFits(int width, int height, int bytesPerPixel) {
  return width >= 1 && height >= 1 && width <= kMaxSurfaceSide && height <= kMaxSurfaceSide &&
         bytesPerPixel >= 1 && bytesPerPixel <= 16;
}

}  // namespace

int PixelMemory::pitchFor(int width, int bytesPerPixel) {
  const std::size_t bytes = static_cast<std::size_t>(width) * bytesPerPixel + kMinRowPadding;
  // Rounds up to whole blocks of 64: 12 pixels of 4 bytes need 48 + 16 = 64 and get 64, while 13
  // need 68 and get 128.
  return static_cast<int>((bytes + kRowAlignment - 1) / kRowAlignment * kRowAlignment);
}

void PixelMemory::release() {
  owner_.reset();
  data_ = nullptr;
  pitch_ = width_ = height_ = bytesPerPixel_ = 0;
}

bool PixelMemory::allocate(int width, int height, int bytesPerPixel) {
  release();
  if (!sizeFits(width, height, bytesPerPixel)) return false;
  const int pitch = pitchFor(width, bytesPerPixel);
  const std::size_t size = static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height);
  if (size > kMaxSurfaceBytes) return false;
  auto* p = static_cast<std::uint8_t*>(::operator new[](size, std::align_val_t{kRowAlignment}, std::nothrow));
  if (p == nullptr) return false;
  std::memset(p, 0, size);
  try {
    // The deleter has to name the same alignment as the new above; a mismatch is undefined
    // behaviour.
    owner_ = std::shared_ptr<void>(p, [](void* q) { ::operator delete[](q, std::align_val_t{kRowAlignment}); });
  } catch (const std::bad_alloc&) {
    return false;  // the shared_ptr's constructor has freed p
  }
  data_ = p;
  pitch_ = pitch;
  width_ = width;
  height_ = height;
  bytesPerPixel_ = bytesPerPixel;
  return true;
}

bool PixelMemory::adopt(std::shared_ptr<void> owner, std::uint8_t* data, int pitch, int width,
                        int height, int bytesPerPixel) {
  release();
  // The pitch test also turns away a negative pitch, which the cast to size_t below would make
  // huge.
  if (data == nullptr || !sizeFits(width, height, bytesPerPixel) ||
      pitch < width * bytesPerPixel)
    return false;
  if (static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height) > kMaxSurfaceBytes)
    return false;
  // Goes row by row so that the bytes past each row's end stay as the owner had them.
  for (int y = 0; y < height; ++y)
    std::memset(data + static_cast<std::size_t>(y) * pitch, 0,
                static_cast<std::size_t>(width) * bytesPerPixel);
  owner_ = std::move(owner);
  data_ = data;
  pitch_ = pitch;
  width_ = width;
  height_ = height;
  bytesPerPixel_ = bytesPerPixel;
  return true;
}

}  // namespace marivelle::gfx
