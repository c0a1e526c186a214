// The frame's window procedure and the accelerators of the message loop.

#include <gtest/gtest.h>

#include "frame/accelerators.h"
#include "tests/frame/frame_fixture.h"

namespace marivelle::frame {
namespace {

using platform::Message;
using testing::FakeSystem;
using testing::RecordingFrame;

// A frame taken through start-up, with its clock running and its draw targets set up, so that a
// test sees just what one message does. The order of the members matters: the services refer to
// the fakes in sys, and the frame is built on the services, so destruction in reverse order ends
// the frame first and the fakes last.
struct Started {
  explicit Started(bool preview = false) {
    std::string commandLine = "m /t";
    // A preview needs a host window that exists. The fake makes one of 200 x 100, and its handle
    // goes into the command line in decimal.
    if (preview) commandLine = "m /p " + std::to_string(sys.windows.addForeignWindow(200, 100));
    services = std::make_unique<PlatformServices>(sys.services(commandLine));
    frame = std::make_unique<RecordingFrame>(*services);
    frame->Startup();
    frame->frameClock(ClockCommand::Start);
    frame->SetUpDrawTargets();
    // Forgets the scene calls of the set-up, so that the next takeCalls holds only what the
    // message under test caused.
    frame->takeCalls();
  }
  // Hands the message straight to the window procedure, past the queue and the accelerators, with
  // the saver window as its target.
  std::intptr_t send(std::uint32_t message, std::uintptr_t wParam = 0) {
    return frame->HandleMessage({frame->mainWindow, message, wParam, 0});
  }
  FakeSystem sys;
  std::unique_ptr<PlatformServices> services;
  std::unique_ptr<RecordingFrame> frame;
};

TEST(FrameHandleMessage, PTogglesThePauseAndTheClock) {
  Started s;
  // Each round presses the key twice and so ends unpaused, which lets the capital letter start
  // from the same state as the small one.
  for (const std::uintptr_t key : {std::uintptr_t{'p'}, std::uintptr_t{'P'}}) {
    s.send(platform::kWmChar, key);
    EXPECT_TRUE(s.frame->paused);
    EXPECT_TRUE(s.frame->frameClock.stopped());
    s.sys.clock.advanceSeconds(10);
    s.frame->RenderStep();
    EXPECT_FLOAT_EQ(s.frame->elapsedTime, 0.0f) << "no time passes while paused";
    s.send(platform::kWmChar, key);
    EXPECT_FALSE(s.frame->paused);
    // The 10 s spent in the pause must not be made up for afterwards: the first step after it sees
    // 30 ms, not 10.03 s.
    s.sys.clock.advanceMilliseconds(30);
    s.frame->RenderStep();
    EXPECT_NEAR(s.frame->elapsedTime, 0.03f, 1e-6);
  }
  s.send(platform::kWmChar, 'q');
  EXPECT_FALSE(s.frame->paused);
}

TEST(FrameHandleMessage, ThePreviewTimerComesAndGoes) {
  Started s;
  // Set by hand, as this frame runs in Test mode; the timer message further down has to clear it.
  s.frame->previewWaiting = true;
  s.send(platform::kWmUser);
  EXPECT_TRUE(s.sys.windows.timerActive(s.frame->mainWindow, kPreviewTimer));
  EXPECT_EQ(s.sys.windows.timerCalls().back(),
            (platform::MemoryWindowSystem::TimerCall{s.frame->mainWindow, kPreviewTimer, 500, true}));
  s.send(platform::kWmTimer, kPreviewTimer);
  EXPECT_FALSE(s.frame->previewWaiting);
  EXPECT_FALSE(s.sys.windows.timerActive(s.frame->mainWindow, kPreviewTimer));
}

TEST(FrameHandleMessage, EndsTheRunOnDestructionAndOnSuspendInTestOnly) {
  struct Case {
    const char* name;
    bool preview;
    std::uint32_t message;
    std::uintptr_t wParam;
    bool ends;
  };
  const Case cases[] = {
      {"destroyed in Test", false, platform::kWmDestroy, 0, true},
      {"destroyed in Preview", true, platform::kWmDestroy, 0, true},
      {"suspend in Test", false, platform::kWmPowerBroadcast, platform::kPbtApmSuspend, true},
      {"suspend in Preview", true, platform::kWmPowerBroadcast, platform::kPbtApmSuspend, false},
      {"another power event", false, platform::kWmPowerBroadcast, 7, false},
  };
  for (const Case& c : cases) {
    Started s(c.preview);
    s.send(c.message, c.wParam);
    // Teardown runs from the inside out: volatile resources, then those of the device, then the
    // scene.
    const std::vector<std::string> ended = {"ReleaseVolatileResources", "DestroyDeviceResources",
                                            "ReleaseScene"};
    EXPECT_EQ(s.frame->takeCalls(), c.ends ? ended : std::vector<std::string>{}) << c.name;
    EXPECT_EQ(s.sys.windows.quitExitCode().has_value(), c.ends) << c.name;
  }
}

TEST(FrameHandleMessage, PaintsInTestModeAndKeepsTheBackgroundOfTheDeviceWindow) {
  Started s;
  platform::MemoryPresenter& window = *s.sys.windows.memoryPresenter(s.frame->mainWindow);
  s.send(platform::kWmPaint);
  EXPECT_EQ(s.frame->takeCalls(), (std::vector<std::string>{"DrawFrame"}));
  EXPECT_EQ(window.presentCount(), 1);

  // The count so far serves as the base, because start-up may already have passed messages on to
  // the default procedure.
  const int defaults = s.sys.windows.defaultProcedureCalls();
  EXPECT_EQ(s.send(platform::kWmEraseBackground), 1);
  EXPECT_EQ(s.sys.windows.defaultProcedureCalls(), defaults) << "no default erase";
  // 12345 is not the saver window, so its erase goes to the default procedure. With the mouse move
  // below that makes two more calls, hence defaults + 2.
  EXPECT_EQ(s.frame->HandleMessage({12345, platform::kWmEraseBackground, 0, 0}), 0);
  s.send(platform::kWmMouseMove);
  EXPECT_EQ(s.sys.windows.defaultProcedureCalls(), defaults + 2);

  Started preview(true);
  preview.send(platform::kWmPaint);
  EXPECT_TRUE(preview.frame->takeCalls().empty()) << "a preview paints in its steps only";
}

TEST(Accelerators, EscAndF1BecomeCommandsOnlyForTheSaverWindow) {
  EXPECT_EQ(acceleratorCommand({1, platform::kWmKeyDown, platform::kVkEscape, 0}),
            platform::kCommandExit);
  EXPECT_EQ(acceleratorCommand({1, platform::kWmKeyDown, platform::kVkF1, 0}),
            platform::kCommandOptions);
  EXPECT_EQ(acceleratorCommand({1, platform::kWmKeyUp, platform::kVkEscape, 0}), std::nullopt);
  EXPECT_EQ(acceleratorCommand({1, platform::kWmKeyDown, 'A', 0}), std::nullopt);

  // In the loop: a command reaches the window procedure for the saver window's keys only.
  struct CommandFrame : RecordingFrame {
    using RecordingFrame::RecordingFrame;
    std::vector<std::uintptr_t> commands;
    // Notes each command and ends the run on the exit command; without that Execute would have no
    // reason to return here.
    std::intptr_t HandleMessage(const Message& m) override {
      if (m.message == platform::kWmCommand) {
        commands.push_back(m.wParam);
        // The low 16 bits carry the command. The bit 0x10000 above them marks it as coming from an
        // accelerator, as in the Windows WM_COMMAND message, so it is masked off before comparing.
        if ((m.wParam & 0xFFFF) == platform::kCommandExit) CloseDown();
      }
      return SaverFrame::HandleMessage(m);
    }
  };
  FakeSystem sys;
  const platform::WindowHandle other = sys.windows.addForeignWindow(10, 10);
  PlatformServices services = sys.services("m /t");
  CommandFrame frame(services);
  frame.Startup();
  // The foreign window's Escape is queued first on purpose: if it were translated too, an exit
  // command would stand at the head of the list, before the options.
  sys.windows.postMessage({other, platform::kWmKeyDown, platform::kVkEscape, 0});
  sys.windows.postMessage({frame.mainWindow, platform::kWmKeyDown, platform::kVkF1, 0});
  sys.windows.postMessage({frame.mainWindow, platform::kWmKeyDown, platform::kVkEscape, 0});
  EXPECT_EQ(frame.Execute(), 0);
  EXPECT_EQ(frame.commands, (std::vector<std::uintptr_t>{0x10000 | platform::kCommandOptions,
                                                         0x10000 | platform::kCommandExit}));
}

}  // namespace
}  // namespace marivelle::frame
