#pragma once
// The shell in memory: a record of every icon and menu the program asked for, and the
// user's side of them for a test to play: a left press or right click on an icon, an item
// chosen from the open menu, the pointer somewhere, no status-area host at all. What the
// user does is posted to the owner through the window system's queue, as the real shell
// does.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/shell.h"
#include "platform/window_system.h"

namespace marivelle::platform {

class MemoryShell : public Shell {
 public:
  // A status-area host is running unless a test says otherwise.
  explicit MemoryShell(WindowSystem& windows) : windows_(windows) {}

  bool trayAvailable() const override { return trayHost_; }
  void addTrayIcon(WindowHandle owner, std::uint32_t id, const std::string& tip) override;
  void removeTrayIcon(WindowHandle owner, std::uint32_t id) override;
  Point cursorPosition() const override { return cursor_; }
  void trackPopupMenu(const std::vector<MenuItem>& items, Point at, WindowHandle owner) override;

  // --- the user's side ---
  // Icons added while there is no host show once one runs.
  void setTrayHost(bool running) { trayHost_ = running; }
  void setCursorPosition(Point at) { cursor_ = at; }
  // The user presses the left button on icon `id` (of whichever window owns it), or clicks
  // it with the right one. False, with nothing posted, when no such icon shows.
  bool pressIconLeft(std::uint32_t id = kTrayIconId);
  bool clickIconRight(std::uint32_t id = kTrayIconId);
  // The user chooses the item with this command from the open menu, which closes it. False,
  // with nothing posted, when no menu is open or it has no such item.
  bool chooseMenuItem(std::uint16_t command);
  // The user closes the open menu without choosing (Esc, a click elsewhere).
  void dismissMenu() { menuOpen_ = false; }

  // --- what happened ---
  struct IconCall {
    bool add = false;  // false: a removal
    WindowHandle owner = 0;
    std::uint32_t id = 0;
    std::string tip;  // empty for a removal
    friend bool operator==(const IconCall&, const IconCall&) = default;
  };
  const std::vector<IconCall>& iconCalls() const { return iconCalls_; }

  struct Icon {
    WindowHandle owner = 0;
    std::uint32_t id = 0;
    std::string tip;
    friend bool operator==(const Icon&, const Icon&) = default;
  };
  // The icons added and not removed, in the order they were added.
  const std::vector<Icon>& icons() const { return icons_; }
  // Whether icon `id` can be seen (and clicked): added, and a host runs.
  bool iconShown(std::uint32_t id = kTrayIconId) const;

  struct Menu {
    std::vector<MenuItem> items;
    Point at;
    WindowHandle owner = 0;
  };
  // Every menu shown, in order.
  const std::vector<Menu>& menus() const { return menus_; }
  // The menu still open, or null.
  const Menu* openMenu() const { return menuOpen_ ? &menus_.back() : nullptr; }

 private:
  const Icon* shownIcon(std::uint32_t id) const;
  bool notify(std::uint32_t id, std::uint32_t mouseMessage);

  WindowSystem& windows_;
  bool trayHost_ = true;
  Point cursor_;
  std::vector<IconCall> iconCalls_;
  std::vector<Icon> icons_;
  std::vector<Menu> menus_;
  bool menuOpen_ = false;
};

}  // namespace marivelle::platform
