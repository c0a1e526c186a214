/*
 * Creates surfaces and lends out their pixels under an exclusive lock flag. A whole-surface clear
 * may still be waiting in pendingFill_, so lockRect carries it out before it gives away the raw
 * pointer, past which nothing could settle it.
 */
#include "platform/gfx/surface.h"

#include <cstring>

#include <new>

namespace marivelle::gfx {

Status Surface::create(Format format, int width, int height, bool lockable, std::shared_ptr<Surface>* out) {
  if (out == nullptr) return kInvalidCall;
  out->reset();
  const int bytes = bytesPerPixel(format);
  if (bytes == 0 || width < 1 || height < 1 || width > kMaxSurfaceSide || height > kMaxSurfaceSide)
    return kInvalidCall;
  try {
    // The constructor is private, which std::make_shared could not reach.
    std::shared_ptr<Surface> surface(new Surface(format, lockable));
    if (!surface->memory_.allocate(width, height, bytes)) return kOutOfMemory;
    *out = std::move(surface);
    return kOk;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}

Status Surface::lockRect(LockedRect* locked, std::uint32_t /*flags*/) {
  if (locked == nullptr || !lockable_) return kInvalidCall;
  bool expected = false;
  // Test and set are one atomic step, so of two simultaneous callers just one gets the pixels.
  if (!locked_.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) return kInvalidCall;
  settle();
  locked->pitch = memory_.pitch();
  locked->bits = memory_.data();
  return kOk;
}

void Surface::settle() const {
  if (!pendingFill_) return;
  const std::uint32_t word = *pendingFill_;
  pendingFill_.reset();
  for (int y = 0; y < memory_.height(); ++y) {
    std::uint8_t* row = memory_.row(y);
    // Each pixel takes the word's four bytes, so a pending fill presupposes a four-byte format.
    for (int x = 0; x < memory_.width(); ++x) std::memcpy(row + 4 * x, &word, 4);
  }
}

Status Surface::unlockRect() {
  bool expected = true;
  if (!locked_.compare_exchange_strong(expected, false, std::memory_order_acq_rel)) return kInvalidCall;
  return kOk;
}

}  // namespace marivelle::gfx
