// The program's controls on a real X server: the buttons that come with the pointer and go
// two seconds after it, at the primary monitor's corner and at the desktop's scale, a click
// on Exit, and the status-area icon's menu in desktop mode under a real tray host (trayer).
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
#include "harness/test_desktop.h"
#include "harness/x_display.h"
#include "platform/sqlite/sqlite_registry.h"
#include "settings/settings_store.h"

namespace marivelle::e2e {

using namespace harness;

namespace {

constexpr Milliseconds kBound = 30s;

class WindowControlsE2e : public ::testing::TestWithParam<DesktopKind> {
 protected:
  void SetUp() override {
    folder_ = ScratchFolder::make("controls");
    ASSERT_TRUE(folder_);
    scratch_ = folder_->path();
    std::string why;
    bool missing = false;
    desktop_ = TestDesktop::startLogical(GetParam(), kScreenWidth, kScreenHeight, &why, &missing);
    if (missing) GTEST_SKIP() << why;
    ASSERT_TRUE(desktop_) << why;
    display_ = &desktop_->display();
  }
  void TearDown() override {
    saver_.reset();
    trayer_.reset();
    display_ = nullptr;
    desktop_.reset();
    folder_.reset();
  }

  // Where the three buttons are drawn at a scale of 1: 120 x 22 each, their tops 30 pixels
  // above the primary monitor's bottom, their left edges 375, 250 and 125 pixels left of its
  // right edge; every length times the desktop's scale.
  Region buttons() const {
    const Region& p = desktop_->primary();
    return {p.x + p.width - desktop_->scaled(375), p.y + p.height - desktop_->scaled(30),
            desktop_->scaled(370), desktop_->scaled(22)};
  }
  std::string centreOf(int leftFromRight) const {
    const Region& p = desktop_->primary();
    return std::to_string(p.x + p.width - desktop_->scaled(leftFromRight) + desktop_->scaled(60));
  }
  std::string buttonY() const {
    const Region& p = desktop_->primary();
    return std::to_string(p.y + p.height - desktop_->scaled(19));
  }

  Environment environment() const { return desktop_->programEnvironment(*folder_); }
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
    if (!waitUntil(
            [&] {
              auto s = display_->screenshot();
              return s && dominantShare(*s, desktop_->screen()) < 0.9;
            },
            kBound, 100ms))
      return std::nullopt;
    if (!display_->key("p")) return std::nullopt;
    return display_->waitForStill(300ms, kBound);
  }

  std::unique_ptr<ScratchFolder> folder_;
  std::filesystem::path scratch_;
  std::unique_ptr<TestDesktop> desktop_;
  VirtualDisplay* display_ = nullptr;
  std::unique_ptr<ChildProcess> trayer_;
  std::unique_ptr<ChildProcess> saver_;
};

class TheButtons : public WindowControlsE2e {};

// At the primary monitor's bottom right whatever else the window covers, and twice the size
// (every edge and the text) at a scale of 2.
TEST_P(TheButtons, ComeWithThePointerAndGoSoonAfterIt) {
  start();
  ASSERT_TRUE(xdotool({"mousemove", "100", "100"}));
  const std::optional<ScreenImage> still = pausedScene();
  ASSERT_TRUE(still) << errors();
  // Over the water, the pointer's move brings the buttons up at the bottom right.
  ASSERT_TRUE(xdotool({"mousemove", "200", "150"}));
  std::optional<ScreenImage> shown;
  const std::size_t enough = static_cast<std::size_t>(2000 * desktop_->scale() * desktop_->scale());
  ASSERT_TRUE(waitUntil(
      [&] {
        shown = display_->screenshot();
        return shown && differingPixels(*shown, *still, buttons()) > enough;
      },
      kBound, 20ms))
      << "no buttons after the pointer moved";
  const auto appeared = std::chrono::steady_clock::now();
  EXPECT_EQ(differingPixels(*shown, *still), differingPixels(*shown, *still, buttons()))
      << "only the buttons changed";
  EXPECT_EQ(changedBounds(*shown, *still), buttons()) << "where and how large they are";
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

INSTANTIATE_TEST_SUITE_P(Desktops, TheButtons,
                         ::testing::Values(kBareServer, kOpenboxWithTray, kTwoMonitors, kScaleTwo),
                         [](const auto& info) { return desktopName(info.param); });

class ExitButton : public WindowControlsE2e {};

TEST_P(ExitButton, AClickEndsTheRunButAPressMovedAwayDoesNot) {
  start();
  ASSERT_TRUE(pausedScene()) << errors();
  // Pressed on Exit, released over the water: no click.
  ASSERT_TRUE(xdotool({"mousemove", centreOf(125), buttonY(), "mousedown", "1"}));
  ASSERT_TRUE(xdotool({"mousemove", "300", "300", "mouseup", "1"}));
  EXPECT_FALSE(saver_->waitForExit(1500ms)) << "a press moved away ended the run";
  // Pressed and released on it: the run ends, the orderly way.
  ASSERT_TRUE(xdotool({"mousemove", centreOf(125), buttonY(), "click", "1"}));
  const auto status = saver_->waitForExit(10s);
  ASSERT_TRUE(status) << "still running after a click on Exit\n" << errors();
  EXPECT_EQ(status->signal, 0) << errors();
  EXPECT_EQ(status->code, 0) << errors();
}

INSTANTIATE_TEST_SUITE_P(Desktops, ExitButton, ::testing::Values(kBareServer, kScaleTwo),
                         [](const auto& info) { return desktopName(info.param); });

class StatusAreaMenu : public WindowControlsE2e {};

TEST_P(StatusAreaMenu, InDesktopModeItsExitEndsTheRun) {
  // A desktop without a panel of its own gets trayer for this case.
  if (!desktop_->panel()) {
    if (findInPath("trayer").empty()) GTEST_SKIP() << "trayer is not installed";
    trayer_ = ChildProcess::start(findInPath("trayer"),
                                  {"--edge", "bottom", "--align", "right", "--height", "24"},
                                  {{"DISPLAY", display_->name()}});
    ASSERT_TRUE(trayer_);
    // The host is up when the program asks for the icon.
    ASSERT_TRUE(
        waitUntil([&] { return !display_->visibleWindowsOf(trayer_->pid()).empty(); }, kBound))
        << "trayer shows no panel";
  }
  {
    platform::SqliteRegistry store((scratch_ / "registry.db").string());
    store.createKey(settings::kRegistryKeyPath);
    const std::uint8_t on[1] = {1};
    store.setValue(settings::kRegistryKeyPath, "Overlay", platform::kRegBinary, on);
  }
  start();
  // Our icon: a window of ours docked inside the panel.
  const XWindow icon = display_->trayIconOf(saver_->pid(), kBound);
  ASSERT_NE(icon, 0u) << "no status-area icon\n" << errors();
  // The menu opens at the pointer, a window of its own; its last item is "Exit".
  ASSERT_TRUE(display_->openTrayMenu(saver_->pid(), icon, kBound)) << "no menu\n" << errors();
  ASSERT_TRUE(xdotool({"key", "Up", "Return"}));
  const auto status = saver_->waitForExit(10s);
  ASSERT_TRUE(status) << "still running after the menu's Exit\n" << errors();
  EXPECT_EQ(status->code, 0) << errors();
}

INSTANTIATE_TEST_SUITE_P(Desktops, StatusAreaMenu, ::testing::Values(kBareServer, kOpenboxWithTray),
                         [](const auto& info) { return desktopName(info.param); });

}  // namespace
}  // namespace marivelle::e2e
