/*
 * Copies presented frames into one tightly packed picture and keeps counts of what was put there.
 * A whole present replaces the picture; a partial one writes clipped rectangles into it, and falls
 * back to a whole present when the size differs. The device state moves between Ready, NeedsReset
 * and Lost, and acceptReset is the way back to Ready. One non-recursive mutex guards all of this,
 * so no method may call another locking one while holding it.
 */
#include "platform/memory/memory_presenter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace marivelle::platform {
namespace {
constexpr int kMaxSide = 16384;
// 2^29 bytes: 8192 rows of 65536 bytes just fit, while 16384 such rows are refused although both
// sides are within kMaxSide.
constexpr std::size_t kMaxFrameBytes = std::size_t{1} << 29;
// A window that has gone refuses a reset as the drawing layer's lost device does.
constexpr std::int32_t kDeviceLostStatus = static_cast<std::int32_t>(0x88760868u);

class MemoryFrame final : public SharedFrame {
 public:
  // Must succeed before bits() is of use. The pitch has to be positive here, whereas isFrame also
  // takes negative ones. The byte count is rounded up to a multiple of 64, as aligned_alloc
  // requires: 100 bytes become 128.
  bool allocate(int width, int height, int pitch) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || pitch < 4 * width) return false;
    const std::size_t bytes = static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height);
    if (bytes > kMaxFrameBytes) return false;
    // Rows on cache lines, as the device's own memory has them.
    memory_.reset(static_cast<std::uint8_t*>(std::aligned_alloc(64, (bytes + 63) / 64 * 64)));
    if (!memory_) return false;
    std::memset(memory_.get(), 0, bytes);
    pitch_ = pitch;
    return true;
  }
  std::uint8_t* bits() override { return memory_.get(); }
  int pitch() const override { return pitch_; }

 private:
  // Memory from aligned_alloc has to go back through std::free; the default deleter would call
  // delete on it.
  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint8_t, Free> memory_;
  int pitch_ = 0;
};

}  // namespace

// The caller owns the frame; the presenter keeps only a weak reference to the latest one, to
// recognise it in later presents. A refused request leaves the earlier reference in place.
std::shared_ptr<SharedFrame> MemoryPresenter::shareFrame(int width, int height, int pitch) {
  std::lock_guard lock(mutex_);
  if (!sharesFrames_) return nullptr;
  auto frame = std::make_shared<MemoryFrame>();
  if (!frame->allocate(width, height, pitch)) return nullptr;
  shared_ = frame;
  return frame;
}

void MemoryPresenter::setSharesFrames(bool shares) {
  std::lock_guard lock(mutex_);
  sharesFrames_ = shares;
}

int MemoryPresenter::sharedPresentCount() const {
  std::lock_guard lock(mutex_);
  return sharedPresents_;
}

MemoryPresenter::MemoryPresenter(int width, int height) : size_{width, height} {}

ClientSize MemoryPresenter::clientSize() const {
  std::lock_guard lock(mutex_);
  return size_;
}

PresenterState MemoryPresenter::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

namespace {

// A negative pitch is allowed: bgrx then points at the top row and each following row lies lower
// in memory.
bool isFrame(const std::uint8_t* bgrx, int pitch, int width, int height) {
  return bgrx != nullptr && width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide &&
         std::abs(pitch) >= 4 * width;
}

}  // namespace

// Only a lost device refuses a valid frame; one that needs a reset still takes it.
bool MemoryPresenter::present(const std::uint8_t* bgrx, int pitch, int width, int height) {
  std::lock_guard lock(mutex_);
  if (state_ == PresenterState::Lost) return false;
  if (!isFrame(bgrx, pitch, width, height)) return false;
  frame_.width = width;
  frame_.height = height;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  frame_.bgrx.resize(rowBytes * height);
  for (int y = 0; y < height; ++y)
    std::memcpy(frame_.bgrx.data() + rowBytes * y, bgrx + static_cast<std::ptrdiff_t>(y) * pitch, rowBytes);
  ++presents_;
  ++wholePresents_;
  // No value marks a whole frame, as opposed to an empty list of parts.
  lastChanged_.reset();
  pixelsPut_ += static_cast<std::int64_t>(width) * height;
  // Locking the weak reference first means a released frame is never matched, even if its address
  // has been used again.
  if (const std::shared_ptr<SharedFrame> shared = shared_.lock(); shared && shared->bits() == bgrx) ++sharedPresents_;
  return true;
}

