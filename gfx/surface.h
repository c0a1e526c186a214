#pragma once
// An image surface: plain memory in one pixel format, reached through LockRect with the
// pitch it reports. The back buffer is a surface too; it is lockable only when the device
// was created with kPresentFlagLockableBackBuffer. Holding a shared_ptr is holding a
// reference; dropping it is the Release.
//
// A view of the back buffer (Device::createBackBufferView) is an image surface that shares
// the back buffer's memory, so an image written into it is already the frame the window
// shows. It reads as a separate image would: what the back buffer draws over it is saved
// first and put back when the view is next used. Writing the view replaces the back
// buffer's content, which is defined again after the next copy from the view.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "gfx/gfx_types.h"
#include "gfx/pixel_memory.h"
#include "platform/presenter.h"

namespace marivelle::gfx {

struct PixelRect {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  bool empty() const { return right <= left || bottom <= top; }
};

class Surface {
 public:
  // kInvalidCall for a format without a memory layout (depth, unknown) or a side outside
  // 1..kMaxSurfaceSide; kOutOfMemory when the memory cannot be had. The content starts black.
  static Status create(Format format, int width, int height, bool lockable, std::shared_ptr<Surface>* out);

  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  ~Surface();

  SurfaceDesc getDesc() const { return {format_, store_->pixels.width(), store_->pixels.height()}; }

  // The whole surface; kInvalidCall when it is already locked or not lockable.
  Status lockRect(LockedRect* locked, std::uint32_t flags = 0);
  // kInvalidCall when it is not locked.
  Status unlockRect();
  bool isLocked() const { return locked_.load(std::memory_order_acquire); }

 private:
  friend class Device;
  // The pixels behind a surface, or behind the back buffer and its view.
  struct Store {
    PixelMemory pixels;
    // Set when the pixels are the window's: written only once it has read the last frame.
    std::shared_ptr<platform::SharedFrame> frame;
    // A clear of the whole back buffer not yet written: the frame clears the back buffer
    // and then copies a whole image over it, which makes the clear unobservable. The word
    // goes to every pixel of every row, the row padding left alone.
    std::optional<std::uint32_t> pendingFill;
    // What the back buffer drew over its view since the view was last used, in the order
    // saved; `savedWhole` when all of it was saved at once instead.
    std::atomic<bool> hasView{false};
    std::vector<PixelRect> savedRects;
    std::vector<std::uint8_t> savedBytes;
    bool savedWhole = false;

    void beforeWrite();
    void settleFill();
    void saveForView(const PixelRect& area);
    void restoreView();
    std::size_t imageBytes() const { return pixels.rowBytes() * static_cast<std::size_t>(pixels.height()); }
  };
  enum class Role { Image, BackBuffer, View };

  Surface(Format format, bool lockable, Role role, std::shared_ptr<Store> store)
      : format_(format), lockable_(lockable), role_(role), store_(std::move(store)) {}
  // The back buffer in the window's memory, and a view of it.
  static Status createOn(std::shared_ptr<platform::SharedFrame> frame, Format format, int width, int height,
                         bool lockable, std::shared_ptr<Surface>* out);
  static Status createView(const std::shared_ptr<Surface>& backBuffer, std::shared_ptr<Surface>* out);
  bool sharesPixelsWith(const Surface& other) const { return store_ == other.store_; }
  PixelRect whole() const { return {0, 0, store_->pixels.width(), store_->pixels.height()}; }

  // Every access goes through one of these, so a pending clear, what a view needs kept and
  // the window's reading are all settled first. `area` is what the write may touch.
  const PixelMemory& pixelsToRead();
  PixelMemory& pixelsToWrite(const PixelRect& area);
  // A clear of the whole surface, written when the pixels are next used.
  void fillLater(std::uint32_t word);
  // The whole image is about to be replaced: a pending clear and what was saved for a view
  // no longer matter.
  PixelMemory& pixelsToReplace();
  // The back buffer takes its view's image: nothing to copy, only what was drawn over the
  // view to put back.
  void takeFromView();

  Format format_;
  bool lockable_;
  Role role_;
  std::atomic<bool> locked_{false};
  std::shared_ptr<Store> store_;
};

}  // namespace marivelle::gfx
