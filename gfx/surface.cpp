/*
 * Hands out pixel memory for images, the back buffer and its view, and settles postponed work
 * before each access. A view and its back buffer point at the same Store, and the surface's role
 * decides which steps run. On the back buffer, a pending fill is written and the pixels about to
 * be covered are saved while a view exists; on the view, the saved pieces are copied back or,
 * before a full replacement, dropped. Paths that hand out pixels for writing end in beforeWrite,
 * so the wait for the window comes just ahead of the change.
 */
#include "gfx/surface.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace marivelle::gfx {
namespace {

bool contains(const PixelRect& outer, const PixelRect& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

}  // namespace

Status Surface::create(Format format, int width, int height, bool lockable, std::shared_ptr<Surface>* out) {
  if (out == nullptr) return kInvalidCall;
  out->reset();
  const int bytes = bytesPerPixel(format);
  if (bytes == 0 || width < 1 || height < 1 || width > kMaxSurfaceSide || height > kMaxSurfaceSide)
    return kInvalidCall;
  try {
    auto store = std::make_shared<Store>();
    if (!store->pixels.allocate(width, height, bytes)) return kOutOfMemory;
    out->reset(new Surface(format, lockable, Role::Image, std::move(store)));
    return kOk;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}

Status Surface::createOn(std::shared_ptr<platform::SharedFrame> frame, Format format, int width, int height,
                         bool lockable, std::shared_ptr<Surface>* out) {
  out->reset();
  const int bytes = bytesPerPixel(format);
  if (!frame || bytes == 0) return kInvalidCall;
  try {
    auto store = std::make_shared<Store>();
    std::uint8_t* bits = frame->bits();
    const int pitch = frame->pitch();
    // frame is still needed as an argument here, so it moves into the store only afterwards.
    if (!store->pixels.adopt(frame, bits, pitch, width, height, bytes)) return kInvalidCall;
    store->frame = std::move(frame);
    out->reset(new Surface(format, lockable, Role::BackBuffer, std::move(store)));
    return kOk;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}

Status Surface::createView(const std::shared_ptr<Surface>& backBuffer, std::shared_ptr<Surface>* out) {
  out->reset();
  Store& store = *backBuffer->store_;
  // One view at a time: the store has a single list of saved pieces, and ~Surface turns hasView
  // off when the view goes.
  if (store.hasView.load()) return kInvalidCall;
  try {
    // The surface is made before the store is touched, so running out of memory leaves the back
    // buffer's state as it was.
    out->reset(new Surface(backBuffer->format_, true, Role::View, backBuffer->store_));
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  // A new image starts black, as one of its own would; the back buffer's content is
  // undefined from here until the next copy from the view.
  store.savedRects.clear();
  store.savedBytes.clear();
  store.savedWhole = false;
  store.hasView.store(true);
  store.beforeWrite();
  for (int y = 0; y < store.pixels.height(); ++y) std::memset(store.pixels.row(y), 0, store.pixels.rowBytes());
  return kOk;
}

// Only a view has something to undo. With hasView off, saveForView returns at once; the saved
// pieces are dropped, not copied back, so the back buffer keeps what it has drawn.
Surface::~Surface() {
  if (role_ != Role::View) return;
  store_->hasView.store(false);
  store_->savedRects.clear();
  store_->savedBytes = {};
  store_->savedWhole = false;
}

Status Surface::lockRect(LockedRect* locked, std::uint32_t /*flags*/) {
  if (locked == nullptr || !lockable_) return kInvalidCall;
  bool expected = false;
  if (!locked_.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) return kInvalidCall;
  // The caller may write anywhere until the unlock, so the area is the whole surface; for a back
  // buffer with a view this saves the complete image up front. The flag is taken first, so a
  // refused lock changes no pixels.
  PixelMemory& pixels = pixelsToWrite(whole());
  locked->pitch = pixels.pitch();
  locked->bits = pixels.data();
  return kOk;
}

Status Surface::unlockRect() {
  bool expected = true;
  if (!locked_.compare_exchange_strong(expected, false, std::memory_order_acq_rel)) return kInvalidCall;
  return kOk;
}

const PixelMemory& Surface::pixelsToRead() {
  if (role_ == Role::View) {
    store_->restoreView();
  } else {
    store_->settleFill();
  }
  return store_->pixels;
}

PixelMemory& Surface::pixelsToWrite(const PixelRect& area) {
  if (role_ == Role::View) {
    store_->restoreView();
  } else {
    store_->settleFill();
    if (role_ == Role::BackBuffer) store_->saveForView(area);
  }
  store_->beforeWrite();
  return store_->pixels;
}

PixelMemory& Surface::pixelsToReplace() {
  if (role_ == Role::View) {
    store_->savedRects.clear();
    store_->savedBytes.clear();
    store_->savedWhole = false;
  } else {
    // An unwritten fill can be forgotten, because every pixel is about to change. The view's image
    // may still be in memory, though, and has to be saved before the caller overwrites it.
    store_->pendingFill.reset();
    if (role_ == Role::BackBuffer) store_->saveForView(whole());
  }
  store_->beforeWrite();
  return store_->pixels;
}

void Surface::fillLater(std::uint32_t word) { store_->pendingFill = word; }

void Surface::takeFromView() {
  // With the pieces back, the shared pixels are the view's image. The pending fill must go too, or
  // the next settleFill would paint over it.
  store_->restoreView();
  store_->pendingFill.reset();
}

void Surface::Store::beforeWrite() {
  if (frame) frame->waitUntilRead();
}

void Surface::Store::settleFill() {
  if (!pendingFill) return;
  const std::uint32_t word = *pendingFill;
  pendingFill.reset();
  // The fill overwrites the view's image, so that is saved first. The loop below writes four bytes
  // per pixel, which fits only formats of that size.
  saveForView({0, 0, pixels.width(), pixels.height()});
  beforeWrite();
  for (int y = 0; y < pixels.height(); ++y) {
    std::uint8_t* row = pixels.row(y);
    for (int x = 0; x < pixels.width(); ++x) std::memcpy(row + 4 * x, &word, 4);
  }
}

void Surface::Store::saveForView(const PixelRect& wanted) {
  if (!hasView.load(std::memory_order_relaxed) || savedWhole) return;
  const PixelRect all{0, 0, pixels.width(), pixels.height()};
  PixelRect area{std::max(wanted.left, 0), std::max(wanted.top, 0), std::min(wanted.right, all.right),
                 std::min(wanted.bottom, all.bottom)};
  if (area.empty()) return;
  for (const PixelRect& r : savedRects)
    if (contains(r, area)) return;  // what lies under it is saved already
  const std::size_t bpp = pixels.rowBytes() / static_cast<std::size_t>(pixels.width());
  const auto bytesOf = [bpp](const PixelRect& r) {
    return static_cast<std::size_t>(r.right - r.left) * bpp * static_cast<std::size_t>(r.bottom - r.top);
  };
  // Past half the image one copy of all of it is cheaper than more pieces, and nothing
  // needs saving after it.
  if (savedBytes.size() + bytesOf(area) > imageBytes() / 2) area = all;
  // For a 100 x 100 image of 4-byte pixels, half is 20,000 bytes: 15,000 saved plus 6,000 wanted
  // passes that, so area becomes the full image and savedWhole stops further saving until the
  // pieces are restored or dropped.
  if (contains(area, all)) savedWhole = true;
  const std::size_t rowBytes = static_cast<std::size_t>(area.right - area.left) * bpp;
  const std::size_t at = savedBytes.size();
  // Pieces lie back to back in the order of savedRects, their rows packed without padding.
  // restoreView finds them by size alone, so bytes and rectangles must be added in step.
  savedBytes.resize(at + bytesOf(area));
  for (int y = area.top; y < area.bottom; ++y)
    std::memcpy(savedBytes.data() + at + static_cast<std::size_t>(y - area.top) * rowBytes,
                pixels.row(y) + static_cast<std::size_t>(area.left) * bpp, rowBytes);
  savedRects.push_back(area);
}

void Surface::Store::restoreView() {
  if (savedRects.empty()) return;
  beforeWrite();
  const std::size_t bpp = pixels.rowBytes() / static_cast<std::size_t>(pixels.width());
  // Latest first: a later piece may hold what an earlier draw left, which the earlier piece
  // then puts right.
  std::size_t end = savedBytes.size();
  for (auto r = savedRects.rbegin(); r != savedRects.rend(); ++r) {
    const std::size_t rowBytes = static_cast<std::size_t>(r->right - r->left) * bpp;
    // Pieces are located from the end: with sizes 400 and 600, end starts at 1000, the second
    // piece begins at 400, and the first then ends at 400 and begins at 0.
    const std::size_t at = end - rowBytes * static_cast<std::size_t>(r->bottom - r->top);
    for (int y = r->top; y < r->bottom; ++y)
      std::memcpy(pixels.row(y) + static_cast<std::size_t>(r->left) * bpp,
                  savedBytes.data() + at + static_cast<std::size_t>(y - r->top) * rowBytes, rowBytes);
    end = at;
  }
  savedRects.clear();
  savedBytes.clear();
  savedWhole = false;
}

}  // namespace marivelle::gfx