bool MemoryPresenter::presentChanged(const std::uint8_t* bgrx, int pitch, int width, int height,
                                     std::span<const Rect> changed) {
  {
    // The inner block ends the lock before the fallback to present, which takes the same mutex and
    // would otherwise deadlock.
    std::lock_guard lock(mutex_);
    if (state_ == PresenterState::Lost) return false;
    if (!isFrame(bgrx, pitch, width, height)) return false;
    if (frame_.width == width && frame_.height == height) {
      // Starts an empty list, so a present without any visible part still reads as partial.
      lastChanged_.emplace();
      const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
      for (const Rect& r : changed) {
        // Clips to the frame, so the copy stays inside both buffers: left -5 and right 10 become 0
        // and 10.
        const Rect c{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, width),
                     std::min(r.bottom, height)};
        if (c.empty()) continue;
        lastChanged_->push_back(c);
        const std::size_t bytes = static_cast<std::size_t>(c.width()) * 4;
        for (int y = c.top; y < c.bottom; ++y)
          std::memcpy(frame_.bgrx.data() + rowBytes * y + static_cast<std::size_t>(c.left) * 4,
                      bgrx + static_cast<std::ptrdiff_t>(y) * pitch +
                          static_cast<std::ptrdiff_t>(c.left) * 4,
                      bytes);
        // Overlapping parts are counted once for each rectangle.
        pixelsPut_ += static_cast<std::int64_t>(c.width()) * c.height();
      }
      ++presents_;
      if (const std::shared_ptr<SharedFrame> shared = shared_.lock();
          shared && shared->bits() == bgrx)
        ++sharedPresents_;
      return true;
    }
  }
  return present(bgrx, pitch, width, height);
}

// Loss takes precedence over a status set by setResetResult. Only negative statuses are failures;
// zero or a positive one lets the reset through.
std::int32_t MemoryPresenter::acceptReset() {
  std::lock_guard lock(mutex_);
  if (state_ == PresenterState::Lost) return kDeviceLostStatus;
  if (resetResult_ < 0) return resetResult_;
  state_ = PresenterState::Ready;
  ++resets_;
  return 0;
}

void MemoryPresenter::loseDevice() {
  std::lock_guard lock(mutex_);
  state_ = PresenterState::Lost;
}

// Leads to NeedsReset and not to Ready, so presents work again but the device still has to be
// reset.
void MemoryPresenter::restoreDevice() {
  std::lock_guard lock(mutex_);
  if (state_ == PresenterState::Lost) state_ = PresenterState::NeedsReset;
}

void MemoryPresenter::requireReset() {
  std::lock_guard lock(mutex_);
  if (state_ != PresenterState::Lost) state_ = PresenterState::NeedsReset;
}

void MemoryPresenter::setResetResult(std::int32_t status) {
  std::lock_guard lock(mutex_);
  resetResult_ = status;
}

void MemoryPresenter::setClientSize(int width, int height) {
  std::lock_guard lock(mutex_);
  size_ = {width, height};
}

int MemoryPresenter::presentCount() const {
  std::lock_guard lock(mutex_);
  return presents_;
}

int MemoryPresenter::wholePresentCount() const {
  std::lock_guard lock(mutex_);
  return wholePresents_;
}

std::optional<std::vector<Rect>> MemoryPresenter::lastChanged() const {
  std::lock_guard lock(mutex_);
  return lastChanged_;
}

std::int64_t MemoryPresenter::pixelsPut() const {
  std::lock_guard lock(mutex_);
  return pixelsPut_;
}

int MemoryPresenter::resetCount() const {
  std::lock_guard lock(mutex_);
  return resets_;
}

PresentedFrame MemoryPresenter::lastFrame() const {
  std::lock_guard lock(mutex_);
  return frame_;
}

// The bytes lie as blue, green, red, unused, which a little-endian machine reads as 0xXXRRGGBB.
// Before the first present the picture is 0 by 0, so every position gives 0.
std::uint32_t MemoryPresenter::pixel(int x, int y) const {
  std::lock_guard lock(mutex_);
  if (x < 0 || y < 0 || x >= frame_.width || y >= frame_.height) return 0;
  std::uint32_t word;
  std::memcpy(&word, frame_.bgrx.data() + (static_cast<std::size_t>(y) * frame_.width + x) * 4, 4);
  return word;
}

}  // namespace marivelle::platform
