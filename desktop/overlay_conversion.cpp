#include "desktop/overlay_conversion.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "kernels/overlay_kernels.h"

namespace marivelle::desktop {
namespace {

using platform::OverlayPixelFormat;

// One channel's place in an RGB pixel. The overlay's masks come from the display: a mask
// that is not one run of bits is taken from its lowest bit for as many bits as it has.
struct Channel {
  int shift = 0, bits = 0;
  explicit Channel(std::uint32_t mask)
      : shift(mask ? std::countr_zero(mask) : 0), bits(std::popcount(mask)) {}
  // The component in the channel's bits: the top bits of the byte, as the colour key takes
  // them, so the key and the water agree on what a colour is; a channel wider than a byte
  // repeats its top bits below it.
  std::uint32_t place(std::uint8_t component) const {
    if (bits == 0) return 0;
    std::uint32_t value;
    if (bits <= 8) {
      value = static_cast<std::uint32_t>(component) >> (8 - bits);
    } else {
      const int extra = (bits < 16 ? bits : 16) - 8;
      value = static_cast<std::uint32_t>(component) << extra |
              static_cast<std::uint32_t>(component) >> (8 - extra);
    }
    return value << shift;
  }
};

enum class Writer { Yuv, CopyRgb, PackRgb };

struct Plan {
  Writer writer = Writer::Yuv;
  kernels::YuvOrder order = kernels::YuvOrder::Yuy2;
  int bytesPerPixel = 2;
  std::uint32_t redMask = 0, greenMask = 0, blueMask = 0;
};

// How the overlay's pixels are laid out, by the format it was made in and what its lock says.
std::optional<Plan> planFor(const OverlayPixelFormat& lock, OverlayFormat format) {
  Plan plan;
  const auto rgb = [&]() -> std::optional<Plan> {
    Plan p;
    p.bytesPerPixel = lock.bitsPerPixel / 8;
    if (p.bytesPerPixel != 2 && p.bytesPerPixel != 4) return std::nullopt;
    p.redMask = lock.redMask;
    p.greenMask = lock.greenMask;
    p.blueMask = lock.blueMask;
    if ((p.redMask | p.greenMask | p.blueMask) == 0) {
      // No layout given: the usual one of its size.
      p.redMask = p.bytesPerPixel == 4 ? 0x00FF0000u : 0xF800u;
      p.greenMask = p.bytesPerPixel == 4 ? 0x0000FF00u : 0x07E0u;
      p.blueMask = p.bytesPerPixel == 4 ? 0x000000FFu : 0x001Fu;
    }
    const bool sameAsImage = p.bytesPerPixel == 4 && p.redMask == 0x00FF0000u &&
                             p.greenMask == 0x0000FF00u && p.blueMask == 0x000000FFu &&
                             std::endian::native == std::endian::little;
    p.writer = sameAsImage ? Writer::CopyRgb : Writer::PackRgb;
    return p;
  };
  switch (format) {
    case OverlayFormat::Uyvy:
      plan.order = kernels::YuvOrder::Uyvy;
      return plan;
    case OverlayFormat::Yuy2:
      return plan;
    case OverlayFormat::Rgb:
      if (lock.kind == OverlayPixelFormat::Kind::Rgb) return rgb();
      break;
    case OverlayFormat::Unspecified:
    case OverlayFormat::None:
      break;
  }
  // What the surface says it holds; YUY2 when it says nothing.
  if (lock.kind == OverlayPixelFormat::Kind::Rgb) return rgb();
  if (lock.kind == OverlayPixelFormat::Kind::FourCC && lock.fourCC == platform::kFourCCUyvy)
    plan.order = kernels::YuvOrder::Uyvy;
  return plan;
}

void packRgb(const kernels::OverlayRows& rows, const Plan& plan) {
  const Channel red(plan.redMask), green(plan.greenMask), blue(plan.blueMask);
  for (int y = 0; y < rows.height; ++y) {
    const std::uint8_t* src = rows.src + static_cast<std::ptrdiff_t>(y) * rows.srcPitch;
    std::uint8_t* dst = rows.dst + static_cast<std::ptrdiff_t>(y) * rows.dstPitch;
    for (int x = 0; x < rows.width; ++x, src += 4, dst += plan.bytesPerPixel) {
      const std::uint32_t pixel = red.place(src[2]) | green.place(src[1]) | blue.place(src[0]);
      if (plan.bytesPerPixel == 4) {
        std::memcpy(dst, &pixel, 4);
      } else {
        const auto narrow = static_cast<std::uint16_t>(pixel);
        std::memcpy(dst, &narrow, 2);
      }
    }
  }
}

}  // namespace

namespace {

// Whether the two sides can be converted at all, and how.
std::optional<Plan> planOf(const gfx::SurfaceDesc& source, const gfx::LockedRect& sourceLock,
                           const platform::OverlayLock& overlay, OverlayFormat format) {
  const int width = source.width, height = source.height;
  if (width != overlay.width || height != overlay.height) return std::nullopt;
  if (width <= 0 || height <= 0 || gfx::bytesPerPixel(source.format) != 4) return std::nullopt;
  if (sourceLock.bits == nullptr || overlay.bits == nullptr || sourceLock.pitch < 4 * width)
    return std::nullopt;
  std::optional<Plan> plan = planFor(overlay.format, format);
  if (!plan || overlay.pitch < plan->bytesPerPixel * width) return std::nullopt;
  return plan;
}

void convertRows(const kernels::OverlayRows& rows, const Plan& plan) {
  switch (plan.writer) {
    case Writer::Yuv:
      kernels::activeOverlayKernels().yuvRows(rows, plan.order);
      break;
    case Writer::CopyRgb:
      kernels::activeOverlayKernels().copyRows(rows);
      break;
    case Writer::PackRgb:
      packRgb(rows, plan);
      break;
  }
}

}  // namespace

bool convertToOverlay(const gfx::SurfaceDesc& sourceDescription, const gfx::LockedRect& sourceLock,
                      const platform::OverlayLock& overlay, OverlayFormat format) {
  const std::optional<Plan> plan = planOf(sourceDescription, sourceLock, overlay, format);
  if (!plan) return false;
  convertRows({sourceLock.bits, sourceLock.pitch, overlay.bits, overlay.pitch,
               sourceDescription.width, sourceDescription.height},
              *plan);
  return true;
}

bool convertPartsToOverlay(const gfx::SurfaceDesc& sourceDescription,
                           const gfx::LockedRect& sourceLock, const platform::OverlayLock& overlay,
                           OverlayFormat format, std::span<const gfx::PixelRect> parts) {
  const std::optional<Plan> plan = planOf(sourceDescription, sourceLock, overlay, format);
  if (!plan) return false;
  const int width = sourceDescription.width, height = sourceDescription.height;
  for (const gfx::PixelRect& part : parts) {
    int left = std::max(part.left, 0), right = std::min(part.right, width);
    const int top = std::max(part.top, 0), bottom = std::min(part.bottom, height);
    if (plan->writer == Writer::Yuv) {
      // A pair's two pixels make its four bytes together: both or neither. An odd last
      // pixel of the row pairs with itself, as in the whole conversion.
      left &= ~1;
      right = std::min(right + (right & 1), width);
    }
    if (left >= right || top >= bottom) continue;
    const kernels::OverlayRows rows{
        sourceLock.bits + static_cast<std::ptrdiff_t>(top) * sourceLock.pitch + 4 * left,
        sourceLock.pitch,
        overlay.bits + static_cast<std::ptrdiff_t>(top) * overlay.pitch +
            static_cast<std::ptrdiff_t>(plan->bytesPerPixel) * left,
        overlay.pitch,
        right - left,
        bottom - top};
    convertRows(rows, *plan);
  }
  return true;
}

}  // namespace marivelle::desktop
