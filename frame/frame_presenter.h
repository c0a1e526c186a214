#pragma once
// How the scene reaches the screen in the mode in force: whether anything of it can be seen
// there, whether the frame draws it into its draw targets first, and each finished frame
// shown. The rendering step asks SaverFrame::presenter() at every step; the application
// gives it the one that knows its display modes (app/scene_presenter.h). The frame's own
// draws into the targets, presents their devices and counts the scene as always seen.

#include <span>

#include "gfx/device.h"
#include "platform/window_system.h"

namespace marivelle::frame {

// One finished frame, as the rendering step hands it over.
struct PresentedFrame {
  // The draw target whose back buffer holds the frame; null where the presenter shows the
  // scene through a surface of its own (drawsIntoTargets() false).
  gfx::Device* device = nullptr;
  // Whether the step changed what the scene shows (AdvanceFrame said kOk): a presenter may
  // leave a frame that changed nothing where it already is.
  bool changed = true;
  // The parts of the frame that changed, in back-buffer pixels; empty: all of it.
  std::span<const platform::Rect> changedRects = {};
};

class FramePresenter {
 public:
  virtual ~FramePresenter() = default;
  // Whether the frame draws the scene into its draw targets (DrawFrame, after the reset that
  // is due) and hands each target's device to present(); false where the presenter shows the
  // scene through a surface of its own, and the draw targets are left as they are.
  virtual bool drawsIntoTargets() const = 0;
  // Whether anything the scene shows can be seen now; asked at the start of every step.
  virtual bool sceneSeen() = 0;
  // Shows the frame. True when something new reached the screen.
  virtual bool present(const PresentedFrame& frame) = 0;
};

// The frame's own: each draw target's device presents its whole back buffer.
class DevicePresenter final : public FramePresenter {
 public:
  bool drawsIntoTargets() const override { return true; }
  bool sceneSeen() override { return true; }
  bool present(const PresentedFrame& frame) override {
    return frame.device != nullptr && gfx::succeeded(frame.device->present());
  }
};

}  // namespace marivelle::frame
