// The screens changing under the running program, as xrandr changes them: the X screen
// growing, and splitting into two monitors. Window mode's window follows with the water over
// all of it and the buttons at the new corner; desktop mode's water fills the new area.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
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
constexpr DesktopKind kResizableWithTray{"ResizableWithTray", false, true, false, 1, 1, true};

// A 24-bit bitmap, red on its left half and blue on its right.
bool writeRedBlueBitmap(const std::string& path, int width, int height) {
  const int rowBytes = (width * 3 + 3) / 4 * 4;
  const std::uint32_t pixels = static_cast<std::uint32_t>(rowBytes * height);
  std::ofstream out(path, std::ios::binary);
  const auto u16 = [&](std::uint16_t v) {
    out.put(static_cast<char>(v)).put(static_cast<char>(v >> 8));
  };
  const auto u32 = [&](std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v)), u16(static_cast<std::uint16_t>(v >> 16));
  };
  out.put('B').put('M');
  u32(54 + pixels), u32(0), u32(54);
  u32(40), u32(static_cast<std::uint32_t>(width)), u32(static_cast<std::uint32_t>(height));
  u16(1), u16(24), u32(0), u32(pixels), u32(2835), u32(2835), u32(0), u32(0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool red = x < width / 2;
      out.put(static_cast<char>(red ? 0 : 255)).put(0).put(static_cast<char>(red ? 255 : 0));
    }
    for (int pad = width * 3; pad < rowBytes; ++pad) out.put(0);
  }
  return static_cast<bool>(out);
}

// The share of the region's pixels far more red than blue, or (`red` false) the other way.
double shareOf(const ScreenImage& shot, const Region& r, bool red) {
  std::size_t n = 0;
  for (int y = r.y; y < r.y + r.height; ++y)
    for (int x = r.x; x < r.x + r.width; ++x) {
      const std::uint32_t p = shot.at(x, y);
      const int redPart = static_cast<int>(p >> 16 & 0xFF), bluePart = static_cast<int>(p & 0xFF);
      n += red ? redPart > bluePart + 80 : bluePart > redPart + 80;
    }
  return static_cast<double>(n) / (static_cast<double>(r.width) * r.height);
}

class ScreensE2e : public ::testing::Test {
 protected:
  void start(const DesktopKind& kind, const std::vector<std::string>& args,
             const std::function<void(const ScratchFolder&)>& before = {}) {
    folder_ = ScratchFolder::make("screens");
    ASSERT_TRUE(folder_);
    if (before) before(*folder_);
    std::string why;
    bool missing = false;
    desktop_ = TestDesktop::start(kind, kScreenWidth, kScreenHeight, &why, &missing);
    if (missing) GTEST_SKIP() << why;
    ASSERT_TRUE(desktop_) << why;
    display_ = &desktop_->display();
    saver_ = ChildProcess::start(MARIVELLE_E2E_PROGRAM, args,
                                 desktop_->programEnvironment(*folder_), {}, folder_->file("err"));
    ASSERT_TRUE(saver_);
  }
  void TearDown() override {
    saver_.reset();
    display_ = nullptr;
    desktop_.reset();
    folder_.reset();
  }
  std::string errors() const { return folder_ ? readFile(folder_->file("err")) : std::string(); }

  // The program's window over the whole X screen as it is now.
  bool windowCoversTheScreen() const {
    const Region screen = desktop_->screen();
    return waitUntil(
        [&] {
          for (const XWindow w : display_->visibleWindowsOf(saver_->pid())) {
            const std::optional<WindowGeometry> g = display_->geometry(w);
            if (g && g->x == screen.x && g->y == screen.y && g->width == screen.width &&
                g->height == screen.height)
              return true;
          }
          return false;
        },
        kBound);
  }
  // Water moving over all of `region`: not one colour, and changing.
  ::testing::AssertionResult waterMovesIn(const Region& region) const {
    std::size_t moved = 0;
    double plain = 1;
    const bool moving = waitUntil(
        [&] {
          const std::optional<ScreenImage> a = display_->screenshot();
          std::this_thread::sleep_for(200ms);
          const std::optional<ScreenImage> b = display_->screenshot();
          if (!a || !b) return false;
          plain = dominantShare(*b, region);
          moved = differingPixels(*a, *b, region);
          return plain < 0.9 && moved > static_cast<std::size_t>(region.width) * region.height / 50;
        },
        kBound, 100ms);
    if (moving) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "in " << region << " the commonest colour covers "
                                         << plain << ", " << moved << " pixels moved\n"
                                         << errors();
  }

  std::unique_ptr<ScratchFolder> folder_;
  std::unique_ptr<TestDesktop> desktop_;
  VirtualDisplay* display_ = nullptr;
  std::unique_ptr<ChildProcess> saver_;
};

