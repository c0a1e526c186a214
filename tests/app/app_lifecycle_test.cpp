// The order of the application's operations over whole runs, with device loss and reset.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "app/ripple_app.h"
#include "tests/app/app_fixture.h"
#include "tools/marivelle_render/render_run.h"

namespace marivelle::app {
namespace {

using testing::baselineThreads;
using testing::Scripted;
using testing::threadCount;
using testing::threadsSettledTo;

// The application with every operation noted, AdvanceFrame as "A" and DrawFrame as "D", in
// one line that a pattern can describe.
class RecordingApp : public RippleApp {
 public:
  using RippleApp::RippleApp;

  // One line for the whole run, with a space after each name. The patterns below rely on that
  // space, also after the last name.
  std::string calls;
  // elapsedTime as it stands on entering AdvanceFrame, before the base class runs; one entry for
  // each call.
  std::vector<float> elapsed;
  // After each CreateVolatileResources: whether the water was flat, and the first source.
  std::vector<bool> flatAfterRestore;
  std::vector<water::Vec3> firstSourceAfterRestore;

  Status LoadSettings() override { return note("LoadSettings", RippleApp::LoadSettings()); }
  Status PrepareScene() override { return note("PrepareScene", RippleApp::PrepareScene()); }
  Status CreateDeviceResources() override {
    return note("CreateDeviceResources", RippleApp::CreateDeviceResources());
  }
  // The base class goes first, so the notes describe the water and the sources it has just made.
  // isAllocated() is asked too because all_of is true for an empty range, and a field without
  // cells would pass as flat. at(0) throws if there is no source.
  Status CreateVolatileResources() override {
    const Status s = RippleApp::CreateVolatileResources();
    const water::HeightField& f = engine.heightField();
    flatAfterRestore.push_back(
        f.isAllocated() &&
        std::all_of(f.heights(), f.heights() + f.cellCount(), [](int h) { return h == 0; }));
    firstSourceAfterRestore.push_back(engine.waveSources()->sources().at(0).position);
    return note("CreateVolatileResources", s);
  }
  Status AdvanceFrame() override {
    elapsed.push_back(elapsedTime);
    return note("A", RippleApp::AdvanceFrame());
  }
  Status DrawFrame() override { return note("D", RippleApp::DrawFrame()); }
  Status ReleaseVolatileResources() override {
    return note("ReleaseVolatileResources", RippleApp::ReleaseVolatileResources());
  }
  Status DestroyDeviceResources() override {
    return note("DestroyDeviceResources", RippleApp::DestroyDeviceResources());
  }
  Status ReleaseScene() override { return note("ReleaseScene", RippleApp::ReleaseScene()); }

