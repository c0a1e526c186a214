// The frame's own window procedure: what the application passes on.

#include "frame/saver_frame.h"

namespace marivelle::frame {

// Cases that break still reach the default procedure at the end; only a handled background erase
// returns early.
std::intptr_t SaverFrame::HandleMessage(const platform::Message& message) {
  switch (message.message) {
    case platform::kWmDestroy:
      if (runMode == RunMode::Preview || isWindowMode(runMode)) CloseDown();
      break;
    case platform::kWmPaint:
      if (isWindowMode(runMode) && device != nullptr) {
        DrawFrame();
        device->present();
      }
      // With no device drawing, the error box has to be repainted here whenever the window asks.
      if (errorMode) paintErrorBoxes();
      break;
    case platform::kWmEraseBackground:
      for (int i = 0; i < drawTargetCount; ++i) {
        const int a = drawTargets[i].adapterOrdinal;
        // Returning 1 reports the background as erased, so the default procedure does not fill
        // over a window that a device draws into.
        if (a >= 0 && a < adapterCount && adapters[a] &&
            adapters[a]->deviceWindow == message.window)
          return 1;
      }
      break;
    case platform::kWmChar:
      if (message.wParam == 'P' || message.wParam == 'p') {
        // Taken before the toggle, since followPauseWithClock acts only on a change. Pausing while
        // the scene is unseen leaves the already stopped clock alone.
        const bool wasMoving = !paused && !sceneUnseen;
        paused = !paused;
        followPauseWithClock(wasMoving);
      }
      break;
    case platform::kWmDisplayChange:
      FollowDisplayChange();
      break;
    case platform::kWmTimer:
      // The timer that kWmUser sets would repeat, so it is killed at its first tick.
      previewWaiting = false;
      windows.killTimer(message.window, kPreviewTimer);
      break;
    case platform::kWmPowerBroadcast:
      if (message.wParam == platform::kPbtApmSuspend) RequestExit();
      break;
    case platform::kWmBringToFront:
      // The window shown is raised and given the keys.
      if (isWindowMode(runMode) && message.window != 0) windows.showWindow(message.window, true);
      break;
    case platform::kWmUser:
      windows.setTimer(message.window, kPreviewTimer, kPreviewStartMilliseconds);
      break;
    default:
      break;
  }
  return windows.defaultWindowProcedure(message);
}

}  // namespace marivelle::frame
