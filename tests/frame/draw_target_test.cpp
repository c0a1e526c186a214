// The draw target's life: set-up, the rendering step, device loss and reset, release.

#include <gtest/gtest.h>

#include "tests/frame/frame_fixture.h"

namespace marivelle::frame {
namespace {

using Calls = std::vector<std::string>;
using testing::FakeSystem;
using testing::RecordingFrame;

// A Test-mode frame with its one draw target set up.
struct Running {
  // sys, services and frame are initialised in the order they are declared below, each from the
  // one before, so that order has to stay.
  explicit Running(const char* commandLine = "m /t")
      : services(sys.services(commandLine)), frame(services) {}
  // A failed ASSERT in here leaves this function but not the test that called it. The check of
  // errorMode stands before SetUpDrawTargets on purpose: tests that make the set-up fail can use
  // start() too and look at errorMode afterwards.
  void start() {
    ASSERT_EQ(frame.Startup(), gfx::kOk);
    ASSERT_FALSE(frame.errorMode);
    // A stopped frame clock reports no elapsed time, so it has to run before a test can expect a
    // step to measure any.
    frame.frameClock(ClockCommand::Start);
    frame.SetUpDrawTargets();
  }
  // Looks the presenter up by mainWindow at each call, so it is of use only once start() has
  // created the window.
  platform::MemoryPresenter& window() { return *sys.windows.memoryPresenter(frame.mainWindow); }