 private:
  // The status is an argument, so the base operation has finished before its name is added:
  // whatever an operation calls on its way stands before it in the line. The status is handed back
  // unchanged, and recording does not alter the run.
  Status note(const char* name, Status s) {
    calls += name;
    calls += ' ';
    return s;
  }
};

// regex_match has to cover the whole line, so an extra, missing or repeated operation fails the
// test even at the very start or end.
void expectCalls(const std::string& calls, const std::string& pattern) {
  EXPECT_TRUE(std::regex_match(calls, std::regex(pattern))) << calls << "\ndoes not match\n"
                                                            << pattern;
}

constexpr const char* kStart =
    "LoadSettings PrepareScene CreateDeviceResources CreateVolatileResources ";
// The orderly end undoes the start in reverse. A run whose volatile objects went earlier, as after
// a failed reset, cannot use this and spells out its own ending.
constexpr const char* kEnd = "ReleaseVolatileResources DestroyDeviceResources ReleaseScene ";

// Runs a RecordingApp the way the entry does, and keeps it for a look afterwards (it must go
// before the services it ran on).
int runRecording(Scripted& s, const std::string& commandLine, std::unique_ptr<RecordingApp>& app,
                 RippleOptions options = {}) {
  // The application keeps working on these services, so they live in the fixture. Tests declare
  // the Scripted before the app pointer, and reverse destruction then removes the application
  // first.
  s.services = std::make_unique<frame::PlatformServices>(s.platform.services(commandLine));
  app = std::make_unique<RecordingApp>(*s.services, std::move(options));
  if (gfx::failed(app->Startup())) return 0;
  return app->Execute();
}

// An action runs before the rendering step of the same number. The reset asked for at 8 therefore
// falls into the eighth frame, and Esc at 16 still lets the sixteenth be drawn: 7 + 1 + 8 = 16
// presents.
TEST(AppRunLifecycle, AResetReleasesAndRemakesTheVolatileObjectsOnly) {
  Scripted s(320, 240);
  s.at(8, [&] { s.presenter().requireReset(); });
  s.at(16, [&] { s.pressEsc(); });
  std::unique_ptr<RecordingApp> app;
  EXPECT_EQ(runRecording(s, "marivelle /t", app), 0);
  expectCalls(app->calls,
              std::string(kStart) +
                  "(A D ){7}A ReleaseVolatileResources CreateVolatileResources D (A D ){8}" + kEnd);
  EXPECT_EQ(s.presenter().resetCount(), 1);
  EXPECT_EQ(s.presents, 16);

  // After the reset the water starts flat again and the sources are placed anew.
  ASSERT_EQ(app->flatAfterRestore.size(), 2u);
  EXPECT_TRUE(app->flatAfterRestore[0]);
  EXPECT_TRUE(app->flatAfterRestore[1]);
  const water::Vec3 a = app->firstSourceAfterRestore[0], b = app->firstSourceAfterRestore[1];
  // One differing coordinate is enough to show a new placement.
  EXPECT_TRUE(a.x != b.x || a.y != b.y || a.z != b.z);
}

TEST(AppRunLifecycle, WhileTheDeviceIsLostTheWaterMovesOnButNothingIsShown) {
  Scripted s(320, 240);
  int presentsAtLoss = 0;
  s.at(5, [&] {
    presentsAtLoss = s.presents;
    s.presenter().loseDevice();
  });
  // This runs before step 12 renders, so the comparison covers steps 5 to 11.
  s.at(12, [&] {
    EXPECT_EQ(s.presents, presentsAtLoss) << "nothing presented while lost";
    s.presenter().restoreDevice();
  });
  int threadsBeforeLoss = 0, threadsAfterRestore = 0;
  s.at(4, [&] { threadsBeforeLoss = threadCount(); });
  // Threads that were joined may be listed a little longer, so the count is given time to fall
  // back before it is compared.
  s.at(16, [&] { threadsAfterRestore = threadsSettledTo(threadsBeforeLoss); });
  s.at(20, [&] { s.pressEsc(); });
  std::unique_ptr<RecordingApp> app;
  const int threadsBefore = baselineThreads();
  EXPECT_EQ(runRecording(s, "marivelle /t", app), 0);
  // Steps 1 to 4 draw, 5 to 11 only advance, and 12 advances, remakes the volatile objects and
  // draws. Eight more full steps make 20.
  expectCalls(app->calls,
              std::string(kStart) +
                  "(A D ){4}(A ){8}ReleaseVolatileResources CreateVolatileResources D (A D ){8}" +
                  kEnd);
  EXPECT_EQ(app->elapsed.size(), 20u) << "every step advanced the water";
  EXPECT_EQ(threadsAfterRestore, threadsBeforeLoss)
      << "the restored worker set replaced the old one";
  EXPECT_EQ(threadsSettledTo(threadsBefore), threadsBefore);
}

// ReleaseVolatileResources must appear once only: the failed reset has already called it, so the
// final clean-up may not call it again. No A follows step 6, as the water stops once the run is in
// error.
TEST(AppRunLifecycle, AFailedResetEndsInTheErrorBoxAndReleasesNothingTwice) {
  Scripted s(320, 240);
  s.at(6, [&] {
    s.presenter().setResetResult(gfx::kFail);
    s.presenter().requireReset();
  });
  s.at(12, [&] { s.pressEsc(); });
  std::unique_ptr<RecordingApp> app;
  EXPECT_EQ(runRecording(s, "marivelle /t", app), 0);
  // The reset fails in step 6; the first error step releases what is still owed, once.
  expectCalls(app->calls,
              std::string(kStart) +
                  "(A D ){5}A ReleaseVolatileResources D DestroyDeviceResources ReleaseScene ");
  ASSERT_FALSE(s.platform.windows.errorBoxes().empty());
  EXPECT_EQ(s.platform.windows.errorBoxes().back().text,
            "There was an unspecified problem with this screen saver.");
}

TEST(AppRunLifecycle, AFixedStepIsExactlyTheFrameClocksElapsedTime) {
  for (const double step : {1.0 / 60, 0.02, 0.1, 1.0 / 30, 0.0125, 0.3}) {
    Scripted s(64, 48);
    // With stepCounts set, the sleep hook advances the clock by this many counts instead of the 10
    // ms asked for.
    s.stepCounts = render::countsForStep(step, s.platform.clock.countsPerSecond());
    // The display refreshes once a step, as the renderer has it.
    s.platform.windows.setRefreshInterval(s.stepCounts);
    s.at(10, [&] { s.pressEsc(); });
    std::unique_ptr<RecordingApp> app;
    RippleOptions options;
    options.everyRefresh = true;
    EXPECT_EQ(runRecording(s, "marivelle /t", app, std::move(options)), 0);
    ASSERT_EQ(app->elapsed.size(), 10u);
    // Compared exactly, not within a tolerance, and from the first frame on. The 0.3 s step also
    // shows that a long step is not cut short.
    for (const float e : app->elapsed) EXPECT_EQ(e, static_cast<float>(step)) << step;
  }
}

TEST(AppRunLifecycle, AnEmptyFolderShowsTheBuiltInPictures) {
  Scripted s(64, 48);
  s.at(3, [&] { s.pressEsc(); });
  std::unique_ptr<RecordingApp> app;
  RippleOptions options;
  options.pictureFolder = "/nonexistent/marivelle-test-folder";
  EXPECT_EQ(runRecording(s, "marivelle /t", app, std::move(options)), 0);
  EXPECT_TRUE(app->catalogue.usingBuiltIns);
  // The folder asked for stays in the settings although the built-in pictures stand in for it.
  EXPECT_EQ(app->settings.folder(), "/nonexistent/marivelle-test-folder");
}

}  // namespace
}  // namespace marivelle::app
