// The program's controls on a real X server: the buttons that come with the pointer and go
// two seconds after it, a click on Exit, and the status-area icon's menu in desktop mode
// under a real tray host (trayer).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness/child_process.h"
#include "harness/scratch_folder.h"
#include "harness/screen_image.h"
#include "harness/x_display.h"
#include "platform/sqlite/sqlite_registry.h"
#include "settings/settings_store.h"

namespace marivelle::e2e {

using namespace harness;

namespace {

constexpr Milliseconds kBound = 30s;
constexpr int kWidth = kScreenWidth, kHeight = kScreenHeight;

// Where the three buttons are drawn: 120 x 22 each, their tops 30 pixels above the bottom,
// their left edges 375, 250 and 125 pixels left of the right edge.
constexpr Region kButtons{kWidth - 375, kHeight - 30, 370, 22};
std::string centreOf(int leftFromRight) { return std::to_string(kWidth - leftFromRight + 60); }
const std::string kButtonY = std::to_string(kHeight - 19);

std::size_t differingIn(const ScreenImage& a, const ScreenImage& b, const Region& r) {
  std::size_t n = 0;
  for (int y = r.y; y < r.y + r.height; ++y)
    for (int x = r.x; x < r.x + r.width; ++x) n += a.at(x, y) != b.at(x, y);
  return n;
}

class WindowControlsE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdpyinfo", "xdotool", "xwd"})
      if (findInPath(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    folder_ = ScratchFolder::make("controls");
    ASSERT_TRUE(folder_);
    scratch_ = folder_->path();
    std::string why;
    display_ = VirtualDisplay::start(&why);
    ASSERT_TRUE(display_) << why;
  }
  void TearDown() override {
    saver_.reset();
    trayer_.reset();
    display_.reset();
    folder_.reset();
  }

  Environment environment() const {
    return folder_->isolatedEnvironment({{"DISPLAY", display_->name()}, {"QT_QPA_PLATFORM", "xcb"}});
  }
  void start() {
    saver_ = ChildProcess::start(MARIVELLE_E2E_PROGRAM, {"/s"}, environment(), {}, (scratch_ / "err").string());
    ASSERT_TRUE(saver_);
  }
  std::string errors() const { return readFile((scratch_ / "err").string()); }
  bool xdotool(const std::vector<std::string>& args) const { return display_->run("xdotool", args); }

  // The window is up and drawing, then paused: what is on the screen changes only with
  // what the pointer does.
  std::optional<ScreenImage> pausedScene() {
    if (!waitUntil([&] { return !display_->visibleWindowsOf(saver_->pid()).empty(); }, kBound)) return std::nullopt;
    if (!waitUntil([&] { auto s = display_->screenshot(); return s && dominantShare(*s, {0, 0, kWidth, kHeight}) < 0.9; },
                   kBound, 100ms))
      return std::nullopt;
    if (!display_->key("p")) return std::nullopt;
    return display_->waitForStill(300ms, kBound);
  }

  std::unique_ptr<ScratchFolder> folder_;
  std::filesystem::path scratch_;
  std::unique_ptr<VirtualDisplay> display_;
  std::unique_ptr<ChildProcess> trayer_;
  std::unique_ptr<ChildProcess> saver_;
};

TEST_F(WindowControlsE2e, TheButtonsComeWithThePointerAndGoSoonAfterIt) {
  start();
  ASSERT_TRUE(xdotool({"mousemove", "100", "100"}));
  const std::optional<ScreenImage> still = pausedScene();
  ASSERT_TRUE(still) << errors();
  // Over the water, the pointer's move brings the buttons up at the bottom right.
  ASSERT_TRUE(xdotool({"mousemove", "200", "150"}));
  std::optional<ScreenImage> shown;
  ASSERT_TRUE(waitUntil(
      [&] {
        shown = display_->screenshot();
        return shown && differingIn(*shown, *still, kButtons) > 2000;
      },
      kBound, 20ms))
      << "no buttons after the pointer moved";
  const auto appeared = std::chrono::steady_clock::now();
  EXPECT_EQ(differingPixels(*shown, *still), differingIn(*shown, *still, kButtons)) << "only the buttons changed";
  // And they go again, leaving the scene as it was.
  ASSERT_TRUE(waitUntil(
      [&] {
        const auto now = display_->screenshot();
        return now && differingPixels(*now, *still) == 0;
      },
      kBound, 50ms))
      << "the buttons stayed";
  const auto shownFor = std::chrono::steady_clock::now() - appeared;
  EXPECT_GT(shownFor, 1500ms) << "they show for about two seconds";
  EXPECT_TRUE(saver_->running()) << errors();
}

TEST_F(WindowControlsE2e, AClickOnExitEndsTheRunButAPressMovedAwayDoesNot) {
  start();
  ASSERT_TRUE(pausedScene()) << errors();
  // Pressed on Exit, released over the water: no click.
  ASSERT_TRUE(xdotool({"mousemove", centreOf(125), kButtonY, "mousedown", "1"}));
  ASSERT_TRUE(xdotool({"mousemove", "300", "300", "mouseup", "1"}));
  EXPECT_FALSE(saver_->waitForExit(1500ms)) << "a press moved away ended the run";
  // Pressed and released on it: the run ends, the orderly way.
  ASSERT_TRUE(xdotool({"mousemove", centreOf(125), kButtonY, "click", "1"}));
  const auto status = saver_->waitForExit(10s);
  ASSERT_TRUE(status) << "still running after a click on Exit\n" << errors();
  EXPECT_EQ(status->signal, 0) << errors();
  EXPECT_EQ(status->code, 0) << errors();
}

TEST_F(WindowControlsE2e, InDesktopModeTheStatusAreaMenusExitEndsTheRun) {
  if (findInPath("trayer").empty()) GTEST_SKIP() << "trayer is not installed";
  trayer_ = ChildProcess::start(findInPath("trayer"), {"--edge", "bottom", "--align", "right", "--height", "24"},
                                environment());
  ASSERT_TRUE(trayer_);
  {
    platform::SqliteRegistry store((scratch_ / "registry.db").string());
    store.createKey(settings::kRegistryKeyPath);
    const std::uint8_t on[1] = {1};
    store.setValue(settings::kRegistryKeyPath, "Overlay", platform::kRegBinary, on);
  }
  // The host is up when the program asks for the icon.
  ASSERT_TRUE(waitUntil([&] { return !display_->visibleWindowsOf(trayer_->pid()).empty(); }, kBound))
      << "trayer shows no panel";
  start();
  // Our icon: a window of ours docked inside trayer's.
  const XWindow icon = display_->trayIconOf(saver_->pid(), kBound);
  ASSERT_NE(icon, 0u) << "no status-area icon\n" << errors();
  // The menu opens at the pointer, a window of its own; its last item is "Exit".
  ASSERT_TRUE(display_->openTrayMenu(saver_->pid(), icon, kBound)) << "no menu\n" << errors();
  ASSERT_TRUE(xdotool({"key", "Up", "Return"}));
  const auto status = saver_->waitForExit(10s);
  ASSERT_TRUE(status) << "still running after the menu's Exit\n" << errors();
  EXPECT_EQ(status->code, 0) << errors();
}

}  // namespace
}  // namespace marivelle::e2e
