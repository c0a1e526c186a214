// Frames at the display's pace, on the in-memory clock: one at a refresh at most, no more
// than "Frame Rate" a second, halved or paused on the battery as "On Battery" says; and a
// program with nothing to show sleeps, waking only for what it is given.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/ripple_app.h"
#include "settings/settings_store.h"
#include "tests/app/app_fixture.h"

namespace marivelle::app {
namespace {

// A run whose clock moves only as the program waits: to the next refresh, timer or input
// the test gave for later. It notes when each frame reached the window and when each wait
// began.
struct PacedRun {
  InMemoryPlatform platform{160, 120};
  std::unique_ptr<frame::PlatformServices> services;
  std::unique_ptr<RippleApp> app;
  std::vector<double> frames;  // seconds of the clock
  std::vector<double> waits;

  PacedRun() {
    platform.windows.setPresentObserver([this](platform::WindowHandle, const std::uint8_t*, int,
                                               int, int) { frames.push_back(now()); });
    platform.windows.setWaitHook([this](std::int64_t counts) {
      waits.push_back(now());
      const std::int64_t perSecond = platform.clock.countsPerSecond();
      // The test's next action comes first if it is due before what the program waits for.
      if (next_ < actions_.size()) {
        const auto at =
            static_cast<std::int64_t>(actions_[next_].first * static_cast<double>(perSecond));
        if (counts < 0 || at <= platform.clock.counts() + counts) {
          platform.clock.advanceCounts(at - platform.clock.counts());
          actions_[next_++].second();
          return;
        }
      }
      // Nothing to wait for would be a sleep until the user came; the test always comes.
      if (counts < 0) {
        ADD_FAILURE() << "a wait for nothing at " << now() << " s";
        platform.windows.postMessage({0, platform::kWmEndSession, 0, 0});
      }
      platform.clock.advanceCounts(std::max<std::int64_t>(counts, 0));
    });
  }
  double now() const {
    return static_cast<double>(platform.clock.counts()) /
           static_cast<double>(platform.clock.countsPerSecond());
  }
  void store(const char* name, std::vector<std::uint8_t> bytes) {
    platform.registry.createKey(settings::kRegistryKeyPath);
    platform.registry.setValue(settings::kRegistryKeyPath, name, platform::kRegBinary, bytes);
  }
  platform::WindowHandle window() const { return platform.windows.createdWindows().front(); }
  // The message reaches the window at `seconds` of the clock (the run starts at 1 s).
  void at(double seconds, std::uint32_t message, std::uintptr_t wParam = 0,
          std::intptr_t lParam = 0) {
    at(seconds, [this, message, wParam, lParam] {
      platform.windows.postMessage({window(), message, wParam, lParam});
    });
  }
  // `action` runs at `seconds`, in the order given.
  void at(double seconds, std::function<void()> action) {
    actions_.emplace_back(seconds, std::move(action));
  }
  void endAt(double seconds) {
    at(seconds, [this] { platform.windows.postMessage({0, platform::kWmEndSession, 0, 0}); });
  }

  void run(RippleOptions options = {}) {
    services = std::make_unique<frame::PlatformServices>(platform.services("marivelle /s"));
    options.seed = 9;
    options.waitForLoads = true;
    app = std::make_unique<RippleApp>(*services, std::move(options));
    ASSERT_FALSE(gfx::failed(app->Startup()));
    EXPECT_EQ(app->Execute(), 0);
  }
  int framesBetween(double from, double to) const {
    return static_cast<int>(
        std::count_if(frames.begin(), frames.end(), [&](double t) { return t >= from && t < to; }));
  }
  int waitsBetween(double from, double to) const {
    return static_cast<int>(
        std::count_if(waits.begin(), waits.end(), [&](double t) { return t >= from && t < to; }));
  }

