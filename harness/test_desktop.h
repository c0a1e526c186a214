#pragma once
// The desktops the end-to-end cases run on, as users have them: a bare X server; a window
// manager (openbox) with a status-area host (trayer), also under a compositing manager
// (xcompmgr); two monitors side by side on one X screen (RandR monitors, as xrandr
// --setmonitor makes them); and the program's user interface at twice the size
// (QT_SCALE_FACTOR=2). Each case starts the one it runs on and ends it with itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness/child_process.h"
#include "harness/scratch_folder.h"
#include "harness/screen_image.h"
#include "harness/x_display.h"

namespace marivelle::harness {

// What desktop mode paints the desktop's background with unless the user chose another key.
inline constexpr std::uint32_t kDefaultKeyColour = 0x010101;

struct DesktopKind {
  const char* name = "BareServer";  // for the cases' names
  bool windowManager = false;       // openbox
  bool trayHost = false;            // trayer, at the bottom right of the primary monitor
  bool compositor = false;          // xcompmgr
  int monitors = 1;                 // side by side, the left one the primary
  double scale = 1;                 // QT_SCALE_FACTOR for the program
  // An X screen RandR can give another size while the program runs.
  bool resizable = false;
};

inline constexpr DesktopKind kBareServer{};
inline constexpr DesktopKind kOpenboxWithTray{"OpenboxWithTray", true, true};
inline constexpr DesktopKind kOpenboxComposited{"OpenboxTrayAndCompositor", true, true, true};
inline constexpr DesktopKind kCompositorOnly{"UnderACompositingManager", false, false, true};
inline constexpr DesktopKind kTwoMonitors{"TwoMonitors", false, false, false, 2};
inline constexpr DesktopKind kScaleTwo{"ScaleTwo", false, false, false, 1, 2.0};
inline constexpr DesktopKind kResizable{"ResizableScreen", false, false, false, 1, 1, true};

// The desktops beyond the bare server that window mode, the options sheet and desktop mode
// are shown on, besides it.
inline const std::vector<DesktopKind>& desktopsPeopleHave() {
  static const std::vector<DesktopKind> all{kBareServer, kOpenboxWithTray, kOpenboxComposited,
                                            kTwoMonitors, kScaleTwo};
  return all;
}

// For INSTANTIATE_TEST_SUITE_P's names.
inline std::string desktopName(const DesktopKind& kind) {
  return kind.name;
}

class TestDesktop {
 public:
  // The server with `monitorWidth` x `monitorHeight` per monitor, and what the kind asks
  // for on it, each waited for. Null with the reason in *why when it cannot be had; *missing
  // tells whether that is because a tool is not installed (a case then skips).
  static std::unique_ptr<TestDesktop> start(const DesktopKind& kind, int monitorWidth,
                                            int monitorHeight, std::string* why, bool* missing);
  // With monitors of `logicalWidth` x `logicalHeight` in the program's logical pixels: as
  // large again in device pixels at a scale of 2, so that what fits at 1 fits there too.
  static std::unique_ptr<TestDesktop> startLogical(const DesktopKind& kind, int logicalWidth,
                                                   int logicalHeight, std::string* why,
                                                   bool* missing) {
    return start(kind, static_cast<int>(logicalWidth * kind.scale),
                 static_cast<int>(logicalHeight * kind.scale), why, missing);
  }
  ~TestDesktop();
  TestDesktop(const TestDesktop&) = delete;
  TestDesktop& operator=(const TestDesktop&) = delete;

  const DesktopKind& kind() const { return kind_; }
  VirtualDisplay& display() { return *display_; }
  const VirtualDisplay& display() const { return *display_; }
  // The whole X screen, and each monitor on it, the primary first.
  Region screen() const;
  const std::vector<Region>& monitors() const { return monitors_; }
  const Region& primary() const { return monitors_.front(); }
  // Where the status-area host's panel stands, when there is one.
  std::optional<Region> panel() const;
  double scale() const { return kind_.scale; }
  // A length of the program's user interface on this desktop, in device pixels.
  int scaled(int length) const;

  // What the program under test gets: the folder's isolated session on this display, on
  // Qt's X platform, at this desktop's scale; `extra` adds to that.
  Environment programEnvironment(const ScratchFolder& folder, const Environment& extra = {}) const;

  // Gives the screen (one monitor) another size through RandR, as a user's display settings
  // do; only a resizable kind can. True when the server took it.
  bool resizeScreen(int width, int height);
  // Splits the screen into monitors of `width` each, side by side, the left one the
  // primary (the screen is made wide enough first); one monitor again with 1.
  bool setMonitors(int count, int width, int height);

 private:
  explicit TestDesktop(const DesktopKind& kind) : kind_(kind) {}
  bool randr(const std::vector<std::string>& args, std::string* why);
  bool useMode(int width, int height, std::string* why);
  // The tool, once `ready` holds; `started`, when given, sees it while it is waited for.
  std::unique_ptr<ChildProcess> startWaitedFor(const std::string& tool,
                                               const std::vector<std::string>& args,
                                               const std::function<bool()>& ready, std::string* why,
                                               ChildProcess** started = nullptr);

  DesktopKind kind_;
  std::unique_ptr<VirtualDisplay> display_;
  std::unique_ptr<ChildProcess> windowManager_, compositor_, tray_;
  std::vector<Region> monitors_;
  std::vector<std::string> modes_;  // the modes added to the screen's output
  std::unique_ptr<ScratchFolder> logs_;  // what the desktop's programs say
  int monitorsMade_ = 0;
};

}  // namespace marivelle::harness
