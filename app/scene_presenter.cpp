#include "app/scene_presenter.h"

namespace marivelle::app {

bool ScenePresenter::sceneSeen() {
  // The water of desktop mode shows behind every window, not in ours: it is seen while any
  // of the desktop is.
  if (mode_ == Mode::Desktop) return overlay.desktopSeen();
  return window_ == 0 || windows_.windowSeen(window_);
}

bool ScenePresenter::present(const frame::PresentedFrame& frame) {
  if (mode_ != Mode::Desktop)
    return frame.device != nullptr && gfx::succeeded(frame.device->present());
  if (!outputImage) return false;
  if (!frame.changed && overlay.overlayFilled && !overlay.surfaceLost()) return false;
  return overlay.fillOverlay(*outputImage);
}

void ScenePresenter::release() {
  overlay.release();
  outputImage.reset();
}

}  // namespace marivelle::app
