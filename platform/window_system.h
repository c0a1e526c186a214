#pragma once
// What the application frame needs of the desktop's windowing system: a message queue that
// never blocks the rendering loop, one place to sleep until there is something to do, the
// display's refresh, the saver window (a top-most popup over the primary
// screen, or a child inside a foreign window), timers, the cursor, message boxes, the list
// of screens, and for each window the presenter its device draws into. One instance per
// process; every call is made on the user-interface thread. The Qt backend
// (platform/qt/) serves the real desktop; platform/memory/ serves tests and the headless
// renderer.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/presenter.h"
#include "platform/rect.h"

namespace marivelle::platform {

// A display device as the system lists it, in the system's order (the primary one first).
struct DisplayDevice {
  std::string name;
  bool attachedToDesktop = false;
  bool primary = false;
  bool mirroring = false;        // a mirroring driver: never a screen of its own
  Rect desktopRect;              // its part of the virtual desktop; zero when not attached
  int bitsPerPixel = 32;         // of its current mode
  int refreshRate = 60;
  // Device pixels per logical pixel, as the desktop scales its user interface on this
  // screen (2 on a HiDPI screen at twice the size); what is drawn one cell per device pixel
  // ignores it.
  double scale = 1.0;
};

enum class CursorShape { Hidden, Arrow };
enum class MessageBoxIcon { Error, Warning, Information };

class WindowSystem {
 public:
  using WindowProcedure = std::function<std::intptr_t(const Message& message)>;

  virtual ~WindowSystem() = default;

  // --- the queue ---
  // Takes (or, without `remove`, only looks at) the next message for the program's windows
  // or the thread (window 0), after handling whatever native events are pending. Never
  // blocks. A quit message, once posted, is the last one delivered.
  virtual bool peekMessage(Message* out, bool remove) = 0;
  // Waits for the next message; false when it is the quit message.
  virtual bool getMessage(Message* out) = 0;
  virtual void postMessage(const Message& message) = 0;
  virtual void postQuitMessage(int exitCode) = 0;
  // Calls the procedure of the message's window at once and returns its result; 0 for a
  // window without one.
  virtual std::intptr_t sendMessage(const Message& message) = 0;
  virtual std::intptr_t dispatchMessage(const Message& message) { return sendMessage(message); }
  // What the system does with a message nobody handled.
  virtual std::intptr_t defaultWindowProcedure(const Message& message) = 0;
  virtual void sleepMilliseconds(int milliseconds) = 0;

  // --- waiting, and the display's refresh ---
  // Sleeps until there is something to do: a message to take, the refresh asked for come,
  // a descriptor given to wakeOnReadable readable, a wake() since the last wait, or
  // `milliseconds` gone by (negative: no bound). Returns at once when one of these holds
  // already. The program's loop sleeps here and nowhere else.
  virtual void waitForWork(int milliseconds) = 0;
  // Asks to be told of the display's next refresh, that of the screen `window` shows on (0:
  // the primary screen's). Where the display says nothing of its refreshes, they come from a
  // clock at 60 a second. Asking again before the refresh came changes nothing.
  virtual void requestRefresh(WindowHandle window) = 0;
  // Whether the refresh asked for has come; true once for each.
  virtual bool takeRefresh() = 0;
  // Ends the wait in progress, or the next one, at once: something the program watches
  // outside the queue has changed.
  virtual void wake() = 0;
  // Until stopWakingOn(fd), a wait ends when `fd` can be read (whoever reads it then).
  virtual void wakeOnReadable(int fd) = 0;
  virtual void stopWakingOn(int fd) = 0;

  // --- windows ---
  // A frameless, top-most window at `rect` (in the coordinates of the screens' rectangles),
  // hidden until shown. 0 when it cannot be made.
  virtual WindowHandle createPopupWindow(const std::string& title, Rect rect,
                                         WindowProcedure procedure) = 0;
  // Puts a popup at `rect`, shown or not; other windows stay where they are.
  virtual void moveWindow(WindowHandle window, Rect rect) = 0;
  // A visible child filling the client area of a foreign window (an X11 window id for the
  // real system). 0 when the parent does not exist.
  virtual WindowHandle createChildWindow(WindowHandle parent, const std::string& title,
                                         WindowProcedure procedure) = 0;
  // Why createChildWindow cannot make a child inside `parent`, in a few words for the user
  // (such as "there is no such window"); empty when nothing stands in the way.
  virtual std::string childWindowRefusal(WindowHandle parent) const {
    return clientRect(parent).width() > 0 ? std::string() : std::string("there is no such window");
  }
  // The client rectangle (origin 0, 0) of one of our windows or of a foreign one.
  virtual Rect clientRect(WindowHandle window) const = 0;
  virtual void showWindow(WindowHandle window, bool visible) = 0;
  virtual bool isWindowVisible(WindowHandle window) const = 0;
  // Whether anything of the window can be seen on a screen that shows anything: false while
  // it is hidden, minimised, unmapped or entirely covered by other windows, or while the
  // screen is blanked (the screen saver's, or the monitor's power saving). Drawing into it
  // then is work nobody sees. Cheap enough to ask once a frame.
  virtual bool windowSeen(WindowHandle window) const = 0;
  // Sends kWmDestroy to the window's procedure, then removes it.
  virtual void destroyWindow(WindowHandle window) = 0;
  // Marks the rectangle (null: the whole client area) for repainting without erasing;
  // updateWindow delivers the pending kWmPaint at once.
  virtual void invalidateRect(WindowHandle window, const Rect* rect) = 0;
  virtual void updateWindow(WindowHandle window) = 0;
  virtual void setTimer(WindowHandle window, std::uintptr_t id, int milliseconds) = 0;
  virtual void killTimer(WindowHandle window, std::uintptr_t id) = 0;
  virtual void setCursor(CursorShape shape) = 0;
  // The surface a device of this window presents into; null for foreign windows.
  virtual platform::Presenter* presenter(WindowHandle window) = 0;
  // With no device to draw it, the frame's error box is painted by the system: the text in
  // a box at `box` on the window's black background.
  virtual void paintErrorBox(WindowHandle window, Rect box, const std::string& text) = 0;
  // A modal message box; returns once the user has closed it.
  virtual void messageBox(WindowHandle owner, const std::string& text, const std::string& caption,
                          MessageBoxIcon icon) = 0;

  // --- screens ---
  // When a screen comes, goes, moves, changes its size or scale, or another becomes the
  // primary one, every window of the program is posted kWmDisplayChange, and the devices
  // presenting into them are asked for a reset.
  virtual std::vector<DisplayDevice> displayDevices() const = 0;
  // The monitor whose screen is exactly `rect`, or 0; the same handles the drawing layer's
  // adapters report.
  virtual std::uintptr_t monitorFromRect(const Rect& rect) const = 0;
  virtual Rect primaryScreenRect() const = 0;
  // What a popup covers to cover every screen: the rectangle around all of them, where the
  // system lets a program place its windows; the primary screen's where it does not (a
  // Wayland compositor puts a full-screen window on one output of its choice).
  virtual Rect screenArea() const {
    Rect area;
    for (const DisplayDevice& d : displayDevices())
      if (d.attachedToDesktop && !d.mirroring) area = boundingRect(area, d.desktopRect);
    return area;
  }
};

}  // namespace marivelle::platform
