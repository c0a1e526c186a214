#pragma once
// The shell on Qt: the program icon in the panel's status area through QSystemTrayIcon
// (the XEmbed tray on X11, or a StatusNotifierItem where the desktop hosts those) and the
// popup menus as QMenu. Qt's signals only post messages to the owner through the window
// system's queue; no window procedure runs from inside Qt's event processing. A menu is
// popped up rather than run modally, so the water keeps moving while it is open. Needs a
// QApplication on this thread, which must outlive the shell.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include <QIcon>
#include <QPointer>

#include "platform/shell.h"
#include "platform/window_system.h"

class QMenu;
class QSystemTrayIcon;

namespace marivelle::platform {

class QtShell final : public Shell {
 public:
  // The first icon added while no status-area host runs is said so on `errors`, once.
  explicit QtShell(WindowSystem& windows);
  QtShell(WindowSystem& windows, std::ostream& errors);
  ~QtShell() override;
  QtShell(const QtShell&) = delete;
  QtShell& operator=(const QtShell&) = delete;

  bool trayAvailable() const override;
  void addTrayIcon(WindowHandle owner, std::uint32_t id, const std::string& tip) override;
  void removeTrayIcon(WindowHandle owner, std::uint32_t id) override;
  Point cursorPosition() const override;
  void trackPopupMenu(const std::vector<MenuItem>& items, Point at, WindowHandle owner) override;

  // For tests and diagnostics: the icon behind one of ours, and the menu now open; null
  // when there is none.
  QSystemTrayIcon* trayIcon(WindowHandle owner, std::uint32_t id) const;
  QMenu* openMenu() const;

 private:
  struct Icon {
    WindowHandle owner = 0;
    std::uint32_t id = 0;
    std::unique_ptr<QSystemTrayIcon> icon;
  };

  WindowSystem& windows_;
  std::ostream& errors_;
  QIcon programIcon_;
  std::vector<Icon> icons_;
  QPointer<QMenu> menu_;
  bool toldNoHost_ = false;
};

}  // namespace marivelle::platform
