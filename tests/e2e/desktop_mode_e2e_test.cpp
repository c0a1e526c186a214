// Desktop mode of the program itself on a real X server, in both of its forms: on a plain
// server it draws on the root window, under a compositing manager (xcompmgr) into a desktop
// window of its own; and on the desktops people have (a window manager with its panel, two
// monitors, a scale of 2). A wallpaper set by hsetroot, a window of another program standing on
// the water, a solid colour set by xsetroot over it, the tray menu's way back to window
// mode, a window over the whole screen, and the desktop given back exactly as it was: after
// Esc, after SIGTERM, and after SIGKILL by the next start of any mode. A panel (trayer)
// hosts the status-area icon, as desktop mode needs; without one, or once it is killed,
// the program is in window mode. Window mode, even killed, leaves the desktop as it was, and
// a second start brings the first to the front.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "harness/child_process.h"
#include "harness/host_window.h"
#include "harness/scratch_folder.h"
#include "harness/screen_image.h"
#include "harness/test_desktop.h"
#include "harness/x_display.h"
#include "platform/sqlite/sqlite_registry.h"
#include "settings/settings_store.h"

namespace marivelle::e2e {

using namespace harness;

namespace {

constexpr Milliseconds kBound = 30s;
constexpr int kWidth = 640, kHeight = 480;
// The other program's window (host_window, in its one colour).
constexpr Region kClient{100, 80, 200, 150};

bool inside(const Region& r, int x, int y) {
  return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// The share of pixels outside the regions that differ between the two.
double changedShare(const ScreenImage& a, const ScreenImage& b,
                    std::initializer_list<Region> outside) {
  std::size_t changed = 0, all = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      bool skipped = false;
      for (const Region& r : outside) skipped = skipped || inside(r, x, y);
      if (skipped) continue;
      ++all;
      changed += a.at(x, y) != b.at(x, y);
    }
  return all ? static_cast<double>(changed) / static_cast<double>(all) : 0.0;
}

class DesktopModeE2e : public ::testing::TestWithParam<DesktopKind> {
 protected:
  bool composited() const { return GetParam().compositor; }
  // Desktop mode is left through the status-area icon: a panel hosts it unless a case says
  // otherwise.
  virtual bool withPanel() const { return true; }

  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdpyinfo", "xdotool", "xprop", "hsetroot", "xsetroot"})
      if (findInPath(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    if (withPanel() && findInPath("trayer").empty()) GTEST_SKIP() << "trayer is not installed";
    folder_ = ScratchFolder::make("desktop");
    ASSERT_TRUE(folder_);
    scratch_ = folder_->path();
    std::string why;
    bool missing = false;
    desktop_ = TestDesktop::startLogical(GetParam(), kWidth, kHeight, &why, &missing);
    if (missing) GTEST_SKIP() << why;
    ASSERT_TRUE(desktop_) << why;
    display_ = &desktop_->display();
    // A wallpaper of many colours, so that every pixel of it has to come back.
    ASSERT_TRUE(display_->run(
        "hsetroot", {"-add", "#c03020", "-add", "#2040b0", "-add", "#e0d040", "-gradient", "35"}));
    client_ = ChildProcess::start(MARIVELLE_E2E_HOST_WINDOW,
                                  {std::to_string(kClient.width), std::to_string(kClient.height),
                                   std::to_string(kClient.x), std::to_string(kClient.y)},
                                  {{"DISPLAY", display_->name()}}, (scratch_ / "client").string());
    ASSERT_TRUE(client_);
    ASSERT_TRUE(waitUntil([&] { return clientIntact(); }, kBound))
        << "the other program's window never showed";
    // A desktop without a panel of its own gets trayer's.
    if (withPanel() && !desktop_->panel()) {
      trayer_ = ChildProcess::start(findInPath("trayer"),
                                    {"--edge", "bottom", "--align", "right", "--height", "24"},
                                    environment());
      ASSERT_TRUE(trayer_);
      ASSERT_TRUE(
          waitUntil([&] { return !display_->visibleWindowsOf(trayer_->pid()).empty(); }, kBound));
    }
    // The panel is part of the desktop as the user sees it.
    ASSERT_TRUE(settle());
  }
  void TearDown() override {
    saver_.reset();
    trayer_.reset();
    cover_.reset();
    client_.reset();
    display_ = nullptr;
    desktop_.reset();
    folder_.reset();
  }
  // The panel the status-area icon lives in, the desktop's or the case's own; it repaints
  // itself as icons come and go. Empty without one.
  Region panel() const {
    if (const std::optional<Region> own = desktop_->panel()) return *own;
    if (!trayer_) return {};
    const Region& p = desktop_->primary();
    return {p.x, p.y + p.height - 24, p.width, 24};
  }

  // What the user sees before the program, once it stands still.
  bool settle() {
    before_ = display_->waitForStill(300ms, kBound);
    return before_.has_value();
  }
  Environment environment() const {
    return desktop_->programEnvironment(*folder_, {{"MARIVELLE_DEBUG", "1"}});
  }
  void storeDesktopMode() {
    platform::SqliteRegistry store((scratch_ / "registry.db").string());
    store.createKey(settings::kRegistryKeyPath);
    const std::uint8_t on[1] = {1};
    store.setValue(settings::kRegistryKeyPath, "Overlay", platform::kRegBinary, on);
  }
  void start(std::vector<std::string> args = {"/s"}, const std::string& err = "err") {
    saver_ = ChildProcess::start(MARIVELLE_E2E_PROGRAM, std::move(args), environment(), {},
                                 (scratch_ / err).string());
    ASSERT_TRUE(saver_);
  }
  std::string errors(const std::string& err = "err") const {
    return readFile((scratch_ / err).string());
  }
  bool says(const std::string& text) const {
    return waitUntil([&] { return errors().find(text) != std::string::npos; }, kBound);
  }
  // The window hsetroot made the wallpaper is named on the root, as wallpaper setters and
  // compositing managers look for it.
  bool wallpaperNamed() const {
    const std::optional<std::string> said = display_->output("xprop", {"-root", "_XROOTPMAP_ID"});
    return said && said->find("pixmap id") != std::string::npos;
  }
  // A window (started with its output in the scratch file `out`): its id once it said it.
  XWindow windowOf(const std::string& out) const {
    XWindow id = 0;
    waitUntil(
        [&] {
          id = std::strtoul(readFile((scratch_ / out).string()).c_str(), nullptr, 10);
          return id != 0;
        },
        kBound);
    return id;
  }
  // The saver's window over the whole screen, once it shows; 0 when it does not.
  XWindow saverWindow() const {
    XWindow found = 0;
    waitUntil(
        [&] {
          for (const XWindow w : display_->visibleWindowsOf(saver_->pid())) {
            const auto g = display_->geometry(w);
            if (g && g->width == desktop_->screen().width && g->height == desktop_->screen().height)
              found = w;
          }
          return found != 0;
        },
        kBound);
    return found;
  }
  // Whether `upper` stands above `lower` among the root's children.
  bool above(XWindow upper, XWindow lower) const {
    for (const XWindow w : display_->children(display_->rootWindow())) {
      if (w == upper) return true;
      if (w == lower) return false;
    }
    return false;
  }

  bool clientIntact() const {
    const auto s = display_->screenshot();
    return s && shareOfColour(*s, kClient, kHostWindowColour) == 1.0;
  }
  // Water over the desktop around the other window, moving, the window itself untouched.
  bool waterMoving() const {
    std::optional<ScreenImage> first, last;
    const bool moving = waitUntil(
        [&] {
          auto now = display_->screenshot();
          last = now;
          if (!now || changedShare(*now, *before_, {kClient}) < 0.5) return false;
          if (first && changedShare(*now, *first, {kClient}) > 0.05) {
            EXPECT_EQ(shareOfColour(*now, kClient, kHostWindowColour), 1.0)
                << "the window on the water stays intact";
            return true;
          }
          first = std::move(now);
          return false;
        },
        kBound, 100ms);
    if (!moving && last)
      savePng(*last, (scratch_.parent_path() / "marivelle-desktop-no-water.png").string());
    return moving;
  }
  // The screen, once it has stood still, is what it was before the program (but for the
  // panel, which repaints itself as it likes).
  bool backAsBefore() const {
    const Region ignored = panel();
    std::optional<ScreenImage> last;
    const bool same = waitUntil(
        [&] {
          last = display_->screenshot();
          return last && changedShare(*last, *before_, {ignored}) == 0.0;
        },
        10s, 100ms);
    if (!same && last) {
      savePng(*before_, (scratch_.parent_path() / "marivelle-desktop-before.png").string());
      savePng(*last, (scratch_.parent_path() / "marivelle-desktop-after.png").string());
    }
    return same;
  }
  // The frames of each second in the MARIVELLE_DEBUG lines from `from` on.
  std::vector<int> framesPerSecondSince(std::size_t from) const {
    std::vector<int> out;
    const std::string text = errors();
    const std::string mark = "marivelle: ";
    for (std::size_t at = text.find(mark, from); at != std::string::npos;
         at = text.find(mark, at + 1)) {
      const std::size_t number = at + mark.size(), space = text.find(' ', number);
      if (space == std::string::npos || text.compare(space, 8, " frames,") != 0) continue;
      out.push_back(std::atoi(text.c_str() + number));
    }
    return out;
  }
  void saysItsForm() const {
    const std::string said =
        composited() ? "draws into a desktop window of its own" : "draws on the root window";
    EXPECT_TRUE(waitUntil([&] { return errors().find(said) != std::string::npos; }, kBound))
        << errors();
  }
  bool endsWithZero(int signal) {
    if (signal != 0) saver_->sendSignal(signal);
    const auto status = saver_->waitForExit(10s);
    return status && status->signal == 0 && status->code == 0;
  }

  std::unique_ptr<ScratchFolder> folder_;
  std::filesystem::path scratch_;
  std::unique_ptr<TestDesktop> desktop_;
  VirtualDisplay* display_ = nullptr;
  std::unique_ptr<ChildProcess> client_, trayer_, cover_, saver_;
  std::optional<ScreenImage> before_;
};

std::string formName(const ::testing::TestParamInfo<DesktopKind>& info) {
  return info.param.compositor ? "UnderACompositingManager" : "OnThePlainServer";
}

// Desktop mode on every desktop people have.
class DesktopModeOnDesktops : public DesktopModeE2e {};

TEST_P(DesktopModeOnDesktops, TheWaterShowsBehindTheWindowsOnEveryMonitorAndTheDesktopComesBack) {
  storeDesktopMode();
  start();
  ASSERT_TRUE(waterMoving()) << errors();
  // On each monitor, not on the primary alone: water over most of it.
  const std::optional<ScreenImage> now = display_->screenshot();
  ASSERT_TRUE(now);
  for (const Region& monitor : desktop_->monitors()) {
    const double changed = static_cast<double>(differingPixels(*now, *before_, monitor)) /
                           (static_cast<double>(monitor.width) * monitor.height);
    EXPECT_GT(changed, 0.5) << "little water on the monitor at " << monitor.x << ", " << monitor.y;
  }
  saysItsForm();
  ASSERT_TRUE(endsWithZero(SIGTERM)) << errors();
  EXPECT_TRUE(backAsBefore())
      << "the desktop is not as it was; screenshots beside the scratch folder";
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopModeOnDesktops,
                         ::testing::Values(kBareServer, kCompositorOnly, kOpenboxWithTray,
                                           kOpenboxComposited, kTwoMonitors, kScaleTwo),
                         [](const auto& info) { return desktopName(info.param); });

TEST_P(DesktopModeE2e, ASolidColourSetOverAnOldWallpaperComesBackAsItWas) {
  // xsetroot leaves the old wallpaper's property standing, its pixmap alive: only the
  // colour is shown, and only the colour may come back.
  ASSERT_TRUE(display_->run("xsetroot", {"-solid", "#4a7d2c"}));
  ASSERT_TRUE(settle());
  storeDesktopMode();
  start();
  ASSERT_TRUE(waterMoving()) << errors();
  ASSERT_TRUE(endsWithZero(SIGTERM)) << errors();
  EXPECT_TRUE(backAsBefore())
      << "the desktop is not as it was; screenshots beside the scratch folder";
}

TEST_P(DesktopModeE2e, TheTrayMenusWindowModeSwitchesBackWithTheDesktopAndEscEndsIt) {
  storeDesktopMode();
  start();
  ASSERT_TRUE(waterMoving()) << errors();
  const XWindow icon = display_->trayIconOf(saver_->pid(), kBound);
  ASSERT_NE(icon, 0u) << "no status-area icon\n" << errors();
  ASSERT_TRUE(display_->openTrayMenu(saver_->pid(), icon, kBound)) << "no menu\n" << errors();
  // Pause, Options, Window Mode, Exit: two up from the bottom.
  ASSERT_TRUE(display_->run("xdotool", {"key", "Up", "Up", "Return"}));
  // The saver's window covers the screen again, the wallpaper back under it.
  ASSERT_NE(saverWindow(), 0u) << "no window after Window Mode\n" << errors();
  EXPECT_TRUE(waitUntil([&] { return wallpaperNamed(); }, kBound));
  ASSERT_TRUE(display_->key("Escape"));
  ASSERT_TRUE(endsWithZero(0)) << "Esc did not end the run\n" << errors();
  EXPECT_TRUE(backAsBefore())
      << "the desktop is not as it was; screenshots beside the scratch folder";
}

// The autostart entry's line: desktop mode for this run, the stored window mode kept.
TEST_P(DesktopModeE2e, DesktopNamedOnTheLineShowsTheWaterAndKeepsTheStoredWindowMode) {
  start({"--desktop"});
  ASSERT_TRUE(waterMoving()) << errors();
  saysItsForm();
  ASSERT_TRUE(endsWithZero(SIGTERM)) << errors();
  EXPECT_TRUE(backAsBefore())
      << "the desktop is not as it was; screenshots beside the scratch folder";
  platform::SqliteRegistry store((scratch_ / "registry.db").string());
  platform::RegValue overlay;
  ASSERT_EQ(store.getValue(settings::kRegistryKeyPath, "Overlay", &overlay), platform::kRegOk);
  EXPECT_EQ(overlay.data, std::vector<std::uint8_t>{0});
}

TEST_P(DesktopModeE2e, PausedTheWaterComesBackWhereAWindowWentAway) {
  storeDesktopMode();
  start();
  ASSERT_TRUE(waterMoving()) << errors();
  const XWindow icon = display_->trayIconOf(saver_->pid(), kBound);
  ASSERT_NE(icon, 0u) << "no status-area icon\n" << errors();
  ASSERT_TRUE(display_->openTrayMenu(saver_->pid(), icon, kBound)) << "no menu\n" << errors();
  // Pause, Options, Window Mode, Exit: the first from the bottom up.
  ASSERT_TRUE(display_->run("xdotool", {"key", "Up", "Up", "Up", "Up", "Return"}));
  ASSERT_TRUE(display_->run("xdotool", {"mousemove", "5", "5"}));
  const std::optional<ScreenImage> still = display_->waitForStill(300ms, kBound);
  ASSERT_TRUE(still) << "the water did not stand still\n" << errors();
  ASSERT_GT(changedShare(*still, *before_, {kClient}), 0.5)
      << "paused, the water stays on the desktop";
  // A window comes and goes over the paused water: the water there comes back.
  cover_ = ChildProcess::start(MARIVELLE_E2E_HOST_WINDOW, {"200", "150", "330", "220"},
                               {{"DISPLAY", display_->name()}});
  ASSERT_TRUE(cover_);
  ASSERT_TRUE(waitUntil(
      [&] {
        const auto s = display_->screenshot();
        return s && shareOfColour(*s, {330, 220, 200, 150}, kHostWindowColour) == 1.0;
      },
      kBound));
  cover_.reset();
  std::optional<ScreenImage> last;
  EXPECT_TRUE(waitUntil(
      [&] {
        last = display_->screenshot();
        return last && differingPixels(*last, *still) == 0;
      },
      10s, 100ms))
      << (last ? differingPixels(*last, *still) : 0) << " pixels differ from the paused water";
  ASSERT_TRUE(endsWithZero(SIGTERM)) << errors();
}

TEST_P(DesktopModeE2e, ARunKilledOutrightHasItsDesktopGivenBackByTheNextStart) {
  storeDesktopMode();
  start();
  ASSERT_TRUE(waterMoving()) << errors();
  saver_->sendSignal(SIGKILL);
  ASSERT_TRUE(saver_->waitForExit(10s));
  // Nothing could give the wallpaper back.
  std::this_thread::sleep_for(300ms);
  const auto killed = display_->screenshot();
  ASSERT_TRUE(killed);
  EXPECT_NE(differingPixels(*killed, *before_), 0u);

  start();
  ASSERT_TRUE(says("giving back the desktop")) << errors();
  ASSERT_TRUE(waterMoving()) << errors();
  ASSERT_TRUE(endsWithZero(SIGTERM)) << errors();
  EXPECT_TRUE(backAsBefore())
      << "the desktop is not as it was; screenshots beside the scratch folder";
}

TEST_P(DesktopModeE2e, AWindowOverTheWholeScreenStopsTheDrawingAndItsEndResumesIt) {
  storeDesktopMode();
  start();
  ASSERT_TRUE(waterMoving()) << errors();
  const std::size_t linesBefore = errors().size();
  cover_ = ChildProcess::start(MARIVELLE_E2E_HOST_WINDOW,
                               {std::to_string(kWidth), std::to_string(kHeight), "0", "0"},
                               {{"DISPLAY", display_->name()}});
  ASSERT_TRUE(cover_);
  // Two whole seconds in a row without a frame shown: the drawing has stopped.
  ASSERT_TRUE(waitUntil(
      [&] {
        const std::vector<int> f = framesPerSecondSince(linesBefore);
        return f.size() >= 2 && f[f.size() - 1] == 0 && f[f.size() - 2] == 0;
      },
      kBound, 200ms))
      << errors().substr(linesBefore);
  cover_.reset();
  ASSERT_TRUE(waterMoving()) << "the water goes on once the desktop shows again\n" << errors();
  ASSERT_TRUE(endsWithZero(SIGTERM)) << errors();
}

INSTANTIATE_TEST_SUITE_P(Forms, DesktopModeE2e, ::testing::Values(kBareServer, kCompositorOnly),
                         formName);

// What no run may leave behind and where no run may strand the user: on the plain server,
// whose root shows every change.
class DesktopSafetyE2e : public DesktopModeE2e {};

TEST_P(DesktopSafetyE2e, AKillInWindowModeLeavesTheWallpaperAndEveryPixelAsTheyWere) {
  start();
  ASSERT_NE(saverWindow(), 0u) << errors();
  // Water under the window: it has drawn.
  ASSERT_TRUE(waitUntil(
      [&] {
        const auto now = display_->screenshot();
        return now && changedShare(*now, *before_, {}) > 0.5;
      },
      kBound));
  EXPECT_TRUE(wallpaperNamed()) << "window mode takes nothing away";
  saver_->sendSignal(SIGKILL);
  ASSERT_TRUE(saver_->waitForExit(10s));
  EXPECT_TRUE(wallpaperNamed());
  EXPECT_TRUE(backAsBefore())
      << "the desktop is not as it was; screenshots beside the scratch folder";
}

// xscreensaver starts the program with --root; any window can be named with --window-id:
// such a start finds the record of a desktop-mode run that was killed and gives its desktop
// back before it draws.
TEST_P(DesktopSafetyE2e, AKilledDesktopModeIsGivenBackByAStartIntoAHostsWindow) {
  for (const bool root : {false, true}) {
    SCOPED_TRACE(root ? "--root" : "--window-id");
    storeDesktopMode();
    start();
    ASSERT_TRUE(waterMoving()) << errors();
    ASSERT_FALSE(wallpaperNamed());
    saver_->sendSignal(SIGKILL);
    ASSERT_TRUE(saver_->waitForExit(10s));
    ASSERT_FALSE(wallpaperNamed()) << "nothing could give it back";

    start(root ? std::vector<std::string>{"--root"}
               : std::vector<std::string>{"--window-id", std::to_string(windowOf("client"))});
    ASSERT_TRUE(says("giving back the desktop")) << errors();
    EXPECT_TRUE(wallpaperNamed());
    ASSERT_TRUE(endsWithZero(SIGTERM)) << errors();
    EXPECT_TRUE(backAsBefore())
        << "the desktop is not as it was; screenshots beside the scratch folder";
  }
}

TEST_P(DesktopSafetyE2e, WhenThePanelIsKilledTheWindowComesBackWithTheDesktop) {
  storeDesktopMode();
  start();
  ASSERT_TRUE(waterMoving()) << errors();
  ASSERT_NE(display_->trayIconOf(saver_->pid(), kBound), 0u) << errors();
  trayer_->sendSignal(SIGKILL);
  ASSERT_TRUE(trayer_->waitForExit(10s));
  const auto killed = std::chrono::steady_clock::now();
  ASSERT_NE(saverWindow(), 0u) << "the window did not come back\n" << errors();
  RecordProperty("back_ms", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - killed)
                                               .count()));
  EXPECT_TRUE(
      says("the status-area host is gone, and desktop mode is left through its icon; "
           "back in window mode"))
      << errors();
  EXPECT_TRUE(waitUntil([&] { return wallpaperNamed(); }, kBound));
  ASSERT_TRUE(display_->key("Escape"));
  ASSERT_TRUE(endsWithZero(0)) << "Esc did not end the run\n" << errors();
}

// The server drops the program's Qt connection (xkill names its hidden window): the run
// ends at once, the orderly way, and desktop mode's own connection gives the desktop back.
TEST_P(DesktopSafetyE2e, ALostConnectionEndsTheRunAndGivesTheDesktopBack) {
  if (findInPath("xkill").empty()) GTEST_SKIP() << "xkill is not installed";
  storeDesktopMode();
  start();
  ASSERT_TRUE(waterMoving()) << errors();
  const std::optional<std::string> found = display_->output(
      "xdotool", {"search", "--pid", std::to_string(saver_->pid()), "--name", "^Screen Saver$"});
  ASSERT_TRUE(found) << "the hidden window was not found";
  const XWindow hidden = std::strtoul(found->c_str(), nullptr, 10);
  ASSERT_NE(hidden, 0u);
  ASSERT_TRUE(display_->run("xkill", {"-id", std::to_string(hidden)}));
  const auto status = saver_->waitForExit(5s);
  ASSERT_TRUE(status) << "still running after its connection was lost\n" << errors();
  EXPECT_EQ(status->signal, 0);
  EXPECT_NE(errors().find("marivelle: the connection to the X server was lost; ending"),
            std::string::npos)
      << errors();
  EXPECT_TRUE(wallpaperNamed());
  EXPECT_TRUE(backAsBefore())
      << "the desktop is not as it was; screenshots beside the scratch folder";
}

// A second start, in either mode of the first: one line naming the display, exit 0, and the
// first comes to the front (raised over a window that covered it; back from desktop mode).
TEST_P(DesktopSafetyE2e, ASecondStartBringsTheFirstToTheFrontAndSaysSo) {
  for (const bool desktopMode : {false, true}) {
    SCOPED_TRACE(desktopMode ? "desktop mode" : "window mode");
    if (desktopMode) storeDesktopMode();
    start();
    XWindow first = 0;
    if (desktopMode) {
      ASSERT_TRUE(waterMoving()) << errors();
    } else {
      ASSERT_NE(first = saverWindow(), 0u) << errors();
      cover_ = ChildProcess::start(MARIVELLE_E2E_HOST_WINDOW,
                                   {std::to_string(kWidth), std::to_string(kHeight), "0", "0"},
                                   {{"DISPLAY", display_->name()}}, (scratch_ / "cover").string());
      ASSERT_TRUE(cover_);
      const XWindow over = windowOf("cover");
      ASSERT_TRUE(waitUntil([&] { return above(over, first); }, kBound));
    }
    // Without diagnostics: what it says is the one line for the user.
    Environment quiet = environment();
    quiet["MARIVELLE_DEBUG"] = std::nullopt;
    auto second = ChildProcess::start(MARIVELLE_E2E_PROGRAM, {"/s"}, quiet, {},
                                      (scratch_ / "second").string());
    ASSERT_TRUE(second);
    const auto status = second->waitForExit(kBound);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(errors("second"), "marivelle: Marivelle is already running on display " +
                                    display_->name() + "; bringing it to the front\n");
    if (desktopMode) {
      ASSERT_NE(first = saverWindow(), 0u) << "the window did not come back\n" << errors();
      EXPECT_TRUE(waitUntil([&] { return wallpaperNamed(); }, kBound));
    } else {
      const XWindow over = windowOf("cover");
      EXPECT_TRUE(waitUntil([&] { return above(first, over); }, kBound))
          << "the first run's window was not raised";
    }
    ASSERT_TRUE(endsWithZero(SIGTERM)) << errors();
    cover_.reset();
  }
}

INSTANTIATE_TEST_SUITE_P(Form, DesktopSafetyE2e, ::testing::Values(kBareServer), formName);

class DesktopWithoutPanelE2e : public DesktopModeE2e {
 protected:
  bool withPanel() const override { return false; }
};

TEST_P(DesktopWithoutPanelE2e, AStartInTheStoredDesktopModeRunsWindowModeAndSaysWhy) {
  storeDesktopMode();
  start();
  ASSERT_NE(saverWindow(), 0u) << errors();
  EXPECT_TRUE(says("no status-area host is running; staying in window mode")) << errors();
  EXPECT_TRUE(wallpaperNamed());
  ASSERT_TRUE(display_->key("Escape"));
  ASSERT_TRUE(endsWithZero(0)) << "Esc did not end the run\n" << errors();
  EXPECT_TRUE(backAsBefore())
      << "the desktop is not as it was; screenshots beside the scratch folder";
  platform::SqliteRegistry store((scratch_ / "registry.db").string());
  platform::RegValue overlay;
  ASSERT_EQ(store.getValue("Software\\Korrin\\Marivelle", "Overlay", &overlay), platform::kRegOk);
  EXPECT_EQ(overlay.data, std::vector<std::uint8_t>{1}) << "the user's choice is kept";
}

INSTANTIATE_TEST_SUITE_P(Form, DesktopWithoutPanelE2e, ::testing::Values(kBareServer), formName);

}  // namespace
}  // namespace marivelle::e2e
