#include "platform/qt/qt_presenter.h"

namespace marivelle::platform {

gfx::ClientSize WidgetPresenter::clientSize() const {
  if (widget_.isNull()) return {};
  const QSize size = widget_->deviceSize();
  return {size.width(), size.height()};
}

gfx::PresenterState WidgetPresenter::state() const {
  if (widget_.isNull()) return gfx::PresenterState::Lost;
  return state_.load();
}

bool WidgetPresenter::present(const std::uint8_t* bgrx, int pitch, int width, int height) {
  if (widget_.isNull() || state_.load() == gfx::PresenterState::Lost) return false;
  return widget_->showFrame(bgrx, pitch, width, height);
}

gfx::Status WidgetPresenter::acceptReset() {
  if (widget_.isNull() || state_.load() == gfx::PresenterState::Lost) return gfx::kDeviceLost;
  state_.store(gfx::PresenterState::Ready);
  return gfx::kOk;
}

void WidgetPresenter::requireReset() {
  gfx::PresenterState ready = gfx::PresenterState::Ready;
  state_.compare_exchange_strong(ready, gfx::PresenterState::NeedsReset);
}

void WidgetPresenter::detach() {
  state_.store(gfx::PresenterState::Lost);
  widget_.clear();
}

}  // namespace marivelle::platform
