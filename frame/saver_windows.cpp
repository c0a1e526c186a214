// The frame's monitors and its one saver window.

#include "frame/saver_frame.h"

namespace marivelle::frame {

void SaverFrame::EnumerateMonitors() {
  monitorCount = 0;
  for (const platform::DisplayDevice& device : windows.displayDevices()) {
    if (monitorCount == kMaxMonitors) break;
    if (device.mirroring) continue;
    MonitorRecord& record = monitors[monitorCount];
    record = {};
    if (device.attachedToDesktop) {
      const int left = device.primary ? 0 : device.desktopRect.left;
      const int top = device.primary ? 0 : device.desktopRect.top;
      record.desktopRect = {left, top, left + device.desktopRect.width(),
                            top + device.desktopRect.height()};
      // The handle is asked for the screen where the system has it: a primary screen need
      // not sit at the origin of the virtual desktop here, and the adapters' monitors are
      // the handles of the screens as they are.
      record.monitorHandle = windows.monitorFromRect(device.desktopRect);
    }
    ++monitorCount;
  }
}

std::intptr_t SaverFrame::FrameWindowProc(const platform::Message& message) {
  // Once the frame is being destroyed its window only gets the system's handling.
  return windowProcedureActive_ ? HandleMessage(message) : windows.defaultWindowProcedure(message);
}

Status SaverFrame::CreateSaverWindows() {
  const auto procedure = [this](const platform::Message& message) {
    return FrameWindowProc(message);
  };
  if (runMode == RunMode::Preview) {
    mainWindow = windows.createChildWindow(parentWindow, windowTitle, procedure);
    if (mainWindow != 0) {
      const platform::Rect client = windows.clientRect(mainWindow);
      screenWidth = client.width();
      screenHeight = client.height();
    }
  } else if (isWindowMode(runMode)) {
    const platform::Rect screen = windows.primaryScreenRect();
    screenWidth = screen.width();
    screenHeight = screen.height();
    mainWindow =
        windows.createPopupWindow(windowTitle, {0, 0, screenWidth, screenHeight}, procedure);
  }
  monitors[0].window = mainWindow;
  if (mainWindow != 0) clientRect = windows.clientRect(mainWindow);
  return mainWindow != 0 ? gfx::kOk : gfx::kFail;
}

}  // namespace marivelle::frame