  FakeSystem sys;
  PlatformServices services;
  RecordingFrame frame;
};

TEST(SetUpDrawTargets, CreatesTheDeviceObjectsAndDrawsEachStep) {
  Running r;
  r.start();
  ASSERT_FALSE(r.frame.errorMode);
  // takeCalls() returns the calls noted so far and empties the list, so each comparison covers
  // what happened since the last one. The order counts too: the device resources come before the
  // volatile ones.
  EXPECT_EQ(r.frame.takeCalls(),
            (Calls{"LoadSettings", "CreateDeviceResources", "CreateVolatileResources"}));
  ASSERT_EQ(r.frame.drawTargetCount, 1);
  EXPECT_TRUE(r.frame.drawTargets[0].resourcesCreated);
  EXPECT_TRUE(r.frame.drawTargets[0].volatileCreated);
  // The presentation parameters give no size, so the back buffer has taken that of the window,
  // 1024x768.
  EXPECT_EQ(r.frame.backBufferDesc.width, 1024);
  EXPECT_EQ(r.frame.backBufferDesc.height, 768);
  EXPECT_EQ(r.frame.backBufferDesc.format, gfx::Format::X8R8G8B8);

  r.sys.clock.advanceMilliseconds(20);
  r.frame.RenderStep();
  EXPECT_EQ(r.frame.takeCalls(), (Calls{"AdvanceFrame", "DrawFrame"}));
  EXPECT_EQ(r.window().presentCount(), 1);
  // The 20 ms by which the clock was moved, in seconds.
  EXPECT_FLOAT_EQ(r.frame.elapsedTime, 0.02f);
}

TEST(SetUpDrawTargets, AFailedResourceStepIsAnErrorAndOnlyWhatWasMadeIsReleased) {
  struct Case {
    const char* name;
    bool failDevice, failVolatile;
    Calls released;
  };
  // The step that fails is not released itself, only those completed before it. If the volatile
  // resources fail, the device resources were already made and must go; if the device resources
  // fail, nothing is left to release.
  const Case cases[] = {
      {"device resources fail", true, false, {}},
      {"volatile resources fail", false, true, {"DestroyDeviceResources"}},
  };
  for (const Case& c : cases) {
    Running r;
    if (c.failDevice) r.frame.failCreateDeviceResources = gfx::kFail;
    if (c.failVolatile) r.frame.failCreateVolatileResources = gfx::kFail;
    r.start();
    EXPECT_TRUE(r.frame.errorMode) << c.name;
    // Both failures end in the same code, whichever of the two steps returned kFail.
    EXPECT_EQ(r.frame.errorCode, status(FrameError::DeviceResourcesFailed)) << c.name;
    // Drops the calls made during set-up, so that the comparison below sees the release alone.
    r.frame.takeCalls();
    r.frame.ReleaseDrawTargets();
    EXPECT_EQ(r.frame.takeCalls(), c.released) << c.name;
    EXPECT_EQ(r.frame.direct3D, nullptr) << c.name;
  }
}

TEST(SetUpDrawTargets, AFailedDeviceCreationIsNoPreviewInPreviewAndCreateDeviceFailedOtherwise) {
  for (const bool preview : {true, false}) {
    FakeSystem sys;
    // A card that accepts no windowed back buffer format: Startup still succeeds and the failure
    // comes when the device is created.
    sys.adapterList = {
        gfx::adapterWithWindowedFormats({}, platform::MemoryWindowSystem::kFirstMonitor)};
    // A preview is given the handle of a foreign window on its command line, so that window must
    // exist before the command line is put together.
    const std::string commandLine =
        preview ? "m /p " + std::to_string(sys.windows.addForeignWindow(100, 80)) : "m /t";
    PlatformServices services = sys.services(commandLine);
    RecordingFrame frame(services);
    ASSERT_EQ(frame.Startup(), gfx::kOk);
    frame.SetUpDrawTargets();
    EXPECT_TRUE(frame.errorMode);
    EXPECT_EQ(frame.errorCode,
              status(preview ? FrameError::NoPreview : FrameError::CreateDeviceFailed));
    // A target whose device could not be created is not counted, so later steps never reach it.
    EXPECT_EQ(frame.drawTargetCount, 0);
    char text[100];
    frame.ErrorText(frame.errorCode, text, sizeof text);
    if (preview) {
      EXPECT_STREQ(text, "No preview available");
    }
  }
}

TEST(RenderStep, WhileTheDeviceIsLostTheSceneAdvancesButNothingIsDrawnOrPresented) {
  Running r;
  r.start();
  r.frame.takeCalls();
  r.window().loseDevice();
  // Three steps give three AdvanceFrame calls and nothing else: the scene keeps its pace during
  // the loss and does not have to catch up afterwards.
  for (int i = 0; i < 3; ++i) r.frame.RenderStep();
  EXPECT_EQ(r.frame.takeCalls(), (Calls{"AdvanceFrame", "AdvanceFrame", "AdvanceFrame"}));
  EXPECT_EQ(r.window().presentCount(), 0);

  r.window().restoreDevice();
  r.frame.RenderStep();
  // Direct3D 9 refuses a reset while volatile objects still exist, so they are released before it
  // and made again after it. The device resources survive the reset and are not touched. Drawing
  // resumes within the same step.
  EXPECT_EQ(r.frame.takeCalls(), (Calls{"AdvanceFrame", "ReleaseVolatileResources",
                                        "CreateVolatileResources", "DrawFrame"}));
  EXPECT_EQ(r.window().resetCount(), 1);
  EXPECT_EQ(r.window().presentCount(), 1);

  r.frame.ReleaseDrawTargets();
  // Released in the reverse order of their creation.
  EXPECT_EQ(r.frame.takeCalls(), (Calls{"ReleaseVolatileResources", "DestroyDeviceResources"}));
  EXPECT_EQ(r.frame.device, nullptr);
}

TEST(RenderStep, AResetFollowsTheWindowsNewSize) {
  Running r;
  r.start();
  // No reset is asked for here; the changed client size alone must bring it about at the next
  // step.
  r.window().setClientSize(800, 600);
  r.frame.RenderStep();
  // One entry is noted for each creation of the volatile resources: index 0 comes from the set-up
  // at 1024x768, index 1 from the reset.
  ASSERT_EQ(r.frame.volatileSizes.size(), 2u);
  EXPECT_EQ(r.frame.volatileSizes[1].width, 800)
      << "the objects of a reset are made for the new back buffer";
  EXPECT_EQ(r.frame.volatileSizes[1].height, 600);
  EXPECT_EQ(r.frame.backBufferDesc.width, 800);
  // The frame presented in this same step already has the new size, so no picture of the old size
  // is shown in between.
  EXPECT_EQ(r.window().lastFrame().width, 800);
}

TEST(RenderStep, AFailedResetEntersErrorModeWithTheCodeHeldBefore) {
  struct Case {
    const char* name;
    bool resetFails;
    Status heldBefore;
    const char* text;
  };
  const Case cases[] = {
      {"reset refused", true, gfx::kOk, "There was an unspecified problem with this screen saver."},
      {"reset refused, code held", true, gfx::kOutOfMemory, "Not enough memory."},
      {"objects fail after the reset", false, gfx::kOk,
       "There was an unspecified problem with this screen saver."},
  };
  for (const Case& c : cases) {
    Running r;
    r.start();
    // Planted before the failure, to show that entering error mode leaves errorCode as it was.
    r.frame.errorCode = c.heldBefore;
    if (c.resetFails) {
      r.window().setResetResult(gfx::kFail);
    } else {
      // The first call was made by the set-up and has succeeded; the second belongs to the reset,
      // so the reset itself works and the objects after it fail.
      r.frame.failVolatileFromCall = 2;
    }
    r.window().requireReset();
    r.frame.takeCalls();
    r.frame.RenderStep();
    EXPECT_TRUE(r.frame.errorMode) << c.name;
    // The kFail of the reset is not stored. With kOk held, the user therefore sees the general
    // text; with kOutOfMemory held, the memory text.
    EXPECT_EQ(r.frame.errorCode, c.heldBefore) << c.name;
    // Must be false by now, or the error step below would release the volatile objects again.
    EXPECT_FALSE(r.frame.drawTargets[0].volatileCreated) << c.name;

    r.frame.takeCalls();
    r.frame.ErrorStep();
    EXPECT_EQ(r.frame.takeCalls(), (Calls{"DestroyDeviceResources"}))
        << c.name << ": the volatile objects are not released a second time";
    EXPECT_STREQ(r.frame.errorText.data(), c.text) << c.name;
  }
}

TEST(RenderStep, APresenterWithASurfaceOfItsOwnLeavesTheDrawTargetsAlone) {
  // As desktop mode's does: the step neither draws nor presents the targets, and hands the
  // frame to the presenter where they would have presented.
  struct OwnSurface final : FramePresenter {
    bool drawsIntoTargets() const override { return false; }
    bool sceneSeen() override { return true; }
    bool present(const PresentedFrame& frame) override {
      // True only if the frame came without a device and was marked as changed, so one flag stands
      // for both conditions.
      shown.push_back(frame.device == nullptr && frame.changed);
      return true;
    }
    std::vector<bool> shown;
  };
  struct Frame final : RecordingFrame {
    using RecordingFrame::RecordingFrame;
    FramePresenter& presenter() override { return own; }
    OwnSurface own;
  };
  FakeSystem sys;
  PlatformServices services = sys.services("m /t");
  Frame frame(services);
  ASSERT_EQ(frame.Startup(), gfx::kOk);
  frame.SetUpDrawTargets();
  ASSERT_FALSE(frame.errorMode);
  frame.takeCalls();
  frame.RenderStep();
  EXPECT_EQ(frame.takeCalls(), Calls{"AdvanceFrame"});
  EXPECT_EQ(sys.windows.memoryPresenter(frame.mainWindow)->presentCount(), 0);
  // Exactly one frame was handed over in the one step, and it met both conditions.
  EXPECT_EQ(frame.own.shown, std::vector<bool>{true});
}

TEST(RenderStep, AHiddenWindowsDeviceFollowsItsSizeWhileAPresenterShowsTheScene) {
  // Desktop mode's overlay shows the output image, a view of the hidden window's back
  // buffer: the screens' new size reaches the image through the same reset, undrawn.
  struct OwnSurface final : FramePresenter {
    bool drawsIntoTargets() const override { return false; }
    bool sceneSeen() override { return true; }
    bool present(const PresentedFrame& frame) override {
      changed.push_back(frame.changed);
      return true;
    }
    std::vector<bool> changed;
  };
  struct Frame final : RecordingFrame {
    using RecordingFrame::RecordingFrame;
    FramePresenter& presenter() override { return own; }
    Status AdvanceFrame() override {
      // Keeps AdvanceFrame in the list of calls, while the return value below replaces that of the
      // base.
      RecordingFrame::AdvanceFrame();
      return gfx::kFalse;  // paused: nothing moved
    }
    OwnSurface own;
  };
  FakeSystem sys;
  PlatformServices services = sys.services("m /t");
  Frame frame(services);
  ASSERT_EQ(frame.Startup(), gfx::kOk);
  frame.SetUpDrawTargets();
  ASSERT_FALSE(frame.errorMode);
  sys.windows.memoryPresenter(frame.mainWindow)->setClientSize(1600, 900);
  frame.takeCalls();
  frame.RenderStep();
  // The reset takes place, but no DrawFrame follows it, as the presenter does not draw into the
  // targets.
  EXPECT_EQ(frame.takeCalls(),
            (Calls{"AdvanceFrame", "ReleaseVolatileResources", "CreateVolatileResources"}));
  EXPECT_EQ(frame.backBufferDesc.width, 1600);
  EXPECT_EQ(frame.backBufferDesc.height, 900);
  EXPECT_EQ(sys.windows.memoryPresenter(frame.mainWindow)->presentCount(), 0);
  frame.RenderStep();
  // The scene reports no movement in either step. The first frame still counts as changed because
  // the reset made its image anew; the second has neither reason and is handed over as unchanged.
  EXPECT_EQ(frame.own.changed, (std::vector<bool>{true, false}))
      << "the image made anew is shown once, also while nothing moves";
}

TEST(CloseDown, ReleasesEverythingOnceAndPostsTheQuit) {
  Running r;
  r.start();
  r.frame.takeCalls();
  r.frame.CloseDown();
  // A second call must find nothing left to do: no release may appear twice in the list below.
  r.frame.CloseDown();
  EXPECT_EQ(r.frame.takeCalls(),
            (Calls{"ReleaseVolatileResources", "DestroyDeviceResources", "ReleaseScene"}));
  EXPECT_EQ(r.sys.windows.quitExitCode(), 0);
  EXPECT_EQ(r.frame.drawTargetCount, 0);
  EXPECT_EQ(r.frame.direct3D, nullptr);
}

}  // namespace
}  // namespace marivelle::frame
