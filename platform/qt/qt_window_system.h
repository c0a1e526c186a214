#pragma once
// The windowing system on Qt 6 for X11: the saver's popup over the primary screen, its
// child inside a foreign window for previews, the message queue fed by Qt's native events,
// timers, the cursor, message boxes and the screens. Qt's event handlers only queue
// messages; window procedures run when the program takes and dispatches them (or sends
// them), never from inside Qt's event processing. Needs a QApplication on this thread.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/qt/message_queue.h"
#include "platform/qt/qt_windows.h"
#include "platform/window_system.h"

class QSocketNotifier;
class QTimer;
class QWindow;

namespace marivelle::platform {

namespace x11 {
class DisplayLink;
class DisplayWatch;
class WindowVisibility;
}  // namespace x11

class ConnectionGuard;
class ForeignWindows;
class ScreenList;
class TimerTable;
class WindowPresenter;

class QtWindowSystem final : public WindowSystem, private SaverWindow::Listener {
 public:
  // How often the visibility of a window is worked out anew without a word from the server.
  static constexpr std::chrono::milliseconds kHeardVisibilityRefresh{2000};
  // How long a refresh the server was asked for is waited for before the clock's is taken.
  static constexpr int kRefreshPatienceMilliseconds = 100;

  QtWindowSystem();
  ~QtWindowSystem() override;
  QtWindowSystem(const QtWindowSystem&) = delete;
  QtWindowSystem& operator=(const QtWindowSystem&) = delete;

  bool peekMessage(Message* out, bool remove) override;
  bool getMessage(Message* out) override;
  void postMessage(const Message& message) override;
  void postQuitMessage(int exitCode) override;
  std::intptr_t sendMessage(const Message& message) override;
  std::intptr_t defaultWindowProcedure(const Message& message) override;
  void sleepMilliseconds(int milliseconds) override;
  void waitForWork(int milliseconds) override;
  void requestRefresh(WindowHandle window) override;
  bool takeRefresh() override;
  void wake() override { woken_ = true; }
  void wakeOnReadable(int fd) override;
  void stopWakingOn(int fd) override;

  WindowHandle createPopupWindow(const std::string& title, Rect rect, WindowProcedure procedure) override;
  void moveWindow(WindowHandle window, Rect rect) override;
  // Inside the root (or the virtual root) the child is a window of the desktop's own: the
  // window manager leaves it alone, it goes below every other window and lets input through
  // to the desktop, as what is drawn on the root does.
  WindowHandle createChildWindow(WindowHandle parent, const std::string& title, WindowProcedure procedure) override;
  std::string childWindowRefusal(WindowHandle parent) const override;
  Rect clientRect(WindowHandle window) const override;
  void showWindow(WindowHandle window, bool visible) override;
  bool isWindowVisible(WindowHandle window) const override;
  bool windowSeen(WindowHandle window) const override;
  void destroyWindow(WindowHandle window) override;
  void invalidateRect(WindowHandle window, const Rect* rect) override;
  void updateWindow(WindowHandle window) override;
  void setTimer(WindowHandle window, std::uintptr_t id, int milliseconds) override;
  void killTimer(WindowHandle window, std::uintptr_t id) override;
  void setCursor(CursorShape shape) override;
  platform::Presenter* presenter(WindowHandle window) override;
  void paintErrorBox(WindowHandle window, Rect box, const std::string& text) override;
  void messageBox(WindowHandle owner, const std::string& text, const std::string& caption,
                  MessageBoxIcon icon) override;

  std::vector<DisplayDevice> displayDevices() const override;
  std::uintptr_t monitorFromRect(const Rect& rect) const override;
  Rect primaryScreenRect() const override;
  Rect screenArea() const override;
  // The primary screen in device pixels of the virtual desktop (the root window on X).
  Rect primaryOnDesktop() const;

  // Posts the message to each of the program's windows, or to the thread (window 0) while
  // it has none: how the system hands out its broadcasts.
  void broadcast(std::uint32_t message, std::uintptr_t wParam);
  // The Qt window behind one of ours, for tests and diagnostics; null otherwise.
  SaverWindow* saverWindow(WindowHandle window) const;
  // The window screen savers draw into to draw on the root: the virtual root, else the
  // default screen's root window. 0 when Qt does not run on X.
  WindowHandle rootWindow() const;

 private:
  struct Window {
    std::unique_ptr<SaverWindow> window;
    std::unique_ptr<WindowPresenter> presenter;
    // What the X server says of whether it can be seen; null without X.
    std::unique_ptr<x11::WindowVisibility> visibility;
    std::shared_ptr<WindowProcedure> procedure;
    std::unique_ptr<QWindow> host;  // the foreign parent of a child window
    WindowHandle hostHandle = 0;
    bool erasePending = false;
    bool destroying = false;
  };

  void widgetMessage(const Message& message) override;
  void widgetExposed(WindowHandle window) override;
  void widgetUnexposed(WindowHandle window) override;
  void widgetRefreshed() override;

  // What the display watch heard: a refresh, or that what can be seen may have changed.
  void takeWatch();

  // Handles what Qt has pending, then what it told us about the hosts of child windows.
  void pumpNativeEvents();
  void screensChanged();
  // Whether Qt's X connection has broken; the first time, the end is posted and said.
  bool connectionLost();
  std::unique_ptr<SaverWindow> makeWindow(Qt::WindowFlags flags);
  // Puts a top-level window where `rect` (our coordinates) lies on the desktop.
  void placePopup(SaverWindow& window, const Rect& rect) const;
  WindowHandle adopt(std::unique_ptr<SaverWindow> window, WindowProcedure procedure);
  Window* find(WindowHandle window);
  const Window* find(WindowHandle window) const;
  void applyCursor(SaverWindow& window) const;

  MessageQueue queue_;
  std::map<WindowHandle, Window> windows_;
  // Devices may keep their presenter a little longer than the window lives.
  std::vector<std::unique_ptr<WindowPresenter>> retiredPresenters_;
  std::unique_ptr<TimerTable> timers_;
  std::unique_ptr<ScreenList> screens_;
  std::unique_ptr<ForeignWindows> foreign_;
  // Qt's X connection; null on another platform.
  std::shared_ptr<x11::DisplayLink> link_;
  bool connectionLost_ = false;
  CursorShape cursor_ = CursorShape::Arrow;
  // Returns control to the program in the turn of Qt's loop that finds the connection
  // broken, before Qt ends the process; null where it cannot.
  std::unique_ptr<ConnectionGuard> guard_;
  // The server's refreshes and what it says of what can be seen, on a connection of its own;
  // null without X.
  std::unique_ptr<x11::DisplayWatch> watch_;
  std::unique_ptr<QSocketNotifier> watchNotifier_;
  // The waits: what ends one besides the queue.
  bool woken_ = false;
  std::unique_ptr<QTimer> waitBound_;
  std::map<int, std::unique_ptr<QSocketNotifier>> readable_;
  // The refresh asked for, and the clock that stands in for a display that says nothing of
  // its refreshes: 60 a second on a beat of its own.
  bool refreshAsked_ = false;
  bool refreshCame_ = false;
  std::unique_ptr<QTimer> refreshClock_;
  std::optional<std::chrono::steady_clock::time_point> refreshBeat_;
  WindowHandle nextFallbackHandle_ = 0x40000000;
};

}  // namespace marivelle::platform
