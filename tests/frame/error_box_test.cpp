// The error step: the error box placed, moved and bounced, and painted where it is.

#include <gtest/gtest.h>

#include "tests/frame/frame_fixture.h"

namespace marivelle::frame {
namespace {

using platform::Rect;
using testing::FakeSystem;
using testing::RecordingFrame;

// 2101 is the string of NoDirect3D, the failure that sys.noDirect3D brings about. Only the pointer
// is kept, so the text has to outlive the call.
const char* const kNoDirect3DText = errorString(2101).data();

TEST(ErrorStep, PlacesTheBoxInTheMiddleAndMovesItWithTheClock) {
  FakeSystem sys;
  sys.noDirect3D = true;
  PlatformServices services = sys.services("m /t");
  RecordingFrame frame(services);
  // Startup reports kOk even without Direct3D: the failure shows in errorMode, and the run goes on
  // in order to display it.
  ASSERT_EQ(frame.Startup(), gfx::kOk);
  ASSERT_TRUE(frame.errorMode);

  frame.ErrorStep();
  // A reference into the frame, so the later steps can be followed through it.
  const ErrorBox& box = frame.monitors[0].errorBox;
  // The box is 300x150 in a window of 1024x768: (1024 - 300) / 2 = 362 and (768 - 150) / 2 = 309.
  // The speeds are in pixels per second.
  EXPECT_FLOAT_EQ(box.x, 362);
  EXPECT_FLOAT_EQ(box.y, 309);
  EXPECT_FLOAT_EQ(box.speedX, 102.4f);
  EXPECT_FLOAT_EQ(box.speedY, 38.4f);
  ASSERT_EQ(sys.windows.errorBoxes().size(), 1u);
  EXPECT_EQ(sys.windows.errorBoxes()[0].box, (Rect{362, 309, 662, 459}));
  EXPECT_EQ(sys.windows.errorBoxes()[0].text, kNoDirect3DText);
  EXPECT_EQ(sys.windows.errorBoxes()[0].window, frame.mainWindow);

  const int invalidated = sys.windows.invalidations();
  sys.clock.advanceMilliseconds(1000);
  frame.ErrorStep();
  ASSERT_EQ(sys.windows.errorBoxes().size(), 2u);
  // After one second x is 362 + 102.4 = 464.4 and y is 309 + 38.4 = 347.4. The painted rectangle
  // drops the fractions and keeps its size of 300x150.
  EXPECT_EQ(sys.windows.errorBoxes()[1].box, (Rect{464, 347, 764, 497}));
  EXPECT_EQ(sys.windows.invalidations(), invalidated + 2) << "the old and the new rectangle";

  // No time passed: the box stays, is not invalidated, and is painted once more.
  frame.ErrorStep();
  EXPECT_EQ(sys.windows.errorBoxes()[2].box, (Rect{464, 347, 764, 497}));
  EXPECT_EQ(sys.windows.invalidations(), invalidated + 2);
}

TEST(ErrorStep, TheBoxBouncesOffEveryEdgeAndNeverLeavesTheWindow) {
  FakeSystem sys;
  sys.noDirect3D = true;
  PlatformServices services = sys.services("m /t");
  RecordingFrame frame(services);
  ASSERT_EQ(frame.Startup(), gfx::kOk);
  frame.ErrorStep();
  const ErrorBox& box = frame.monitors[0].errorBox;
  int flipsX = 0, flipsY = 0;
  // 600 steps of 100 ms make a minute. In that time the box covers 6144 pixels across, with 724
  // free between the edges, and 2304 down, with 618 free, so it meets all four edges and the lower
  // limits after the loop leave some room.
  for (int step = 0; step < 600; ++step) {
    const float sx = box.speedX, sy = box.speedY;
    sys.clock.advanceMilliseconds(100);
    frame.ErrorStep();
    // Adds 1 when the sign of the speed differs before and after the step, which is one bounce.
    flipsX += (sx > 0) != (box.speedX > 0);
    flipsY += (sy > 0) != (box.speedY > 0);
    ASSERT_GE(box.x, 0.0f) << step;
    ASSERT_LE(box.x + box.width, 1024.0f) << step;
    ASSERT_GE(box.y, 0.0f) << step;
    ASSERT_LE(box.y + box.height, 768.0f) << step;
  }
  EXPECT_GE(flipsX, 4);
  EXPECT_GE(flipsY, 2);
  const Rect painted = sys.windows.errorBoxes().back().box;
  // The painted corner is the exact position with its fraction cut off, also after many bounces.
  EXPECT_EQ(painted.left, static_cast<int>(box.x));
  EXPECT_EQ(painted.top, static_cast<int>(box.y));
}

TEST(ErrorStep, InAPreviewTheBoxIsTheWholeWindowAndStays) {
  FakeSystem sys;
  sys.noDirect3D = true;
  const platform::WindowHandle host = sys.windows.addForeignWindow(152, 112);
  PlatformServices services = sys.services("m /p " + std::to_string(host));
  RecordingFrame frame(services);
  ASSERT_EQ(frame.Startup(), gfx::kOk);
  frame.ErrorStep();
  sys.clock.advanceMilliseconds(1000);
  frame.ErrorStep();
  ASSERT_FALSE(sys.windows.errorBoxes().empty());
  // Checks the paint after the second as well as the one before it: the box fills the host window
  // of 152x112, so it has nowhere to move.
  for (const auto& painted : sys.windows.errorBoxes())
    EXPECT_EQ(painted.box, (Rect{0, 0, 152, 112}));
  EXPECT_EQ(frame.monitors[0].errorBox.speedX, 0.0f);
  EXPECT_GE(sys.windows.invalidations(), 1);
}

TEST(ErrorStep, AFailureAtStartUpShowsTheWindowAndTheRunStillEnds) {
  FakeSystem sys;
  sys.noDirect3D = true;
  PlatformServices services = sys.services("m /t");
  RecordingFrame frame(services);
  ASSERT_EQ(frame.Startup(), gfx::kOk);
  int steps = 0;
  // Stands in for real waiting: the clock jumps by the time asked for, so the test needs none. The
  // fifth wait posts the suspend message, which ends the run; without it Execute would not return.
  sys.windows.setWaitHook([&](std::int64_t counts) {
    sys.clock.advanceCounts(counts);
    if (++steps == 5)
      sys.windows.postMessage(
          {frame.mainWindow, platform::kWmPowerBroadcast, platform::kPbtApmSuspend, 0});
  });
  EXPECT_EQ(frame.Execute(), 0);
  // The window was shown once and never hidden, although start-up had failed.
  EXPECT_TRUE(sys.windows.window(frame.mainWindow)->showCalls == std::vector<bool>{true});
  EXPECT_EQ(sys.windows.errorBoxes().size(), 5u) << "painted once at every error step";
  // The scene is released at the end of the run even though no other scene call was made.
  EXPECT_EQ(frame.calls, (std::vector<std::string>{"ReleaseScene"}))
      << "no scene was prepared, none drawn";
  EXPECT_TRUE(sys.windows.quitDelivered());
}

}  // namespace
}  // namespace marivelle::frame
