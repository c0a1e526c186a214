#pragma once
// Windows of other programs, reached through the X connection Qt already holds: whether an
// id names a window, its size, and what happens to the hosts our preview windows live in
// (resized, destroyed). The id comes from the command line, so every answer is asked of
// the server and a wrong id is an ordinary "no such window". Without X (another Qt
// platform) there are no foreign windows.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QAbstractNativeEventFilter>
#include <QSize>

#include "platform/messages.h"

struct xcb_connection_t;

namespace marivelle::platform {

class ForeignWindows final : public QAbstractNativeEventFilter {
 public:
  struct Change {
    WindowHandle host = 0;
    bool destroyed = false;
    QSize size;  // device pixels, when not destroyed
  };

  ForeignWindows();
  ~ForeignWindows() override;
  ForeignWindows(const ForeignWindows&) = delete;
  ForeignWindows& operator=(const ForeignWindows&) = delete;

  bool available() const { return connection_ != nullptr; }
  // The client size, or nothing when the id names no window.
  std::optional<QSize> clientSize(WindowHandle window) const;
  // Why a window of ours cannot live inside `window`, in a few words; empty when it can.
  std::string refusal(WindowHandle window) const;
  // The window a program draws into to draw "on the root": the virtual root a window
  // manager announces with __SWM_VROOT (one that puts every program in a large window of
  // its own), else the root window of the display's default screen. 0 without X.
  WindowHandle rootWindow() const;
  // Whether the window is a screen's root or the virtual root: a window put there is one of
  // the desktop's top-level windows, which a window manager would take and decorate.
  bool isRoot(WindowHandle window) const;
  bool isViewable(WindowHandle window) const;
  // Starts or stops reporting the host's resizes and its end.
  void watch(WindowHandle host);
  void unwatch(WindowHandle host);
  // What happened to the watched hosts since the last call, oldest first.
  std::vector<Change> takeChanges();

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  xcb_connection_t* connection_ = nullptr;
  std::set<WindowHandle> watched_;
  std::vector<Change> changes_;
};

}  // namespace marivelle::platform
