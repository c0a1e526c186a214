// Desktop mode of the program itself on a real X server, in both of its forms: on a plain
// server it draws on the root window, under a compositing manager (xcompmgr) into a desktop
// window of its own; and on the desktops people have (a window manager with a panel, two
// monitors, a scale of 2). A wallpaper set by hsetroot, a window of another program standing on
// the water, a solid colour set by xsetroot over it, the tray menu's way back to window
// mode, a window over the whole screen, and the desktop given back exactly as it was: after
// Esc, after SIGTERM, and after SIGKILL by the next start.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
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

// The share of pixels outside `outside` that differ between the two.
double changedShare(const ScreenImage& a, const ScreenImage& b, const Region& outside) {
  std::size_t changed = 0, all = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      if (x >= outside.x && x < outside.x + outside.width && y >= outside.y &&
          y < outside.y + outside.height)
        continue;
      ++all;
      changed += a.at(x, y) != b.at(x, y);
    }
  return all ? static_cast<double>(changed) / static_cast<double>(all) : 0.0;
}

class DesktopModeE2e : public ::testing::TestWithParam<DesktopKind> {
 protected:
  bool composited() const { return GetParam().compositor; }
  // Whether the case needs a status-area host from the start (one is started where the
  // desktop has none); the others start theirs when they need it.
  virtual bool wantsTrayHost() const { return false; }

  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdpyinfo", "xdotool", "hsetroot", "xsetroot"})
      if (findInPath(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    if (wantsTrayHost() && findInPath("trayer").empty()) GTEST_SKIP() << "trayer is not installed";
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
    if (wantsTrayHost() && !desktop_->panel()) {
      trayer_ = ChildProcess::start(findInPath("trayer"),
                                    {"--edge", "bottom", "--align", "right", "--height", "24"},
                                    {{"DISPLAY", display_->name()}});
      ASSERT_TRUE(trayer_);
      ASSERT_TRUE(
          waitUntil([&] { return !display_->visibleWindowsOf(trayer_->pid()).empty(); }, kBound));
    }
    client_ = ChildProcess::start(MARIVELLE_E2E_HOST_WINDOW,
                                  {std::to_string(kClient.width), std::to_string(kClient.height),
                                   std::to_string(kClient.x), std::to_string(kClient.y)},
                                  {{"DISPLAY", display_->name()}});
    ASSERT_TRUE(client_);
    ASSERT_TRUE(waitUntil([&] { return clientIntact(); }, kBound))
        << "the other program's window never showed";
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
  // The panel of the status-area host, the desktop's or the case's own; empty without one.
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
  void start(std::vector<std::string> args = {"/s"}) {
    saver_ = ChildProcess::start(MARIVELLE_E2E_PROGRAM, std::move(args), environment(), {},
                                 (scratch_ / "err").string());
    ASSERT_TRUE(saver_);
  }
  std::string errors() const { return readFile((scratch_ / "err").string()); }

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
          if (!now || changedShare(*now, *before_, kClient) < 0.5) return false;
          if (first && changedShare(*now, *first, kClient) > 0.05) {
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
  // The screen, once it has stood still, is what it was before the program (but for a
  // region another program repaints as it likes).
  bool backAsBefore(const Region& ignored = {}) const {
    std::optional<ScreenImage> last;
    const bool same = waitUntil(
        [&] {
          last = display_->screenshot();
          return last && changedShare(*last, *before_, ignored) == 0.0;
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

// Desktop mode on every desktop people have, with the status-area host it is left through.
class DesktopModeOnDesktops : public DesktopModeE2e {
 protected:
  bool wantsTrayHost() const override { return true; }
};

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
  // The panel paints itself anew when an icon leaves it.
  EXPECT_TRUE(backAsBefore(panel()))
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

TEST_P(DesktopModeE2e, TheTrayMenusWindowModeSwitchesBackAndEscGivesTheDesktopBack) {
  if (findInPath("trayer").empty()) GTEST_SKIP() << "trayer is not installed";
  trayer_ = ChildProcess::start(findInPath("trayer"),
                                {"--edge", "bottom", "--align", "right", "--height", "24"},
                                environment());
  ASSERT_TRUE(trayer_);
  ASSERT_TRUE(
      waitUntil([&] { return !display_->visibleWindowsOf(trayer_->pid()).empty(); }, kBound));
  // The panel is part of the desktop as the user sees it.
  ASSERT_TRUE(settle());
  storeDesktopMode();
  start();
  ASSERT_TRUE(waterMoving()) << errors();
  const XWindow icon = display_->trayIconOf(saver_->pid(), kBound);
  ASSERT_NE(icon, 0u) << "no status-area icon\n" << errors();
  ASSERT_TRUE(display_->openTrayMenu(saver_->pid(), icon, kBound)) << "no menu\n" << errors();
  // Pause, Options, Window Mode, Exit: two up from the bottom.
  ASSERT_TRUE(display_->run("xdotool", {"key", "Up", "Up", "Return"}));
  // The saver's window covers the screen again.
  ASSERT_TRUE(waitUntil(
      [&] {
        for (const XWindow w : display_->visibleWindowsOf(saver_->pid())) {
          const auto g = display_->geometry(w);
          if (g && g->width == kWidth && g->height == kHeight) return true;
        }
        return false;
      },
      kBound))
      << "no window after Window Mode\n"
      << errors();
  ASSERT_TRUE(display_->key("Escape"));
  ASSERT_TRUE(endsWithZero(0)) << "Esc did not end the run\n" << errors();
  // Trayer paints its panel anew when an icon leaves it.
  EXPECT_TRUE(backAsBefore({0, kHeight - 24, kWidth, 24}))
      << "the desktop is not as it was; screenshots beside the scratch folder";
}

// The autostart entry's line: desktop mode for this run, the stored window mode kept.
TEST_P(DesktopModeE2e, DesktopNamedOnTheLineShowsTheWaterAndKeepsTheStoredWindowMode) {
  if (findInPath("trayer").empty()) GTEST_SKIP() << "trayer is not installed";
  trayer_ = ChildProcess::start(findInPath("trayer"),
                                {"--edge", "bottom", "--align", "right", "--height", "24"},
                                environment());
  ASSERT_TRUE(trayer_);
  ASSERT_TRUE(
      waitUntil([&] { return !display_->visibleWindowsOf(trayer_->pid()).empty(); }, kBound));
  ASSERT_TRUE(settle());
  start({"--desktop"});
  ASSERT_TRUE(waterMoving()) << errors();
  saysItsForm();
  ASSERT_TRUE(endsWithZero(SIGTERM)) << errors();
  EXPECT_TRUE(backAsBefore({0, kHeight - 24, kWidth, 24}))
      << "the desktop is not as it was; screenshots beside the scratch folder";
  platform::SqliteRegistry store((scratch_ / "registry.db").string());
  platform::RegValue overlay;
  ASSERT_EQ(store.getValue(settings::kRegistryKeyPath, "Overlay", &overlay), platform::kRegOk);
  EXPECT_EQ(overlay.data, std::vector<std::uint8_t>{0});
}

TEST_P(DesktopModeE2e, PausedTheWaterComesBackWhereAWindowWentAway) {
  if (findInPath("trayer").empty()) GTEST_SKIP() << "trayer is not installed";
  trayer_ = ChildProcess::start(findInPath("trayer"),
                                {"--edge", "bottom", "--align", "right", "--height", "24"},
                                environment());
  ASSERT_TRUE(trayer_);
  ASSERT_TRUE(
      waitUntil([&] { return !display_->visibleWindowsOf(trayer_->pid()).empty(); }, kBound));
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
  ASSERT_GT(changedShare(*still, *before_, kClient), 0.5)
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
  ASSERT_TRUE(waitUntil(
      [&] { return errors().find("giving back the desktop") != std::string::npos; }, kBound))
      << errors();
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
                         [](const auto& info) { return desktopName(info.param); });

}  // namespace
}  // namespace marivelle::e2e
