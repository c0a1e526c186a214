#pragma once
// What the program needs of the desktop's shell: its icon in the status area (the tray of
// a panel) and a popup menu shown from it. What the user does with either comes back as
// messages posted to the owner window, so the window procedure sees them in the order they
// happened and never from inside the system's event handling. One instance per process;
// every call is made on the user-interface thread. platform/qt/ serves the real desktop,
// platform/memory/ the tests.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/messages.h"

namespace marivelle::platform {

// A point on the virtual desktop, in device pixels.
struct Point {
  int x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// One plain item of a popup menu: its text and the command it posts.
struct MenuItem {
  std::uint16_t command = 0;
  std::string text;
  friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Whether a status-area host (a panel's tray) is running at all.
  virtual bool trayAvailable() const = 0;

  // Puts the program icon into the status area as icon `id` of `owner`, with `tip` as its
  // tool tip. From then on a left press on it posts {owner, kWmTrayNotify, id,
  // kWmLButtonDown} and a right click {owner, kWmTrayNotify, id, kWmRButtonUp}. An icon
  // that is already there stays as it is. Without a status-area host nothing shows; the
  // icon appears if a host starts later.
  virtual void addTrayIcon(WindowHandle owner, std::uint32_t id, const std::string& tip) = 0;
  // Takes the icon away; harmless when there is none.
  virtual void removeTrayIcon(WindowHandle owner, std::uint32_t id) = 0;

  // Where the mouse pointer is.
  virtual Point cursorPosition() const = 0;

  // Shows a popup menu of `items`, top to bottom, with its bottom-right corner at `at`
  // (moved only as far as it takes to keep it on the screen), owned by `owner`, and returns
  // at once. The item the user chooses posts {owner, kWmCommand, its command, 0}; closing
  // the menu otherwise posts nothing. A menu still open when another is asked for is closed
  // first.
  virtual void trackPopupMenu(const std::vector<MenuItem>& items, Point at, WindowHandle owner) = 0;
};

}  // namespace marivelle::platform