 private:
  std::vector<std::pair<double, std::function<void()>>> actions_;
  std::size_t next_ = 0;
};

std::vector<std::uint8_t> int32Bytes(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
          static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
}

TEST(Pacing, AFrameGoesAtARefreshAtMostAndNoMoreThanTheFrameRateASecond) {
  const struct {
    const char* what;
    int refreshesPerSecond;
    int frameRate;
    int expected;  // frames a second
  } cases[] = {
      {"60 Hz, the default rate", 60, 60, 60},
      {"144 Hz at 60", 144, 60, 60},
      {"75 Hz at 60", 75, 60, 60},
      {"60 Hz at 120: never faster than the display", 60, 120, 60},
      {"60 Hz at 25", 60, 25, 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PacedRun r;
    const std::int64_t interval = r.platform.clock.countsPerSecond() / c.refreshesPerSecond;
    r.platform.windows.setRefreshInterval(interval);
    r.store("Frame Rate", int32Bytes(c.frameRate));
    r.endAt(5.0);
    r.run();
    const int inThree = r.framesBetween(2.0, 5.0);
    EXPECT_NEAR(inThree, 3 * c.expected, 2);
    // Every frame went with a refresh of its own.
    const std::vector<std::int64_t>& refreshes = r.platform.windows.refreshTimes();
    ASSERT_FALSE(refreshes.empty());
    for (std::size_t i = 1; i < r.frames.size(); ++i)
      EXPECT_GE(r.frames[i] - r.frames[i - 1], 1.0 / c.refreshesPerSecond - 1e-6)
          << "frame " << i << " before the next refresh";
    for (const std::int64_t t : refreshes) EXPECT_EQ((t - refreshes.front()) % interval, 0);
  }
}

TEST(Pacing, APausedProgramWithNothingMovingSleepsUntilItIsGivenSomething) {
  PacedRun r;
  r.at(1.5, platform::kWmChar, 'p');
  r.at(6.0, platform::kWmMouseMove, 0, (40 << 16) | 50);  // the buttons come back and go again
  r.at(12.0, platform::kWmChar, 'p');
  r.endAt(13.0);
  r.run();
  EXPECT_GT(r.framesBetween(1.0, 1.5), 25) << "a frame at each refresh while running";
  // The buttons of the start fade out within three seconds; then nothing is drawn.
  EXPECT_EQ(r.framesBetween(4.5, 6.0), 0);
  EXPECT_LE(r.waitsBetween(4.5, 6.0), 1) << "one sleep, until the pointer moved";
  EXPECT_GT(r.framesBetween(6.0, 7.0), 50) << "the buttons showing again";
  EXPECT_EQ(r.framesBetween(10.0, 12.0), 0);
  EXPECT_LE(r.waitsBetween(10.0, 12.0), 1);
  EXPECT_GT(r.framesBetween(12.0, 13.0), 50) << "every refresh again once resumed";
}

TEST(Pacing, AnUnseenSceneLooksAgainSecondsApartAndGoesOnOnceSeen) {
  const struct {
    const char* what;
    void (*hide)(platform::MemoryWindowSystem&, platform::WindowHandle, bool);
  } cases[] = {
      {"covered", [](platform::MemoryWindowSystem& w, platform::WindowHandle h,
                     bool on) { w.setWindowCovered(h, on); }},
      {"blanked", [](platform::MemoryWindowSystem& w, platform::WindowHandle,
                     bool on) { w.setScreenBlanked(on); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PacedRun r;
    r.at(2.0, [&] { c.hide(r.platform.windows, r.window(), true); });
    r.at(12.0, [&] { c.hide(r.platform.windows, r.window(), false); });
    r.endAt(13.0);
    r.run();
    EXPECT_EQ(r.framesBetween(2.1, 12.0), 0);
    EXPECT_LE(r.waitsBetween(2.1, 12.0), 12) << "at most about one look every two seconds";
    EXPECT_GT(r.framesBetween(12.0, 13.0), 50) << "and every refresh once seen";
  }
}

TEST(Pacing, OnTheBatteryTheRunKeepsGoingHalvesItsRateOrPausesAsTheOptionSays) {
  const struct {
    const char* what;
    std::optional<std::uint8_t> option;  // nothing: the default
    std::optional<bool> battery;         // what the power supply says at 3 s
    int perSecondOnBattery;
  } cases[] = {
      {"keep going", 0, true, 60},
      {"half the frame rate, the default", std::nullopt, true, 30},
      {"pause", 2, true, 0},
      {"pause, but on mains power", 2, false, 60},
      {"pause, where the supply cannot be known", 2, std::nullopt, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PacedRun r;
    if (c.option) r.store("On Battery", {*c.option});
    r.at(3.0, [&] { r.platform.power.set(c.battery); });
    r.at(7.0, [&] { r.platform.power.set(false); });
    r.endAt(9.0);
    r.run();
    EXPECT_NEAR(r.framesBetween(2.0, 3.0), 60, 1) << "as the option says on mains power";
    EXPECT_NEAR(r.framesBetween(4.0, 7.0), 3 * c.perSecondOnBattery, 2);
    if (c.perSecondOnBattery == 0) {
      EXPECT_LE(r.waitsBetween(4.0, 7.0), 1) << "paused, the program sleeps";
    }
    EXPECT_NEAR(r.framesBetween(7.5, 9.0), 90, 2) << "back on mains power, as before";
    EXPECT_FALSE(r.app->paused);
  }
}

TEST(Pacing, ThePauseOfTheBatteryIsTheUsersOnceTheUserEndsIt) {
  PacedRun r;
  r.store("On Battery", {2});
  r.at(3.0, [&] { r.platform.power.set(true); });
  r.at(5.0, platform::kWmChar, 'p');  // the user wants the water anyway
  r.at(7.0, [&] { r.platform.power.set(false); });
  r.at(8.0, [&] { r.platform.power.set(true); });  // and on the battery again: paused again
  r.endAt(10.0);
  r.run();
  EXPECT_EQ(r.framesBetween(3.5, 5.0), 0);
  EXPECT_GT(r.framesBetween(5.5, 7.0), 80);
  EXPECT_GT(r.framesBetween(7.0, 8.0), 55) << "mains power leaves a running program running";
  EXPECT_EQ(r.framesBetween(8.5, 10.0), 0);
  EXPECT_TRUE(r.app->paused);
}

TEST(Pacing, AStartOnTheBatteryThatSaysPauseStartsPaused) {
  PacedRun r;
  r.store("On Battery", {2});
  r.platform.power.set(true);
  r.endAt(6.0);
  r.run();
  EXPECT_TRUE(r.app->paused);
  EXPECT_EQ(r.framesBetween(4.0, 6.0), 0) << "once the buttons of the start are gone";
}

}  // namespace
}  // namespace marivelle::app
