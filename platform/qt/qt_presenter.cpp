/*
 * Passes frames and size queries on to a window while there is one, and keeps the state that
 * decides whether they are accepted. requireReset and acceptReset move between Ready and
 * NeedsReset; detach sets Lost, which no method here leaves again.
 */
#include "platform/qt/qt_presenter.h"

namespace marivelle::platform {

gfx::ClientSize WindowPresenter::clientSize() const {
  if (window_.isNull()) return {};
  const QSize size = window_->deviceSize();
  return {size.width(), size.height()};
}

gfx::PresenterState WindowPresenter::state() const {
  if (window_.isNull()) return gfx::PresenterState::Lost;
  return state_.load();
}

std::shared_ptr<gfx::SharedFrame> WindowPresenter::shareFrame(int width, int height) {
  if (window_.isNull() || state_.load() == gfx::PresenterState::Lost) return nullptr;
  return window_->shareFrame(width, height);
}

// Only Lost turns a frame away: in NeedsReset it still goes to the window.
bool WindowPresenter::present(const std::uint8_t* bgrx, int pitch, int width, int height) {
  if (window_.isNull() || state_.load() == gfx::PresenterState::Lost) return false;
  return window_->showFrame(bgrx, pitch, width, height);
}

gfx::Status WindowPresenter::acceptReset() {
  if (window_.isNull() || state_.load() == gfx::PresenterState::Lost) return gfx::kDeviceLost;
  state_.store(gfx::PresenterState::Ready);
  return gfx::kOk;
}

void WindowPresenter::requireReset() {
  gfx::PresenterState ready = gfx::PresenterState::Ready;
  // The exchange succeeds only from Ready, so a Lost set by detach is never overwritten.
  state_.compare_exchange_strong(ready, gfx::PresenterState::NeedsReset);
}

void WindowPresenter::detach() {
  state_.store(gfx::PresenterState::Lost);
  window_.clear();
}

}  // namespace marivelle::platform
