#pragma once
// The application's one presenter: for the display mode in force it says whether the scene
// can be seen and shows each finished frame. Window mode and the window of another program
// (a preview, a screen-saver host's window) draw into the saver window's device, which hands
// its back buffer to the window; desktop mode converts the output image into the overlay
// behind every window instead, at the same step of the frame. Everything that decides how a
// frame reaches the screen (in parts, at the display's pace, on several screens, in a mode
// left mid-run) belongs here.

#include <memory>

#include "desktop/overlay_presenter.h"
#include "frame/frame_presenter.h"
#include "gfx/surface.h"
#include "platform/overlay.h"
#include "platform/window_system.h"

namespace marivelle::app {

class ScenePresenter final : public frame::FramePresenter {
 public:
  enum class Mode {
    Window,   // window mode: the program's own full-screen window
    Desktop,  // desktop mode: the overlay behind every window, ours hidden
    Preview,  // another program's window at its size: a preview (/p), or a screen-saver
              // host's window (--root, --window-id)
  };

  // Without an overlay display (null) desktop mode can never be shown.
  ScenePresenter(platform::WindowSystem& windows, platform::OverlayDisplay* overlayDisplay)
      : overlay(windows, overlayDisplay), windows_(windows) {}

  // From now on frames go to `mode`; `window` is the saver window (0: none).
  void enter(Mode mode, platform::WindowHandle window) {
    mode_ = mode;
    window_ = window;
  }
  Mode mode() const { return mode_; }

  bool drawsIntoTargets() const override { return mode_ != Mode::Desktop; }
  bool sceneSeen() override;
  // Window mode and previews: the device presents its back buffer. Desktop mode: the overlay
  // is filled when the frame changed, and also when it was not filled since the switch into
  // desktop mode or lost its memory (so a paused program shows again).
  bool present(const frame::PresentedFrame& frame) override;

  // The overlay and the output image go with the device objects; nothing is shown after.
  void release();

  // The image the refraction writes and every mode shows: a view of the device's back
  // buffer where there can be one.
  std::shared_ptr<gfx::Surface> outputImage;
  // Desktop mode's overlay: made at the start of a run (not in a preview) and kept for the
  // whole run in either display mode.
  desktop::OverlayPresenter overlay;

 private:
  platform::WindowSystem& windows_;
  Mode mode_ = Mode::Window;
  platform::WindowHandle window_ = 0;
};

}  // namespace marivelle::app
