/*
 * Creates a single-level texture, lends its texel memory through a lock, and keeps a second copy
 * decoded to 32-bit texels. Both create and unlockRect run expand, which passes each texel through
 * expandTexel. An atomic flag admits one lock at a time, and texels written under it reach the
 * decoded copy only at the unlock.
 */
#include "gfx/texture.h"

#include <cstring>
#include <new>

namespace marivelle::gfx {
namespace {

bool isTextureFormat(Format format) {
  switch (format) {
    case Format::A4R4G4B4:
    case Format::A8R8G8B8:
    case Format::X8R8G8B8:
    case Format::R5G6B5:
    case Format::A1R5G5B5:
    case Format::X1R5G5B5: return true;
    default: return false;
  }
}

// The top bits are repeated in the freed low bits, so both ends of the range are met: 31 gives 248
// | 7 = 255 and 0 stays 0, where a bare shift would stop at 248.
constexpr std::uint32_t widen5(std::uint32_t v) { return (v << 3) | (v >> 2); }
constexpr std::uint32_t widen6(std::uint32_t v) { return (v << 2) | (v >> 4); }
constexpr std::uint32_t argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

}  // namespace

std::uint32_t expandTexel(Format format, std::uint32_t t) {
  switch (format) {
    case Format::A4R4G4B4:
      // Multiplying a 4-bit value by 17 repeats its hex digit, so 0x8F08 becomes 0x88FF0088.
      return argb(((t >> 12) & 15) * 17, ((t >> 8) & 15) * 17, ((t >> 4) & 15) * 17, (t & 15) * 17);
    case Format::A8R8G8B8: return t;
    case Format::X8R8G8B8: return t | 0xFF000000u;
    case Format::R5G6B5: return argb(255, widen5((t >> 11) & 31), widen6((t >> 5) & 63), widen5(t & 31));
    case Format::A1R5G5B5:
      // The top bit alone decides alpha: 0x7C00 becomes 0x00FF0000 here but 0xFFFF0000 as
      // X1R5G5B5.
      return argb((t & 0x8000) ? 255 : 0, widen5((t >> 10) & 31), widen5((t >> 5) & 31), widen5(t & 31));
    case Format::X1R5G5B5: return argb(255, widen5((t >> 10) & 31), widen5((t >> 5) & 31), widen5(t & 31));
    default: return 0;
  }
}

Status Texture::create(int width, int height, int levels, std::uint32_t usage, Format format, Pool pool,
                       std::shared_ptr<Texture>* out) {
  if (out == nullptr) return kInvalidCall;
  out->reset();
  if (!isTextureFormat(format) || levels < 0 || levels > 1) return kInvalidCall;
  if ((usage & (kUsageRenderTarget | kUsageDepthStencil)) != 0) return kInvalidCall;
  if (width < 1 || height < 1 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) return kInvalidCall;
  try {
    std::shared_ptr<Texture> texture(new Texture(format, pool));
    if (!texture->memory_.allocate(width, height, bytesPerPixel(format))) return kOutOfMemory;
    texture->expanded_.resize(static_cast<std::size_t>(width) * height);
    // The zeros from resize are not yet right for formats without alpha: a zero R5G6B5 or X8R8G8B8
    // texel expands to 0xFF000000, opaque black.
    texture->expand();
    *out = std::move(texture);
    return kOk;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}

Status Texture::getLevelDesc(int level, SurfaceDesc* desc) const {
  if (level != 0 || desc == nullptr) return kInvalidCall;
  *desc = {format_, memory_.width(), memory_.height()};
  return kOk;
}

Status Texture::lockRect(int level, LockedRect* locked, std::uint32_t /*flags*/) {
  if (level != 0 || locked == nullptr) return kInvalidCall;
  bool expected = false;
  if (!locked_.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) return kInvalidCall;
  locked->pitch = memory_.pitch();
  locked->bits = memory_.data();
  return kOk;
}

Status Texture::unlockRect(int level) {
  if (level != 0) return kInvalidCall;
  bool expected = true;
  if (!locked_.compare_exchange_strong(expected, false, std::memory_order_acq_rel)) return kInvalidCall;
  expand();
  return kOk;
}

void Texture::expand() {
  const int w = memory_.width();
  const int bytes = bytesPerPixel(format_);
  for (int y = 0; y < memory_.height(); ++y) {
    const std::uint8_t* src = memory_.row(y);
    // Target rows are packed at w texels each, while source rows are found through row(), so
    // padding in the locked memory does not reach the decoded copy.
    std::uint32_t* dst = expanded_.data() + static_cast<std::size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      std::uint32_t t = 0;
      if (bytes == 2) {
        std::uint16_t v;
        // memcpy reads the texel without assuming that the byte pointer is aligned for a wider
        // type.
        std::memcpy(&v, src + 2 * x, 2);
        t = v;
      } else {
        std::memcpy(&t, src + 4 * x, 4);
      }
      dst[x] = expandTexel(format_, t);
    }
  }
}

}  // namespace marivelle::gfx
