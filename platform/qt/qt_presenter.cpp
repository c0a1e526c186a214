/*
 * Passes a device's frames to its window and keeps the device's state in an atomic. requireReset()
 * turns Ready into NeedsReset, acceptReset() turns it back, and detach() makes it Lost, after
 * which frames and resets are refused.
 */
#include "platform/qt/qt_presenter.h"

namespace marivelle::platform {

platform::ClientSize WindowPresenter::clientSize() const {
  if (window_.isNull()) return {};
  const QSize size = window_->deviceSize();
  return {size.width(), size.height()};
}

platform::PresenterState WindowPresenter::state() const {
  // The QPointer turns null when the window is destroyed, so the device reads as lost even if
  // detach() was not called.
  if (window_.isNull()) return platform::PresenterState::Lost;
  return state_.load();
}

std::shared_ptr<platform::SharedFrame> WindowPresenter::shareFrame(int width, int height, int pitch) {
  if (window_.isNull() || state_.load() == platform::PresenterState::Lost) return nullptr;
  return window_->shareFrame(width, height, pitch);
}

bool WindowPresenter::present(const std::uint8_t* bgrx, int pitch, int width, int height) {
  // Only Lost refuses a frame: one presented while a reset is due still goes to the window.
  if (window_.isNull() || state_.load() == platform::PresenterState::Lost) return false;
  return window_->showFrame(bgrx, pitch, width, height);
}

bool WindowPresenter::presentChanged(const std::uint8_t* bgrx, int pitch, int width, int height,
                                     std::span<const Rect> changed) {
  if (window_.isNull() || state_.load() == platform::PresenterState::Lost) return false;
  return window_->showChanged(bgrx, pitch, width, height, changed);
}

std::int32_t WindowPresenter::acceptReset() {
  // A window that has gone refuses the reset as the drawing layer's lost device does.
  if (window_.isNull() || state_.load() == platform::PresenterState::Lost)
    return static_cast<std::int32_t>(0x88760868u);
  state_.store(platform::PresenterState::Ready);
  return 0;
}

void WindowPresenter::requireReset() {
  platform::PresenterState ready = platform::PresenterState::Ready;
  // The exchange succeeds only from Ready, so a lost device is not brought back as one that merely
  // needs a reset.
  state_.compare_exchange_strong(ready, platform::PresenterState::NeedsReset);
}

void WindowPresenter::detach() {
  state_.store(platform::PresenterState::Lost);
  window_.clear();
}

}  // namespace marivelle::platform
