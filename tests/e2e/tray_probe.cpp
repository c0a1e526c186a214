// A stand-in for the program in desktop mode that uses nothing but the Qt backend and its
// shell: a hidden owner window, the status-area icon 555 (added, taken away and added again,
// as a switch to window mode and back does) and the icon's menu. It reports on standard
// output, a line each, what comes back: "ready", "tray <wParam> <lParam>" for a
// notification, "cursor <x> <y>", then "item <x> <y> <text>" for each item of the menu the
// right click opened (the item's centre on the screen), and "command <id>" for a chosen
// item. "Exit" (40007) and the session's end requests finish with 0.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <QAction>
#include <QMenu>

#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_shell.h"
#include "platform/qt/qt_window_system.h"

namespace {

using namespace marivelle;
using platform::Message;
using platform::WindowHandle;

void report(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

class TrayProbe {
 public:
  TrayProbe(platform::QtWindowSystem& windows, platform::QtShell& shell)
      : windows_(windows), shell_(shell) {}

  int run() {
    owner_ = windows_.createPopupWindow("Marivelle tray probe", {0, 0, 64, 64},
                                        [this](const Message& m) { return handle(m); });
    if (owner_ == 0) {
      std::fprintf(stderr, "tray_probe: no owner window\n");
      return 1;
    }
    shell_.addTrayIcon(owner_, platform::kTrayIconId, "Marivelle");
    shell_.removeTrayIcon(owner_, platform::kTrayIconId);
    shell_.addTrayIcon(owner_, platform::kTrayIconId, "Marivelle");
    report("ready");
    Message m;
    while (windows_.getMessage(&m)) {
      // The session's end requests come to the thread.
      if (m.window == 0 && m.message == platform::kWmEndSession) windows_.destroyWindow(owner_);
      windows_.dispatchMessage(m);
    }
    return static_cast<int>(m.wParam);
  }

 private:
  std::intptr_t handle(const Message& m) {
    switch (m.message) {
      case platform::kWmTrayNotify:
        report("tray " + std::to_string(m.wParam) + " " + std::to_string(m.lParam));
        if (m.wParam == platform::kTrayIconId && m.lParam == platform::kWmRButtonUp) showMenu();
        return 0;
      case platform::kWmCommand:
        report("command " + std::to_string(m.wParam & 0xFFFF));
        if ((m.wParam & 0xFFFF) == platform::kCommandMenuExit) windows_.destroyWindow(owner_);
        return 0;
      case platform::kWmDestroy:
        shell_.removeTrayIcon(owner_, platform::kTrayIconId);
        windows_.postQuitMessage(0);
        return 0;
      default:
        return windows_.defaultWindowProcedure(m);
    }
  }

  void showMenu() {
    const platform::Point at = shell_.cursorPosition();
    report("cursor " + std::to_string(at.x) + " " + std::to_string(at.y));
    shell_.trackPopupMenu({{platform::kCommandPause, "Pause"},
                           {platform::kCommandMenuOptions, "Options"},
                           {platform::kCommandWindowMode, "Window Mode"},
                           {platform::kCommandMenuExit, "Exit"}},
                          at, owner_);
    // What the menu itself holds, where it shows it.
    const QMenu* menu = shell_.openMenu();
    if (menu == nullptr) return;
    const double ratio = menu->devicePixelRatioF();
    for (QAction* action : menu->actions()) {
      const QPoint centre = menu->mapToGlobal(menu->actionGeometry(action).center());
      report("item " + std::to_string(std::lround(centre.x() * ratio)) + " " +
             std::to_string(std::lround(centre.y() * ratio)) + " " + action->text().toStdString());
    }
  }

  platform::QtWindowSystem& windows_;
  platform::QtShell& shell_;
  WindowHandle owner_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  platform::QtPlatformResult created = platform::createQtPlatform(argc, argv);
  if (!created.platform) {
    std::fprintf(stderr, "%s\n", created.error.c_str());
    return 1;
  }
  platform::QtShell shell(created.platform->windows());
  TrayProbe probe(created.platform->windows(), shell);
  return probe.run();
}
