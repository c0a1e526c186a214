/*
 * Plays the window in memory: a present is copied into a tightly packed frame that a test can read
 * back, and the window's state decides whether presents and resets go through. loseDevice leads to
 * Lost, restoreDevice from there to NeedsReset, and an accepted reset to Ready. One mutex guards
 * state, counters and frame, so a test may change the window from one thread while a device
 * presents from another.
 */
#include "platform/fake/memory_presenter.h"

#include <cstdlib>
#include <cstring>

#include "platform/gfx/pixel_memory.h"

namespace marivelle::gfx {
namespace {
constexpr int kMaxSide = 16384;

class MemoryFrame final : public SharedFrame {
 public:
  bool allocate(int width, int height) { return memory_.allocate(width, height, 4); }
  std::uint8_t* bits() override { return memory_.data(); }
  int pitch() const override { return memory_.pitch(); }

 private:
  PixelMemory memory_;
};

}  // namespace

// The caller owns the frame; only a weak reference to the newest one stays here, enough for
// present to recognise its memory. On null, Device::buildBuffers makes a surface of its own.
std::shared_ptr<SharedFrame> MemoryPresenter::shareFrame(int width, int height) {
  std::lock_guard lock(mutex_);
  if (!sharesFrames_) return nullptr;
  auto frame = std::make_shared<MemoryFrame>();
  if (!frame->allocate(width, height)) return nullptr;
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

bool MemoryPresenter::present(const std::uint8_t* bgrx, int pitch, int width, int height) {
  std::lock_guard lock(mutex_);
  if (state_ == PresenterState::Lost) return false;
  // Checked before frame_ is touched, so a refused present leaves the last frame readable. Only
  // the magnitude of the pitch counts, since rows may run upwards in memory: 640 pixels need 2560
  // bytes either way.
  if (bgrx == nullptr || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
      std::abs(pitch) < 4 * width)
    return false;
  frame_.width = width;
  frame_.height = height;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  frame_.bgrx.resize(rowBytes * height);
  for (int y = 0; y < height; ++y)
    std::memcpy(frame_.bgrx.data() + rowBytes * y, bgrx + static_cast<std::ptrdiff_t>(y) * pitch, rowBytes);
  ++presents_;
  // Counted only when the newest lent frame is still alive and the caller passed its very address;
  // equal pixels elsewhere do not count.
  if (const std::shared_ptr<SharedFrame> shared = shared_.lock(); shared && shared->bits() == bgrx) ++sharedPresents_;
  return true;
}

Status MemoryPresenter::acceptReset() {
  std::lock_guard lock(mutex_);
  if (state_ == PresenterState::Lost) return kDeviceLost;
  // A scripted failure leaves the state and the count alone, so the device can try again.
  if (failed(resetResult_)) return resetResult_;
  state_ = PresenterState::Ready;
  ++resets_;
  return kOk;
}

void MemoryPresenter::loseDevice() {
  std::lock_guard lock(mutex_);
  state_ = PresenterState::Lost;
}

void MemoryPresenter::restoreDevice() {
  std::lock_guard lock(mutex_);
  if (state_ == PresenterState::Lost) state_ = PresenterState::NeedsReset;
}

void MemoryPresenter::requireReset() {
  std::lock_guard lock(mutex_);
  // A lost window must come back through restoreDevice first.
  if (state_ != PresenterState::Lost) state_ = PresenterState::NeedsReset;
}

void MemoryPresenter::setResetResult(Status status) {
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

int MemoryPresenter::resetCount() const {
  std::lock_guard lock(mutex_);
  return resets_;
}

PresentedFrame MemoryPresenter::lastFrame() const {
  std::lock_guard lock(mutex_);
  return frame_;
}

std::uint32_t MemoryPresenter::pixel(int x, int y) const {
  std::lock_guard lock(mutex_);
  if (x < 0 || y < 0 || x >= frame_.width || y >= frame_.height) return 0;
  std::uint32_t word;
  std::memcpy(&word, frame_.bgrx.data() + (static_cast<std::size_t>(y) * frame_.width + x) * 4, 4);
  return word;
}

}  // namespace marivelle::gfx
