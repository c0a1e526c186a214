// What a frame computes, draws and presents, and when it holds still: paused, or with
// nothing of the scene to be seen.

#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <vector>

#include "app/ripple_app.h"
#include "tests/app/app_fixture.h"

namespace marivelle::app {
namespace {

using testing::Scripted;

// The application, noting what each frame saw and did.
class WatchedApp : public RippleApp {
 public:
  using RippleApp::RippleApp;
  std::vector<float> elapsed;       // elapsedTime at each AdvanceFrame
  std::vector<std::uint64_t> water;  // a hash of the heights after each AdvanceFrame

  Status AdvanceFrame() override {
    elapsed.push_back(elapsedTime);
    const Status s = RippleApp::AdvanceFrame();
    const water::HeightField& f = engine.heightField();
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < f.cellCount(); ++i) h = (h ^ static_cast<std::uint32_t>(f.heights()[i])) * 1099511628211ull;
    water.push_back(h);
    return s;
  }
};

struct WatchedRun {
  Scripted s{160, 120};
  std::unique_ptr<WatchedApp> app;
  std::vector<int> presentsAt;  // presents so far, at each step

  WatchedRun() {
    s.platform.windows.setPresentObserver([this](platform::WindowHandle, const std::uint8_t*, int, int, int) {
      ++s.presents;
    });
  }
  void key(char c) { s.platform.windows.postMessage({s.window(), platform::kWmChar, static_cast<std::uintptr_t>(c), 0}); }
  void pointer(int x, int y) {
    s.platform.windows.postMessage({s.window(), platform::kWmMouseMove, 0,
                                    static_cast<std::intptr_t>((y << 16) | x)});
  }
  int run(const std::string& commandLine) {
    s.services = std::make_unique<frame::PlatformServices>(s.platform.services(commandLine));
    RippleOptions options;
    options.seed = 3;
    app = std::make_unique<WatchedApp>(*s.services, std::move(options));
    if (gfx::failed(app->Startup())) return -1;
    return app->Execute();
  }
  // Presents between two steps (each step is one rendering step).
  int presentsBetween(int from, int to) const { return presentsAt.at(to) - presentsAt.at(from); }
  void countPresentsUpTo(int last) {
    presentsAt.assign(static_cast<std::size_t>(last) + 1, 0);
    for (int step = 1; step <= last; ++step) {
      auto previous = s.actions.find(step);
      std::function<void()> action = previous != s.actions.end() ? previous->second : nullptr;
      s.at(step, [this, step, action] {
        presentsAt[static_cast<std::size_t>(step)] = s.presents;
        if (action) action();
      });
    }
  }
};

TEST(AppFrame, APausedSceneWithNothingMovingPresentsNothingButShowsWhatChanges) {
  // A step is 10 ms; the buttons show for 2 s after every movement of the pointer and
  // after the start, less the first frame's time, which is the whole clock's (1 s here).
  WatchedRun r;
  r.s.at(10, [&] { r.key('p'); });
  r.s.at(400, [&] { r.pointer(40, 30); });  // over the water: the buttons come back
  r.s.at(700, [&] { r.pointer(160 - 375 + 60, 120 - 20); });  // over the Option button
  r.s.at(1000, [&] { r.key('p'); });
  r.s.at(1010, [&] { r.s.pressEsc(); });
  r.countPresentsUpTo(1010);
  ASSERT_EQ(r.run("marivelle /s"), 0);

  EXPECT_EQ(r.presentsBetween(1, 10), 9) << "a frame a step while running";
  EXPECT_GT(r.presentsBetween(12, 90), 70) << "while paused the buttons still count down";
  EXPECT_EQ(r.presentsBetween(115, 400), 0) << "nothing while paused with nothing moving";
  EXPECT_GT(r.presentsBetween(400, 600), 150) << "the pointer's move brings the buttons back";
  EXPECT_EQ(r.presentsBetween(615, 700), 0) << "until they are gone again";
  // A pointer resting on a button keeps it lit, but once it is lit nothing changes.
  EXPECT_GT(r.presentsBetween(700, 702), 0);
  EXPECT_EQ(r.presentsBetween(950, 1000), 0);
  EXPECT_EQ(r.presentsBetween(1002, 1010), 8) << "and every frame again once resumed";
  // The water stood still while paused.
  EXPECT_EQ(r.app->water.at(12), r.app->water.at(998));
  EXPECT_NE(r.app->water.at(1002), r.app->water.at(1006));
}

TEST(AppFrame, AnUnseenSceneHoldsStillPresentsNothingAndStillAnswersInput) {
  struct Case {
    const char* what;
    void (*hide)(platform::MemoryWindowSystem&, platform::WindowHandle, bool);
  };
  const Case cases[] = {
      {"covered", [](platform::MemoryWindowSystem& w, platform::WindowHandle h, bool on) { w.setWindowCovered(h, on); }},
      {"blanked", [](platform::MemoryWindowSystem& w, platform::WindowHandle, bool on) { w.setScreenBlanked(on); }},
      {"hidden", [](platform::MemoryWindowSystem& w, platform::WindowHandle h, bool on) { w.showWindow(h, !on); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WatchedRun r;
    r.s.at(10, [&] { c.hide(r.s.platform.windows, r.s.window(), true); });
    r.s.at(200, [&] { c.hide(r.s.platform.windows, r.s.window(), false); });
    r.s.at(210, [&] { r.s.pressEsc(); });
    r.countPresentsUpTo(210);
    ASSERT_EQ(r.run("marivelle /s"), 0) << "Esc was answered";
    EXPECT_EQ(r.presentsBetween(11, 200), 0);
    EXPECT_GT(r.presentsBetween(201, 210), 5) << "it goes on once seen again";
    // AdvanceFrame k runs in step k + 1.
    EXPECT_EQ(r.app->water.at(10), r.app->water.at(198)) << "no engine step while unseen";
    EXPECT_NE(r.app->water.at(199), r.app->water.at(198)) << "the first step seen again moves";
    // The clock stood too: the first frame seen again has no time of the hidden stretch.
    EXPECT_LT(r.app->elapsed.at(199), 0.05f);
  }
}

TEST(AppFrame, TheFirstFrameDeltaIsTheWholeMillisecondClock) {
  WatchedRun r;
  float first = -1;
  std::uint32_t clockAtFirst = 0;
  r.s.at(1, [&] { r.s.pressEsc(); });
  r.s.platform.windows.setPresentObserver([&](platform::WindowHandle, const std::uint8_t*, int, int, int) {
    if (first < 0) {
      first = r.app->frameDelta();
      clockAtFirst = r.s.platform.clock.milliseconds();
    }
  });
  ASSERT_EQ(r.run("marivelle /s"), 0);
  EXPECT_FLOAT_EQ(first, static_cast<float>(clockAtFirst) * 0.001f);
}

TEST(AppFrame, TheFrameIsDrawnWhereTheWindowReadsItWithoutACopy) {
  WatchedRun r;
  r.s.at(20, [&] { r.s.pressEsc(); });
  ASSERT_EQ(r.run("marivelle /s"), 0);
  EXPECT_EQ(r.s.presenter().sharedPresentCount(), r.s.presenter().presentCount());
  EXPECT_GT(r.s.presenter().presentCount(), 10);
}

// Every frame a run presents, hashed, with the calm tiles of the water skipped or not; and
// the share of the water's tiles the refraction wrote over the run.
struct PresentedRun {
  std::vector<std::uint64_t> frames;
  double refractedShare = 0;
};

struct CalmCase {
  const char* what;
  int threads;
  bool smooth, pictureChange, waves;
};

PresentedRun presentedFrames(const CalmCase& c, bool skipCalmTiles) {
  Scripted s(128, 96);
  const char* key = "Software\\Korrin\\Marivelle";
  s.platform.registry.createKey(key);
  const auto setByte = [&](const char* name, std::uint8_t v) {
    s.platform.registry.setValue(key, name, platform::kRegBinary,
                                 std::span<const std::uint8_t>(&v, 1));
  };
  const auto setInt = [&](const char* name, std::uint8_t v) {
    const std::uint8_t bytes[4] = {v, 0, 0, 0};
    s.platform.registry.setValue(key, name, platform::kRegBinary, bytes);
  };
  setByte("Enable Smooth", c.smooth);
  setByte("Texture Change", c.pictureChange);
  setByte("Enable Wave", c.waves);
  setInt("Texture Change Interval", 1);  // a new picture every second, faded in over 255 frames
  setInt("Shuai Jian", 16);              // the water calms between the drops
  setInt("Rain Density", 20);

  PresentedRun run;
  std::unique_ptr<RippleApp> app;
  long refracted = 0, tiles = 0;
  s.platform.windows.setPresentObserver(
      [&](platform::WindowHandle, const std::uint8_t* bits, int pitch, int w, int h) {
        std::uint64_t hash = 1469598103934665603ull;
        for (int y = 0; y < h; ++y)
          for (int i = 0; i < 4 * w; ++i)
            hash = (hash ^ bits[static_cast<std::size_t>(y) * pitch + i]) * 1099511628211ull;
        run.frames.push_back(hash);
        refracted += app->engine.tileCounts().refracted;
        tiles += app->engine.outputChanges().grid().count();
      });
  // The buttons come and go over the water; the device is reset twice; a pause.
  const auto pointer = [&](int x, int y) {
    s.platform.windows.postMessage(
        {s.window(), platform::kWmMouseMove, 0, static_cast<std::intptr_t>((y << 16) | x)});
  };
  s.at(60, [&] { pointer(50, 40); });
  s.at(120, [&] { pointer(70, 80); });  // over the Exit button
  s.at(150, [&] { s.presenter().requireReset(); });
  s.at(220, [&] { pointer(20, 20); });
  s.at(250, [&] { s.platform.windows.postMessage({s.window(), platform::kWmChar, 'p', 0}); });
  s.at(260, [&] { s.platform.windows.postMessage({s.window(), platform::kWmChar, 'p', 0}); });
  s.at(300, [&] { s.presenter().requireReset(); });
  s.at(400, [&] { s.pressEsc(); });
  s.services = std::make_unique<frame::PlatformServices>(s.platform.services("marivelle /s"));
  RippleOptions options;
  options.seed = 11;
  options.waitForLoads = true;
  options.waterThreads = c.threads;
  app = std::make_unique<RippleApp>(*s.services, std::move(options));
  app->engine.setSkipCalmTiles(skipCalmTiles);
  if (gfx::failed(app->Startup()) || app->Execute() != 0) ADD_FAILURE() << "the run failed";
  run.refractedShare = tiles > 0 ? static_cast<double>(refracted) / static_cast<double>(tiles) : 1;
  return run;
}

TEST(AppFrame, SkippingTheCalmTilesOfTheWaterChangesNoPresentedFrame) {
  const CalmCase cases[] = {
      {"rain and sources, fades, one thread", 1, false, true, true},
      {"smoothing, rain and sources, fades, four threads", 4, true, true, true},
      {"rain alone, picture change off, four threads", 4, false, false, false},
  };
  for (const CalmCase& c : cases) {
    SCOPED_TRACE(c.what);
    const PresentedRun skipping = presentedFrames(c, true);
    const PresentedRun everything = presentedFrames(c, false);
    EXPECT_GT(skipping.frames.size(), 350u);
    ASSERT_EQ(skipping.frames.size(), everything.frames.size());
    for (std::size_t i = 0; i < skipping.frames.size(); ++i)
      ASSERT_EQ(skipping.frames[i], everything.frames[i]) << "frame " << i;
    EXPECT_EQ(everything.refractedShare, 1.0);
    if (!c.waves) {
      EXPECT_LT(skipping.refractedShare, 0.5) << "rain alone leaves most of the water calm";
    }
  }
}

}  // namespace
}  // namespace marivelle::app
