// The frame's monitors and its one saver window.

#include "frame/saver_frame.h"

namespace marivelle::frame {

void SaverFrame::EnumerateMonitors() {
  // Rectangles are kept with the primary screen's corner as the origin, wherever the system
  // puts that corner.
  screensOrigin_ = {};
  for (const platform::DisplayDevice& device : windows.displayDevices())
    if (!device.mirroring && device.attachedToDesktop && device.primary) {
      screensOrigin_ = {device.desktopRect.left, device.desktopRect.top, device.desktopRect.left,
                        device.desktopRect.top};
      break;
    }
  monitorCount = 0;
  for (const platform::DisplayDevice& device : windows.displayDevices()) {
    if (monitorCount == kMaxMonitors) break;
    if (device.mirroring) continue;
    MonitorRecord& record = monitors[monitorCount];
    record = {};
    if (device.attachedToDesktop) {
      record.desktopRect = fromScreens(device.desktopRect);
      // The handle is asked for the screen where the system has it: a primary screen need
      // not sit at the origin of the virtual desktop here, and the adapters' monitors are
      // the handles of the screens as they are.
      record.monitorHandle = windows.monitorFromRect(device.desktopRect);
      record.scale = device.scale > 0 ? device.scale : 1.0;
      record.primary = device.primary;
    }
    ++monitorCount;
  }
}

platform::Rect SaverFrame::fromScreens(const platform::Rect& r) const {
  return {r.left - screensOrigin_.left, r.top - screensOrigin_.top, r.right - screensOrigin_.left,
          r.bottom - screensOrigin_.top};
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
      windowArea = client;
    }
  } else if (isWindowMode(runMode)) {
    // Every screen, not the primary alone: a screen left out would show the desktop (or, in
    // desktop mode, the key colour) beside the water.
    const platform::Rect area = windows.screenArea();
    windowArea = fromScreens(area);
    screenWidth = area.width();
    screenHeight = area.height();
    mainWindow = windows.createPopupWindow(windowTitle, area, procedure);
  }
  monitors[0].window = mainWindow;
  if (mainWindow != 0) clientRect = windows.clientRect(mainWindow);
  return mainWindow != 0 ? gfx::kOk : gfx::kFail;
}

void SaverFrame::FollowDisplayChange() {
  const platform::WindowHandle window = monitors[0].window;
  EnumerateMonitors();
  monitors[0].window = window;
  if (!isWindowMode(runMode) || mainWindow == 0) return;
  const platform::Rect area = windows.screenArea();
  if (area.empty()) return;
  windowArea = fromScreens(area);
  screenWidth = area.width();
  screenHeight = area.height();
  windows.moveWindow(mainWindow, area);
  clientRect = windows.clientRect(mainWindow);
}

std::vector<platform::Rect> SaverFrame::monitorRectsInWindow() const {
  const platform::Rect buffer{0, 0, static_cast<int>(backBufferDesc.width),
                              static_cast<int>(backBufferDesc.height)};
  std::vector<platform::Rect> out;
  if (isWindowMode(runMode)) {
    for (int m = 0; m < monitorCount; ++m) {
      const platform::Rect& r = monitors[m].desktopRect;
      const platform::Rect inWindow =
          platform::intersection({r.left - windowArea.left, r.top - windowArea.top,
                                  r.right - windowArea.left, r.bottom - windowArea.top},
                                 buffer);
      if (monitors[m].monitorHandle == 0 || inWindow.empty()) continue;
      out.insert(monitors[m].primary ? out.begin() : out.end(), inWindow);
    }
  }
  if (out.empty() && !buffer.empty()) out.push_back(buffer);
  return out;
}

platform::Rect SaverFrame::primaryRectInWindow() const {
  const std::vector<platform::Rect> screens = monitorRectsInWindow();
  return screens.empty() ? platform::Rect{} : screens.front();
}

double SaverFrame::primaryScale() const {
  if (!isWindowMode(runMode)) return 1.0;
  for (int m = 0; m < monitorCount; ++m)
    if (monitors[m].primary) return monitors[m].scale;
  return 1.0;
}

}  // namespace marivelle::frame
