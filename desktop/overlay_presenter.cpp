/*
 * Sets up an overlay surface through the platform's overlay device, fills it from the output image
 * and has it shown with a destination colour key. Set-up runs from device to primary surface to
 * capabilities to overlay, and stops at the first step that fails. Each fill then checks both
 * surfaces for loss, matches the overlay to the image's size, converts under two locks and shows
 * the result. One flag, holdsLastFill_, links the fills: it says whether converting only the
 * changed parts is enough.
 */
#include "desktop/overlay_presenter.h"

#include <bit>
#include <string>

#include "desktop/overlay_conversion.h"

namespace marivelle::desktop {
namespace {

using platform::OverlayPixelFormat;

// The creation attempts in order, with the format each one stands for.
struct Attempt {
  OverlayFormat format;
  OverlayPixelFormat pixels;
};

// The first attempt that succeeds wins, so the order is the preference: packed YUV, then RGB
// layouts, then no format at all. The RGB entries share one OverlayFormat because the conversion
// takes the actual masks from the overlay's lock.
const Attempt kAttempts[] = {
    {OverlayFormat::Uyvy, platform::fourCCFormat(platform::kFourCCUyvy)},
    {OverlayFormat::Yuy2, platform::fourCCFormat(platform::kFourCCYuy2)},
    {OverlayFormat::Rgb, platform::rgbFormat(16)},
    {OverlayFormat::Rgb, platform::rgbFormat(32)},
    {OverlayFormat::Rgb, platform::rgbFormat(32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu)},
    {OverlayFormat::Rgb, platform::rgbFormat(32, 0x000000FFu, 0x0000FF00u, 0x00FF0000u)},
    {OverlayFormat::Rgb, platform::rgbFormat(32, 0xFF000000u, 0x00FF0000u, 0x0000FF00u)},
    {OverlayFormat::Rgb, platform::rgbFormat(32, 0x0000FF00u, 0x00FF0000u, 0xFF000000u)},
    {OverlayFormat::Unspecified, OverlayPixelFormat{}},
};

// Scales an 8-bit component to the mask's width and moves it into place. With mask 0xF800 (5 bits,
// shift 11), 181 becomes 181 >> 3 = 22, then 22 << 11 = 0xB000. The mask must not be zero:
// countr_zero would give 32, and shifting a 32-bit value by that is undefined.
std::uint32_t part(std::uint8_t component, std::uint32_t mask) {
  const int bits = std::popcount(mask), shift = std::countr_zero(mask);
  const std::uint32_t top = bits >= 8 ? static_cast<std::uint32_t>(component) << (bits - 8)
                                      : static_cast<std::uint32_t>(component) >> (8 - bits);
  return top << shift;
}

}  // namespace

std::uint32_t colourKeyFor(const KeyColour& key, const std::optional<OverlayPixelFormat>& display) {
  // All three masks must be non-zero, as part() requires; one missing mask sends the whole key to
  // the fixed layout below, where red 255, green 0, blue 128 gives 0x8000FF.
  if (display && display->redMask != 0 && display->greenMask != 0 && display->blueMask != 0)
    return part(key.red, display->redMask) | part(key.green, display->greenMask) |
           part(key.blue, display->blueMask);
  return key.red | static_cast<std::uint32_t>(key.green) << 8 |
         static_cast<std::uint32_t>(key.blue) << 16;
}

bool OverlayPresenter::initDesktopOverlay(int screenWidth, int screenHeight, const KeyColour& key) {
  destination = windows_.screenArea();
  overlayWidth = screenWidth;
  overlayHeight = screenHeight;
  if (display_ == nullptr) return false;
  device_ = display_->createDevice();
  if (!device_) return false;
  if (!device_->setCooperativeLevel()) return false;
  primarySurface_ = device_->createPrimarySurface();
  if (!primarySurface_) return false;
  // The capabilities must be read before createOverlay: the check below needs them, and
  // createOverlaySurface picks its error message by them.
  if (!queryOverlayCaps()) return false;
  if (!overlayCaps.overlays || !overlayCaps.destinationColourKey) return false;
  return createOverlay(key);
}

bool OverlayPresenter::queryOverlayCaps() {
  if (!device_) return false;
  const std::optional<platform::OverlayCaps> caps = device_->caps();
  if (!caps) return false;
  overlayCaps = *caps;
  return true;
}

bool OverlayPresenter::createOverlay(const KeyColour& key) {
  if (!createOverlaySurface()) return false;
  colourKey = colourKeyFor(key, device_->displayMode());
  return true;
}

bool OverlayPresenter::createOverlaySurface() {
  holdsLastFill_ = false;
  for (const Attempt& attempt : kAttempts) {
    // Set before the try, so that on success it already names the format the conversion has to
    // write; when the loop runs out it is replaced by None.
    overlayFormat = attempt.format;
    overlaySurface_ = device_->createOverlaySurface(overlayWidth, overlayHeight, attempt.pixels);
    if (overlaySurface_) {
      // Kept so that followImageSize can make the overlay again in the same pixel format.
      createdWith_ = attempt.pixels;
      return true;
    }
  }
  overlayFormat = OverlayFormat::None;
  if (overlayCaps.fourCCOverlays) {
    if (!device_->fourCCCodes())
      windows_.messageBox(0, std::string(kFourCCFailedText), std::string(kOverlayErrorCaption),
                          platform::MessageBoxIcon::Warning);
  } else {
    windows_.messageBox(0, std::string(kNoFourCCText), std::string(kOverlayErrorCaption),
                        platform::MessageBoxIcon::Warning);
  }
  return false;
}

void OverlayPresenter::followImageSize(int width, int height) {
  // A refused size is remembered so that the surface is not destroyed and remade on every frame.
  // If 1280x720 is refused for a 1024x768 overlay, later 1280x720 images return here, while
  // another size is tried. A success clears the record.
  if (width == refusedWidth_ && height == refusedHeight_) return;
  // A display may hold one overlay only: the old one goes first, and comes back should the
  // new size be refused. The same attempt as before, so what the conversion writes stays.
  overlaySurface_.reset();
  if (auto surface = device_->createOverlaySurface(width, height, createdWith_)) {
    overlaySurface_ = std::move(surface);
    overlayWidth = width;
    overlayHeight = height;
    destination = windows_.screenArea();
    refusedWidth_ = refusedHeight_ = 0;
    return;
  }
  refusedWidth_ = width;
  refusedHeight_ = height;
  // This can fail too. The overlay is then null, created() turns false, and fills return early
  // from then on.
  overlaySurface_ = device_->createOverlaySurface(overlayWidth, overlayHeight, createdWith_);
}

bool OverlayPresenter::fillOverlay(gfx::Surface& outputImage) {
  return fill(outputImage, nullptr);
}

bool OverlayPresenter::fillOverlay(gfx::Surface& outputImage,
                                   std::span<const gfx::PixelRect> changed) {
  // The pointer separates two cases: null means convert everything, while an empty span means
  // nothing changed. It points at the parameter, which outlives the call.
  return fill(outputImage, &changed);
}

bool OverlayPresenter::fill(gfx::Surface& outputImage,
                            const std::span<const gfx::PixelRect>* changed) {
  if (!primarySurface_ || !overlaySurface_) return false;
  // What the surface showed is gone with its memory: the next frame fills it again, also
  // while paused.
  if (primarySurface_->isLost()) {
    primarySurface_->restore();
    overlayFilled = false;
    holdsLastFill_ = false;
    return false;
  }
  // Reached only when the primary surface is not lost, so with both lost, one fill restores the
  // primary, the next the overlay, and the one after that converts.
  if (overlaySurface_->isLost()) {
    if (overlaySurface_->restore()) overlaySurface_->flip();
    overlayFilled = false;
    holdsLastFill_ = false;
    return false;
  }
  const gfx::SurfaceDesc image = outputImage.getDesc();
  if (image.width != overlayWidth || image.height != overlayHeight) {
    followImageSize(image.width, image.height);
    holdsLastFill_ = false;
    if (!overlaySurface_) return false;
  }

  // The image is read where the refraction wrote it: no copy into a surface of our own.
  gfx::LockedRect source;
  if (gfx::failed(outputImage.lockRect(&source, gfx::kLockReadOnly))) return false;
  platform::OverlayLock overlay;
  const bool locked = overlaySurface_->lock(&overlay);
  // Parts are enough only on top of a complete earlier conversion; otherwise the areas outside
  // them would keep stale or undefined pixels.
  const bool inParts = changed != nullptr && holdsLastFill_;
  const bool converted =
      inParts ? convertPartsToOverlay(image, source, overlay, overlayFormat, *changed)
              : convertToOverlay(image, source, overlay, overlayFormat);
  outputImage.unlockRect();
  if (locked) overlaySurface_->unlock();
  if (inParts) {
    written_.clear();
    for (const gfx::PixelRect& r : *changed) written_.push_back({r.left, r.top, r.right, r.bottom});
    showChangedParts();
  } else {
    showOverlay();
  }
  // A failed lock or a refused conversion, such as an image whose size the overlay could not
  // follow, makes the next fill convert the whole image even if it is given parts.
  holdsLastFill_ = locked && converted;
  overlayFilled = true;
  return true;
}

bool OverlayPresenter::showChangedParts() {
  if (!primarySurface_ || !overlaySurface_) return false;
  if (primarySurface_->isLost() && !primarySurface_->restore()) return false;
  return overlaySurface_->updateChanged({0, 0, overlayWidth, overlayHeight}, *primarySurface_,
                                        destination, colourKey, written_);
}

bool OverlayPresenter::showOverlay() {
  if (!primarySurface_ || !overlaySurface_) return false;
  if (primarySurface_->isLost() && !primarySurface_->restore()) return false;
  return overlaySurface_->update({0, 0, overlayWidth, overlayHeight}, *primarySurface_, destination,
                                 colourKey);
}

bool OverlayPresenter::surfaceLost() const {
  return (primarySurface_ && primarySurface_->isLost()) ||
         (overlaySurface_ && overlaySurface_->isLost());
}

bool OverlayPresenter::desktopSeen() {
  return overlaySurface_ ? overlaySurface_->seen() : true;
}

void OverlayPresenter::release() {
  // Also run by the destructor; a second call finds null pointers and does nothing.
  holdsLastFill_ = false;
  overlaySurface_.reset();
  primarySurface_.reset();
  device_.reset();
}

}  // namespace marivelle::desktop
