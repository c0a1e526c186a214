/*
 * Builds a virtual X desktop and describes it to the tests. start() looks for the tools, starts
 * the server, sets its monitors, then brings up the panel, window manager and compositor the kind
 * asks for, in that order and each through startWaitedFor(), which returns once the tool is seen
 * to work. setMonitors() serves both start() and resizeScreen() and records the layout in
 * monitors_, from which screen() and the panel's place are worked out. programEnvironment() then
 * points a program at this display.
 */
#include "harness/test_desktop.h"

#include <algorithm>
#include <cmath>

namespace marivelle::harness {
namespace {

// Bounds each wait on its own, not the start of the desktop as a whole.
constexpr Milliseconds kReadyBound = 30s;
// The framebuffer a screen RandR resizes may grow to.
constexpr int kLargestWidth = 3840, kLargestHeight = 2160;
// Xvfb names its one output so.
constexpr const char* kOutput = "screen";
// Given to trayer as its height and used by panel() to work out where it is; the two must agree.
constexpr int kPanelHeight = 24;

// Also the form of the server's own mode names, which lets useMode() select the largest mode
// without making it.
std::string modeName(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

std::unique_ptr<TestDesktop> TestDesktop::start(const DesktopKind& kind, int monitorWidth,
                                                int monitorHeight, std::string* why,
                                                bool* missing) {
  *missing = false;
  // Several monitors or a later resize need RandR, and with it a framebuffer larger than the first
  // layout.
  const bool randrScreen = kind.monitors > 1 || kind.resizable;
  std::vector<std::string> tools = {"Xvfb", "xdpyinfo", "xdotool", "xprop"};
  if (randrScreen) tools.push_back("xrandr");
  if (kind.windowManager) tools.push_back("openbox");
  if (kind.trayHost) tools.push_back("trayer");
  if (kind.compositor) tools.push_back("xcompmgr");
  // `missing` becomes true only here, which lets the caller tell an absent tool from a desktop
  // that failed to start.
  for (const std::string& tool : tools)
    if (findInPath(tool).empty()) {
      *missing = true;
      *why = tool + " is not installed";
      return nullptr;
    }

  // Made before its parts, so an early return below destroys it along with whatever has been
  // started.
  std::unique_ptr<TestDesktop> desktop(new TestDesktop(kind));
  const int width = monitorWidth * std::max(kind.monitors, 1);
  desktop->display_ = randrScreen ? VirtualDisplay::start(why, std::max(width, kLargestWidth),
                                                          std::max(monitorHeight, kLargestHeight))
                                  : VirtualDisplay::start(why, width, monitorHeight);
  if (!desktop->display_) return nullptr;
  // One monitor over the full width, which is the final layout without RandR; setMonitors()
  // replaces it otherwise.
  desktop->monitors_ = {{0, 0, width, monitorHeight}};
  if (randrScreen && !desktop->setMonitors(kind.monitors, monitorWidth, monitorHeight)) {
    *why = "RandR did not give the screen its monitors";
    return nullptr;
  }

  VirtualDisplay& display = *desktop->display_;
  // The panel first: one that asks to be shown while openbox is still starting may stay
  // unmapped, where openbox takes one already there over as it starts.
  ChildProcess* tray = nullptr;
  // Reads `tray` at the time of the call: it is null until startWaitedFor() fills it in, which
  // happens before the first wait.
  const auto trayShows = [&] {
    return tray != nullptr && !display.visibleWindowsOf(tray->pid()).empty();
  };
  if (kind.trayHost) {
    desktop->tray_ = desktop->startWaitedFor(
        "trayer",
        {"--edge", "bottom", "--align", "right", "--height", std::to_string(kPanelHeight)},
        trayShows, why, &tray);
    if (!desktop->tray_) return nullptr;
  }
  if (kind.windowManager) {
    desktop->windowManager_ = desktop->startWaitedFor(
        "openbox", {"--sm-disable"},
        [&] {
          // The root window has this property once a window manager runs, and xprop then prints a
          // window id for it.
          const std::optional<std::string> check =
              display.output("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
          return check && check->find("window id") != std::string::npos;
        },
        why);
    if (!desktop->windowManager_) return nullptr;
    // Asked a second time because openbox takes the panel's window over as it starts, and it may
    // be unmapped meanwhile.
    if (kind.trayHost && !waitUntil(trayShows, kReadyBound)) {
      *why = "the panel went with openbox's start";
      return nullptr;
    }
  }
  if (kind.compositor) {
    desktop->compositor_ = desktop->startWaitedFor(
        "xcompmgr", {}, [&] { return compositingManagerRuns(display.name()); }, why);
    if (!desktop->compositor_) return nullptr;
  }
  return desktop;
}

TestDesktop::~TestDesktop() {
  // What runs on the server goes before it.
  tray_.reset();
  compositor_.reset();
  windowManager_.reset();
  display_.reset();
  // Last, because this removes the folder that holds the tools' error logs.
  logs_.reset();
}

// Starts a tool on this display and waits until ready() holds. `started`, if given, gets the child
// before the wait so that ready() can look at it; the returned pointer owns the child, so the
// plain one is good only as long as that is kept.
std::unique_ptr<ChildProcess> TestDesktop::startWaitedFor(const std::string& tool,
                                                          const std::vector<std::string>& args,
                                                          const std::function<bool()>& ready,
                                                          std::string* why,
                                                          ChildProcess** started) {
  // One folder for the logs of all tools, made at the first start. Without it the log name is
  // empty and the tool is started all the same.
  if (!logs_) logs_ = ScratchFolder::make("desktop");
  const std::string log = logs_ ? logs_->file(tool + ".err") : std::string();
  std::unique_ptr<ChildProcess> child =
      ChildProcess::start(findInPath(tool), args, {{"DISPLAY", display_->name()}}, {}, log);
  if (started != nullptr) *started = child.get();
  if (!child) {
    *why = tool + " could not be started";
    return nullptr;
  }
  // A tool that ends stops the wait at once instead of using up the bound. It is checked again
  // afterwards because the wait succeeds in that case too.
  if (!waitUntil([&] { return !child->running() || ready(); }, kReadyBound, 50ms) ||
      !child->running()) {
    *why =
        tool + (child->running() ? " did not come up" : " ended") + "; it said: " + readFile(log);
    return nullptr;
  }
  return child;
}

// The smallest region around all monitors: two of 1280 x 720 side by side give 2560 x 720. Right
// and bottom are taken before x and y move, since they depend on the old values.
Region TestDesktop::screen() const {
  Region all = monitors_.front();
  for (const Region& m : monitors_) {
    const int right = std::max(all.x + all.width, m.x + m.width);
    const int bottom = std::max(all.y + all.height, m.y + m.height);
    all.x = std::min(all.x, m.x);
    all.y = std::min(all.y, m.y);
    all.width = right - all.x;
    all.height = bottom - all.y;
  }
  return all;
}

// The bottom rows of the primary monitor at its full width, though trayer may fill only the right
// part: y is 696 on a monitor 720 high.
std::optional<Region> TestDesktop::panel() const {
  if (!tray_) return std::nullopt;
  const Region& p = primary();
  return Region{p.x, p.y + p.height - kPanelHeight, p.width, kPanelHeight};
}

// Rounds to the nearest pixel, halves away from zero: at scale 1.25, 10 becomes 13 and 25 becomes
// 31.
int TestDesktop::scaled(int length) const {
  return static_cast<int>(std::lround(length * kind_.scale));
}

Environment TestDesktop::programEnvironment(const ScratchFolder& folder,
                                            const Environment& extra) const {
  Environment env{{"DISPLAY", display_->name()}, {"QT_QPA_PLATFORM", "xcb"}};
  if (kind_.scale != 1) {
    env["QT_SCALE_FACTOR"] = std::to_string(kind_.scale);
    // Qt rounds fractional factors otherwise; the tests name the size they expect.
    env["QT_SCALE_FACTOR_ROUNDING_POLICY"] = "PassThrough";
  }
  for (const auto& [name, value] : extra) env[name] = value;
  // Passed as the folder's `extra`, so DISPLAY and the platform set here win over its withheld
  // ones, and the caller's own values win over both.
  return folder.isolatedEnvironment(env);
}

// `why` may be null; otherwise it gets the failed command, such as "xrandr --output screen --mode
// 1280x720 failed".
bool TestDesktop::randr(const std::vector<std::string>& args, std::string* why) {
  if (display_->run("xrandr", args)) return true;
  if (why != nullptr) {
    *why = "xrandr";
    for (const std::string& a : args) *why += " " + a;
    *why += " failed";
  }
  return false;
}

bool TestDesktop::useMode(int width, int height, std::string* why) {
  const std::string name = modeName(width, height);
  if (std::find(modes_.begin(), modes_.end(), name) == modes_.end()) {
    // A mode of the exact size, with timings Xvfb does not look at; the first mode is the
    // server's own.
    if (!(width == kLargestWidth && height == kLargestHeight)) {
      if (!randr({"--newmode", name, "0", std::to_string(width), "0", "0", "0",
                  std::to_string(height), "0", "0", "0"},
                 why) ||
          !randr({"--addmode", kOutput, name}, why))
        return false;
    }
    // Remembered only once the mode is usable. The server refuses a second mode of the same name,
    // so going back to an earlier size must skip the making.
    modes_.push_back(name);
  }
  return randr({"--output", kOutput, "--mode", name}, why);
}

// Leaves one monitor, whatever number the desktop started with.
bool TestDesktop::resizeScreen(int width, int height) {
  if (!kind_.resizable) return false;
  return setMonitors(1, width, height);
}

bool TestDesktop::setMonitors(int count, int width, int height) {
  count = std::max(count, 1);
  // Removes the newest first, and counts down only after a success, so that a failure leaves the
  // number of monitors still there.
  for (; monitorsMade_ > 0; --monitorsMade_)
    if (!randr({"--delmonitor", "m" + std::to_string(monitorsMade_ - 1)}, nullptr)) return false;
  // One mode spans the monitors together: two of 1280 x 720 need 2560x720. The old layout is kept
  // in monitors_ if this fails.
  if (!useMode(width * count, height, nullptr)) return false;
  monitors_.clear();
  for (int i = 0; i < count; ++i) {
    monitors_.push_back({i * width, 0, width, height});
    // A single monitor needs no --setmonitor, as the output itself already shows up as one.
    if (count == 1) break;
    // Physical sizes at about 96 dots per inch, as a plain monitor has them.
    const std::string geometry = std::to_string(width) + "/" + std::to_string(width * 254 / 960) +
                                 "x" + std::to_string(height) + "/" +
                                 std::to_string(height * 254 / 960) + "+" +
                                 std::to_string(i * width) + "+0";
    // The only output can belong to one monitor, so the first takes it and the others name none. A
    // width of 1920 gives 1920 * 254 / 960 = 508 millimetres.
    if (!randr({"--setmonitor", "m" + std::to_string(i), geometry, i == 0 ? kOutput : "none"},
               nullptr))
      return false;
    ++monitorsMade_;
  }
  return true;
}

}  // namespace marivelle::harness
