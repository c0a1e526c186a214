#pragma once
// A private X server for one test or benchmark (Xvfb, 1024 x 768 unless asked otherwise, at
// depth 24, black root, no TCP) and the X tools the tests drive and read it with.

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness/child_process.h"
#include "harness/screen_image.h"

namespace marivelle::harness {

inline constexpr int kScreenWidth = 1024;
inline constexpr int kScreenHeight = 768;

using XWindow = unsigned long;

struct WindowGeometry {
  int x = 0, y = 0;  // relative to the parent
  int width = 0, height = 0;
};

// Whether the server resets (and closes every connection still being set up) when its
// last client leaves, as a plain Xvfb or xvfb-run does.
enum class ServerReset { never, whenLastClientLeaves };

class VirtualDisplay {
 public:
  // Starts a server on a display number nobody uses and waits until it takes connections.
  // Null (with the reason in *why) when that cannot be done. `extraArgs` go to Xvfb as well
  // (such as "-extension MIT-SHM" to leave an extension out).
  static std::unique_ptr<VirtualDisplay> start(std::string* why, int width = kScreenWidth,
                                               int height = kScreenHeight,
                                               const std::vector<std::string>& extraArgs = {},
                                               ServerReset reset = ServerReset::never);
  static std::unique_ptr<VirtualDisplay> start(std::string* why, ServerReset reset) {
    return start(why, kScreenWidth, kScreenHeight, {}, reset);
  }
  ~VirtualDisplay();

  const std::string& name() const { return name_; }  // ":N"

  std::optional<ScreenImage> screenshot() const;
  // Once the screen has come to rest within `bound`: the second of two screenshots `gap`
  // apart that are alike. Nullopt when it never does.
  std::optional<ScreenImage> waitForStill(Milliseconds gap, Milliseconds bound) const;
  // Our viewable top-level windows of a process (found by _NET_WM_PID).
  std::vector<XWindow> visibleWindowsOf(pid_t pid) const;
  // Top-most first, as xwininfo lists them.
  std::vector<XWindow> children(XWindow window) const;
  XWindow rootWindow() const;
  std::optional<WindowGeometry> geometry(XWindow window) const;
  bool key(const std::string& keysym) const;
  // The status-area icon of a process (a small window of its, docked in the panel), once it
  // shows within `bound`; 0 when it does not.
  XWindow trayIconOf(pid_t pid, Milliseconds bound) const;
  // Right-clicks the icon and waits, within `bound`, for the menu: one more window of `pid`.
  bool openTrayMenu(pid_t pid, XWindow icon, Milliseconds bound) const;
  bool resize(XWindow window, int width, int height) const;
  // Runs an X tool (xset, xdotool, ...) against this display; true when it exits with 0.
  bool run(const std::string& tool, const std::vector<std::string>& args) const;
  // What the tool printed, when it exits with 0.
  std::optional<std::string> output(const std::string& tool,
                                    const std::vector<std::string>& args) const;

 private:
  VirtualDisplay(std::unique_ptr<ChildProcess> server, std::string name)
      : server_(std::move(server)), name_(std::move(name)) {}
  ToolResult tool(const std::string& name, const std::vector<std::string>& args) const;

  std::unique_ptr<ChildProcess> server_;
  std::string name_;
};

// Whether someone owns the compositing manager selection of the display's first screen.
bool compositingManagerRuns(const std::string& display);

}  // namespace marivelle::harness
