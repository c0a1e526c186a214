#pragma once
// An image surface: plain memory in one pixel format, reached through LockRect with the
// pitch it reports. The back buffer is a surface too; it is lockable only when the device
// was created with kPresentFlagLockableBackBuffer. Holding a shared_ptr is holding a
// reference; dropping it is the Release.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/gfx/gfx_types.h"
#include "platform/gfx/pixel_memory.h"

namespace marivelle::gfx {

class Surface {
 public:
  // kInvalidCall for a format without a memory layout (depth, unknown) or a side outside
  // 1..kMaxSurfaceSide; kOutOfMemory when the memory cannot be had. The content starts black.
  static Status create(Format format, int width, int height, bool lockable, std::shared_ptr<Surface>* out);

  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  SurfaceDesc getDesc() const { return {format_, memory_.width(), memory_.height()}; }

  // The whole surface; kInvalidCall when it is already locked or not lockable.
  Status lockRect(LockedRect* locked, std::uint32_t flags = 0);
  // kInvalidCall when it is not locked.
  Status unlockRect();
  bool isLocked() const { return locked_.load(std::memory_order_acquire); }

 private:
  friend class Device;
  Surface(Format format, bool lockable) : format_(format), lockable_(lockable) {}

  // Every access to the pixels settles a pending clear first.
  PixelMemory& memory() {
    settle();
    return memory_;
  }
  const PixelMemory& memory() const {
    settle();
    return memory_;
  }
  // A clear of the whole surface is kept as a pending fill until the pixels are next read
  // or written: the frame clears the back buffer and then copies a whole image over it,
  // and that copy makes the clear unobservable (overwriteWhole drops it). The word is
  // written to every pixel of every row, the row padding left alone.
  void fillLater(std::uint32_t word) { pendingFill_ = word; }
  void overwriteWhole() { pendingFill_.reset(); }
  void settle() const;

  Format format_;
  bool lockable_;
  std::atomic<bool> locked_{false};
  mutable PixelMemory memory_;
  mutable std::optional<std::uint32_t> pendingFill_;
};

}  // namespace marivelle::gfx
