// Only what changed goes to the screen: a run that hands the window (or desktop mode's
// overlay) the changed parts of each frame leaves it showing, frame after frame, exactly
// the picture a run that hands over every frame whole shows.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "app/ripple_app.h"
#include "settings/settings_store.h"
#include "tests/app/app_fixture.h"

namespace marivelle::app {
namespace {

using testing::Scripted;

std::uint64_t hashOf(const std::uint8_t* bytes, int pitch, int rowBytes, int height) {
  std::uint64_t hash = 1469598103934665603ull;
  for (int y = 0; y < height; ++y)
    for (int i = 0; i < rowBytes; ++i)
      hash = (hash ^ bytes[static_cast<std::size_t>(y) * pitch + i]) * 1099511628211ull;
  return hash;
}

constexpr int kWidth = 320, kHeight = 192;

struct Case {
  const char* what;
  bool desktopMode;
  platform::OverlayPixelFormat overlayFormat;
  bool sharedBackBuffer;
};

// What a run showed: the picture after every frame, and how much went to the screen.
struct Shown {
  std::vector<std::uint64_t> pictures;
  int frames = 0, wholeFrames = 0;
  std::int64_t pixelsPut = 0;
};

Shown runShowing(const Case& c, bool changesOnly) {
  Scripted s(kWidth, kHeight);
  const char* key = settings::kRegistryKeyPath.data();
  s.platform.registry.createKey(key);
  const auto setByte = [&](const char* name, std::uint8_t v) {
    s.platform.registry.setValue(key, name, platform::kRegBinary,
                                 std::span<const std::uint8_t>(&v, 1));
  };
  const auto setInt = [&](const char* name, std::uint8_t v) {
    const std::uint8_t bytes[4] = {v, 0, 0, 0};
    s.platform.registry.setValue(key, name, platform::kRegBinary, bytes);
  };
  setByte("Overlay", c.desktopMode);
  setByte("Enable Wave", 0);  // rain alone: most of the water is calm most of the time
  setInt("Shuai Jian", 16);   // and calms again between the drops
  setInt("Rain Density", 20);
  s.platform.overlay.offerFormats({c.overlayFormat});
  s.platform.overlay.setRowPadding(12);

  Shown shown;
  s.platform.windows.setPresentObserver(
      [&](platform::WindowHandle, const std::uint8_t* bits, int pitch, int w, int h) {
        shown.pictures.push_back(hashOf(bits, pitch, 4 * w, h));
      });
  s.platform.overlay.setUpdateObserver([&](const platform::OverlayLock& front) {
    shown.pictures.push_back(
        hashOf(front.bits, front.pitch, front.width * front.format.bitsPerPixel / 8, front.height));
  });
  const auto pointer = [&](int x, int y) {
    s.platform.windows.postMessage(
        {s.window(), platform::kWmMouseMove, 0, static_cast<std::intptr_t>((y << 16) | x)});
  };
  s.at(2, [&] { s.presenter().setSharesFrames(c.sharedBackBuffer); });
  s.at(3, [&] { s.presenter().requireReset(); });
  s.at(60, [&] { pointer(50, 40); });
  s.at(120, [&] { pointer(kWidth - 60, kHeight - 20); });  // over the Exit button
  s.at(150, [&] { s.presenter().requireReset(); });
  s.at(170, [&] { s.platform.overlay.loseOverlaySurface(); });
  s.at(220, [&] { pointer(20, 20); });
  s.at(250, [&] { s.platform.windows.postMessage({s.window(), platform::kWmChar, 'p', 0}); });
  s.at(290, [&] { s.platform.windows.postMessage({s.window(), platform::kWmChar, 'p', 0}); });
  s.at(300, [&] { s.platform.windows.invalidateRect(s.window(), nullptr); });
  s.at(500, [&] { s.endSession(); });
  s.services = std::make_unique<frame::PlatformServices>(s.platform.services("marivelle /s"));
  RippleOptions options;
  options.seed = 5;
  options.waitForLoads = true;
  RippleApp app(*s.services, std::move(options));
  app.presenter().setShowChangesOnly(changesOnly);
  if (gfx::failed(app.Startup()) || app.Execute() != 0) ADD_FAILURE() << "the run failed";
  if (c.desktopMode) {
    shown.frames = s.platform.overlay.record().updates;
    shown.wholeFrames = s.platform.overlay.record().wholeUpdates;
  } else {
    shown.frames = s.presenter().presentCount();
    shown.wholeFrames = s.presenter().wholePresentCount();
    shown.pixelsPut = s.presenter().pixelsPut();
  }
  return shown;
}

TEST(PartialUpload, TheScreenShowsWhatWholeFramesWouldHaveShown) {
  const Case cases[] = {
      {"window mode, back buffer in the window's memory", false, {}, true},
      {"window mode, back buffer of the device's own", false, {}, false},
      {"desktop mode, UYVY", true, platform::fourCCFormat(platform::kFourCCUyvy), true},
      {"desktop mode, YUY2", true, platform::fourCCFormat(platform::kFourCCYuy2), true},
      {"desktop mode, the image's own RGB", true,
       platform::rgbFormat(32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu), true},
      {"desktop mode, 16-bit RGB", true, platform::rgbFormat(16, 0xF800u, 0x07E0u, 0x001Fu), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Shown parts = runShowing(c, true);
    const Shown whole = runShowing(c, false);
    ASSERT_GT(parts.pictures.size(), 250u);
    ASSERT_EQ(parts.pictures.size(), whole.pictures.size());
    for (std::size_t i = 0; i < parts.pictures.size(); ++i)
      ASSERT_EQ(parts.pictures[i], whole.pictures[i]) << "frame " << i;
    EXPECT_EQ(whole.wholeFrames, whole.frames);
    // The first fade, resets, a lost overlay and the paint go whole; the rest in parts.
    EXPECT_LT(parts.wholeFrames, parts.frames * 3 / 4);
    EXPECT_GT(parts.wholeFrames, 2);
    if (!c.desktopMode) {
      EXPECT_LT(parts.pixelsPut, whole.pixelsPut * 3 / 4);
    }
  }
}

}  // namespace
}  // namespace marivelle::app