TEST_F(ScreensE2e, WindowModeFollowsTheScreenAsItGrowsAndSplitsIntoMonitors) {
  start(kResizable, {"/s"});
  ASSERT_TRUE(windowCoversTheScreen()) << errors();
  ASSERT_TRUE(waterMovesIn(desktop_->screen()));

  // Larger: the window, the water and the buttons follow.
  ASSERT_TRUE(desktop_->resizeScreen(1280, 800));
  ASSERT_TRUE(windowCoversTheScreen()) << "the window kept its size\n" << errors();
  EXPECT_TRUE(waterMovesIn({kScreenWidth, 0, 1280 - kScreenWidth, 800}))
      << "no water beside the old screen";
  EXPECT_TRUE(waterMovesIn({0, kScreenHeight, 1280, 800 - kScreenHeight}))
      << "no water below the old screen";
  ASSERT_TRUE(display_->run("xdotool", {"mousemove", "100", "100"}));
  ASSERT_TRUE(display_->key("p"));
  const std::optional<ScreenImage> still = display_->waitForStill(300ms, kBound);
  ASSERT_TRUE(still) << errors();
  ASSERT_TRUE(display_->run("xdotool", {"mousemove", "200", "150"}));
  const Region buttons{1280 - 375, 800 - 30, 370, 22};
  std::optional<Region> shown;
  EXPECT_TRUE(waitUntil(
      [&] {
        const std::optional<ScreenImage> now = display_->screenshot();
        shown = now ? changedBounds(*now, *still) : std::nullopt;
        return shown == buttons;
      },
      kBound, 50ms))
      << "the buttons are at " << (shown ? *shown : Region{}) << ", not at " << buttons;
  ASSERT_TRUE(display_->key("p"));

  // Two monitors side by side: the window covers both, water moving on each.
  ASSERT_TRUE(desktop_->setMonitors(2, kScreenWidth, kScreenHeight));
  ASSERT_TRUE(windowCoversTheScreen()) << "the window does not cover both monitors\n" << errors();
  for (const Region& monitor : desktop_->monitors()) EXPECT_TRUE(waterMovesIn(monitor));
  EXPECT_TRUE(saver_->running()) << errors();
}

// Two monitors side by side: each shows the whole picture, red on its left and blue on its
// right, not the picture stretched across both (all red on the left one, all blue on the
// right).
TEST_F(ScreensE2e, EachMonitorShowsThePictureInItsOwnRectangle) {
  start(kTwoMonitors, {"/s"}, [](const ScratchFolder& folder) {
    const std::filesystem::path pictures = folder.path() / "pictures";
    std::filesystem::create_directories(pictures);
    ASSERT_TRUE(writeRedBlueBitmap((pictures / "halves.bmp").string(), 200, 100));
    settings::Settings own;
    ASSERT_TRUE(own.setFolder(pictures.string()));
    platform::SqliteRegistry store(folder.file("registry.db"));
    settings::storeDisplaySettings(own, store, settings::kRegistryKeyPath);
  });
  std::string seen;
  const bool placed = waitUntil(
      [&] {
        const std::optional<ScreenImage> shot = display_->screenshot();
        if (!shot) return false;
        seen.clear();
        bool all = true;
        for (const Region& m : desktop_->monitors()) {
          // A quarter in from either side, away from the middle where the halves meet.
          const Region left{m.x + m.width / 16, m.y + m.height / 4, m.width / 4, m.height / 2};
          const Region right{m.x + m.width * 11 / 16, m.y + m.height / 4, m.width / 4,
                             m.height / 2};
          const double red = shareOf(*shot, left, true), blue = shareOf(*shot, right, false);
          seen += "monitor at " + std::to_string(m.x) + ": red " + std::to_string(red) +
                  " on its left, blue " + std::to_string(blue) + " on its right\n";
          all = all && red > 0.7 && blue > 0.7;
        }
        return all;
      },
      kBound, 200ms);
  EXPECT_TRUE(placed) << seen << errors();
}

TEST_F(ScreensE2e, DesktopModesWaterFillsTheScreenAsItGrows) {
  start(kResizableWithTray, {"--desktop"});
  ASSERT_TRUE(waterMovesIn({0, 0, kScreenWidth, kScreenHeight - 40}));
  ASSERT_TRUE(desktop_->resizeScreen(1280, 800));
  // The new strip beside the old screen, above where a panel may stand.
  EXPECT_TRUE(waterMovesIn({kScreenWidth, 0, 1280 - kScreenWidth, 700}))
      << "no water beside the old screen";
  saver_->sendSignal(SIGTERM);
  const std::optional<ExitStatus> status = saver_->waitForExit(10s);
  ASSERT_TRUE(status) << errors();
  EXPECT_EQ(status->code, 0) << errors();
}

}  // namespace
}  // namespace marivelle::e2e
