#pragma once
// The application's one presenter: for the display mode in force it says whether the scene
// can be seen and shows each finished frame. Window mode and the window of another program
// (a preview, a screen-saver host's window) draw into the saver window's device, which hands
// its back buffer to the window; desktop mode converts the output image into the overlay
// behind every window instead, at the same step of the frame. Everything that decides how a
// frame reaches the screen (in parts, at the display's pace, on several screens, in a mode
// left mid-run) belongs here.

#include <memory>
#include <vector>

#include "desktop/overlay_presenter.h"
#include "frame/frame_presenter.h"
#include "gfx/surface.h"
#include "platform/overlay.h"
#include "platform/window_system.h"
#include "water/calm_tiles.h"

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

  // At most this many rectangles of the water's changes go to the screen a frame: each is a
  // request of its own, cheap beside the pixels, and fewer would merge the patches of a large
  // screen into one rectangle around nearly all of it.
  static constexpr std::size_t kMaxChangedRects = 128;

  // From now on frames go to `mode`; `window` is the saver window (0: none). The next frame
  // is shown whole.
  void enter(Mode mode, platform::WindowHandle window) {
    mode_ = mode;
    window_ = window;
    showWholeNext();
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

  // --- only what changed goes to the screen ---
  // What the water's step wrote of the output image; gathered until a frame shows it.
  void outputWritten(const water::OutputChanges& changes) { pending_.include(changes); }
  // A frame is drawn over the output image from the start, and something was drawn over
  // it inside `rect` (a button): it changed there, and where it was drawn last changes back.
  void startDrawing() { drawnNow_.clear(); }
  void drawnOver(const gfx::PixelRect& rect) { drawnNow_.push_back(rect); }
  // The next frame goes to the screen whole, whatever changed.
  void showWholeNext() { wholeNext_ = true; }
  // Off, every frame goes whole (a reference for what the screen must show).
  void setShowChangesOnly(bool only) { changesOnly_ = only; }
  bool showsChangesOnly() const { return changesOnly_; }

  // The image the refraction writes and every mode shows: a view of the device's back
  // buffer where there can be one.
  std::shared_ptr<gfx::Surface> outputImage;
  // Desktop mode's overlay: made at the start of a run (not in a preview) and kept for the
  // whole run in either display mode.
  desktop::OverlayPresenter overlay;

 private:
  // The parts of the frame that changed since the last one shown: empty and false from
  // `whole` when all of it is to go.
  bool changedParts(std::vector<gfx::PixelRect>* parts);
  // The frame went to the screen: what it showed is no longer pending.
  void shown();

  platform::WindowSystem& windows_;
  Mode mode_ = Mode::Window;
  platform::WindowHandle window_ = 0;
  bool changesOnly_ = true;
  bool wholeNext_ = true;
  water::OutputChanges pending_;
  std::vector<gfx::PixelRect> drawnNow_, drawnBefore_, parts_;
};

}  // namespace marivelle::app
