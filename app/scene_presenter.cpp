#include "app/scene_presenter.h"

namespace marivelle::app {

bool ScenePresenter::sceneSeen() {
  // The water of desktop mode shows behind every window, not in ours: it is seen while any
  // of the desktop is.
  if (mode_ == Mode::Desktop) return overlay.desktopSeen();
  return window_ == 0 || windows_.windowSeen(window_);
}

bool ScenePresenter::changedParts(std::vector<gfx::PixelRect>* parts) {
  parts->clear();
  if (!changesOnly_ || wholeNext_) return false;
  // Tiles of another grid than the image's (nothing written yet) count as all of it.
  if (pending_.all()) return false;
  for (const water::PixelRect& r : pending_.rectangles(kMaxChangedRects))
    parts->push_back({r.left, r.top, r.right, r.bottom});
  parts->insert(parts->end(), drawnBefore_.begin(), drawnBefore_.end());
  parts->insert(parts->end(), drawnNow_.begin(), drawnNow_.end());
  return true;
}

void ScenePresenter::shown() {
  pending_.reset(pending_.grid(), false);
  drawnBefore_.swap(drawnNow_);
  drawnNow_.clear();
  wholeNext_ = false;
}

bool ScenePresenter::present(const frame::PresentedFrame& frame) {
  if (mode_ != Mode::Desktop) {
    if (frame.device == nullptr) return false;
    const bool inParts = changedParts(&parts_);
    const bool ok =
        gfx::succeeded(inParts ? frame.device->presentChanged(parts_) : frame.device->present());
    // What was drawn for this frame is drawn again by the next whatever happened.
    if (ok) {
      shown();
    } else {
      drawnNow_.clear();
    }
    return ok;
  }
  if (!outputImage) return false;
  if (!frame.changed && overlay.overlayFilled && !overlay.surfaceLost()) return false;
  const bool inParts = changedParts(&parts_);
  const bool filled =
      inParts ? overlay.fillOverlay(*outputImage, parts_) : overlay.fillOverlay(*outputImage);
  if (filled) shown();
  return filled;
}

void ScenePresenter::release() {
  overlay.release();
  outputImage.reset();
  showWholeNext();
}

}  // namespace marivelle::app
