// Start-up by run mode, the single-instance rule, and what Execute does with each mode.

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/frame/frame_fixture.h"

namespace marivelle::frame {
namespace {

using Calls = std::vector<std::string>;
using testing::FakeSystem;
using testing::RecordingFrame;

// A second start in window mode (desktop mode runs in it too) says that the program runs
// already, naming the display, and asks the first to come to the front; the options, the
// password's answer and a preview run beside it and ask nobody.
TEST(Startup, ASecondWindowModeStartSaysSoAndAsksTheFirstToComeToTheFront) {
  const struct {
    const char* commandLine;
    bool refused;
  } cases[] = {{"m /t", true},  {"m /s", true}, {"m /x", true}, {"m /a", false},
               {"m /c", false}, {"m", false},   {"m /p", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commandLine);
    FakeSystem sys;
    // The test takes the marker itself and so plays the first run; no other frame is needed. It
    // must stay held until Startup has returned.
    auto held = platform::acquireMemoryInstanceMarker(kInstanceEventName);
    ASSERT_TRUE(held);
    std::string line = c.commandLine;
    // Without a host window the preview would fail for a reason of its own, which would look like
    // a refusal here.
    if (line == "m /p") line += " " + std::to_string(sys.windows.addForeignWindow(50, 40));
    PlatformServices services = sys.services(line);
    RecordingFrame frame(services);
    const Status result = frame.Startup();
    // A refused start returns a failed status, yet its exit code is 0: it did what was wanted by
    // calling the first run forward.
    EXPECT_EQ(gfx::failed(result), c.refused);
    EXPECT_EQ(held->takeFrontRequest(), c.refused) << "the first run is asked only by a second";
    if (c.refused) {
      EXPECT_EQ(frame.exitCode(), 0);
      EXPECT_TRUE(sys.windows.createdWindows().empty());
      EXPECT_TRUE(frame.calls.empty());
      EXPECT_TRUE(sys.windows.messageBoxes().empty());
      EXPECT_EQ(sys.notices.str(),
                "marivelle: Marivelle is already running on display :7; bringing it to the "
                "front\n");
    } else {
      EXPECT_EQ(sys.notices.str(), "");
    }
  }
}

TEST(Startup, ASecondStartThatCannotReachTheFirstStillSaysItRuns) {
  FakeSystem sys;
  auto held = platform::acquireMemoryInstanceMarker(kInstanceEventName);
  PlatformServices services = sys.services("m /s");
  // Stands for a first run that cannot be reached. The notice then changes its ending, and with
  // the display name cleared it also leaves out the words about the display.
  services.askFirstInstance = [](std::string_view) { return false; };
  services.displayName.clear();
  RecordingFrame frame(services);
  EXPECT_EQ(frame.Startup(), gfx::kFail);
  EXPECT_EQ(sys.notices.str(),
            "marivelle: Marivelle is already running, and it could not be asked to come to the "
            "front\n");
}

TEST(Startup, TheFirstInstanceHoldsTheMarkerUntilItEndsAndComesForwardWhenAsked) {
  FakeSystem sys;
  PlatformServices services = sys.services("m /t");
  {
    RecordingFrame frame(services);
    ASSERT_EQ(frame.Startup(), gfx::kOk);
    EXPECT_TRUE(platform::memoryInstanceMarkerHeld(kInstanceEventName));
    // A second start while the first frame lives. It fails, but leaves behind the request that the
    // first frame's loop has to find.
    RecordingFrame second(services);
    EXPECT_EQ(second.Startup(), gfx::kFail);
    // The loop hears of the request and raises the window; then it ends.
    int showsBefore = 0;
    // The hook runs in the fake's sleeps, between rounds of the loop. The first sleep notes the
    // shows so far plus one and lets the loop go on; at the next, the request must have added
    // exactly one show. With 2 shows at the first sleep, 3 are expected at the second.
    sys.windows.setSleepHook([&](int) {
      const auto& shown = sys.windows.window(frame.mainWindow)->showCalls;
      if (showsBefore == 0) {
        showsBefore = static_cast<int>(shown.size()) + 1;
        return;
      }
      EXPECT_EQ(static_cast<int>(shown.size()), showsBefore);
      EXPECT_TRUE(shown.back());
      // Ends the loop; otherwise Execute would go on sleeping and calling this hook.
      frame.CloseDown();
    });
    // Hides the window first, so that the loop has something to bring back.
    frame.windows.showWindow(frame.mainWindow, false);
    EXPECT_EQ(frame.Execute(), 0);
    // Makes sure the hook ran at all, since its checks would otherwise pass by never being
    // reached.
    EXPECT_GT(showsBefore, 0);
  }
  // The block above ends the frames before this check, because the marker is given up when the
  // frame that holds it is destroyed.
  EXPECT_FALSE(platform::memoryInstanceMarkerHeld(kInstanceEventName));
}

TEST(Startup, FailuresBecomeTheErrorModeAndConfigureShowsTheirBox) {
  struct Case {
    const char* name;
    bool noDirect3D;
    std::vector<gfx::AdapterDescription> adapters;
    Status code;
    const char* text;
  };
  // The first two cases differ in what the adapter source returns: nothing at all when Direct3D is
  // missing, an empty list when it is there but finds no adapter. An adapter without a usable
  // device ends in the same error as an empty list.
  const Case cases[] = {
      {"no drawing layer",
       true,
       {},
       status(FrameError::NoDirect3D),
       errorString(2101).data()},
      {"no adapter",
       false,
       {},
       status(FrameError::NoCompatibleDevice),
       errorString(2104).data()},
      {"no usable device",
       false,
       {gfx::scriptedAdapter(
           {.monitor = platform::MemoryWindowSystem::kFirstMonitor, .hal = false})},
       status(FrameError::NoCompatibleDevice),
       errorString(2104).data()},
  };
  for (const Case& c : cases) {
    FakeSystem sys;
    sys.noDirect3D = c.noDirect3D;
    sys.adapterList = c.adapters;
    PlatformServices services = sys.services("m /c");
    RecordingFrame frame(services);
    // Startup reports kOk even here. The failure waits in errorMode and errorCode until Execute
    // shows it.
    ASSERT_EQ(frame.Startup(), gfx::kOk) << c.name;
    EXPECT_TRUE(frame.errorMode) << c.name;
    EXPECT_EQ(frame.errorCode, c.code) << c.name;
    EXPECT_EQ(frame.Execute(), 0);
    EXPECT_EQ(frame.calls, Calls{}) << c.name << ": neither the settings nor the options";
    ASSERT_EQ(sys.windows.messageBoxes().size(), 1u) << c.name;
    EXPECT_EQ(sys.windows.messageBoxes()[0].text, c.text) << c.name;
    EXPECT_EQ(sys.windows.messageBoxes()[0].caption, "Screen Saver") << c.name;
    EXPECT_EQ(sys.windows.messageBoxes()[0].icon, platform::MessageBoxIcon::Error) << c.name;
    EXPECT_EQ(frame.adapterCount, 0) << c.name << ": Execute frees the device list";
  }
}

TEST(Startup, ConfigureLoadsTheSettingsAndShowsTheOptions) {
  FakeSystem sys;
  PlatformServices services = sys.services("m");
  RecordingFrame frame(services);
  ASSERT_EQ(frame.Startup(), gfx::kOk);
  EXPECT_EQ(frame.runMode, RunMode::Configure);
  // The options need no saver window, so none has been made by the end of start-up.
  EXPECT_TRUE(sys.windows.createdWindows().empty());
  EXPECT_EQ(frame.Execute(), 0);
  EXPECT_EQ(frame.calls, (Calls{"LoadSettings", "ShowOptions"}));
  EXPECT_EQ(frame.direct3D, nullptr);
}

TEST(Startup, ChangePasswordSaysWhoOwnsThePassword) {
  FakeSystem sys;
  PlatformServices services = sys.services("m /a 99");
  RecordingFrame frame(services);
  ASSERT_EQ(frame.Startup(), gfx::kOk);
  // The number after /a becomes the parent window as it stands; no such window was added to the
  // fake.
  EXPECT_EQ(frame.parentWindow, 99u);
  EXPECT_EQ(frame.Execute(), 0);
  ASSERT_EQ(sys.windows.messageBoxes().size(), 1u);
  // Looks for one phrase only, so the rest of the text can be reworded without breaking the test.
  EXPECT_NE(sys.windows.messageBoxes()[0].text.find("screen locker"), std::string::npos);
  EXPECT_TRUE(sys.windows.createdWindows().empty());
}

TEST(Startup, APreviewWaitsForItsTimerBeforeGoingOn) {
  FakeSystem sys;
  const platform::WindowHandle host = sys.windows.addForeignWindow(120, 90);
  PlatformServices services = sys.services("m /p " + std::to_string(host));
  RecordingFrame frame(services);
  // The fake's sleeps move this clock, so the difference is the time the pump spent waiting, and
  // the test itself does not take half a second.
  const std::uint32_t before = sys.clock.milliseconds();
  ASSERT_EQ(frame.Startup(), gfx::kOk);
  EXPECT_FALSE(frame.previewWaiting);
  EXPECT_FALSE(sys.windows.ranDry());
  EXPECT_GE(sys.clock.milliseconds() - before, 500u) << "the pump waited for the 500 ms timer";
  EXPECT_FALSE(sys.windows.timerActive(frame.mainWindow, kPreviewTimer));
  // The settings are read during Startup, while the scene and the device have not been touched
  // yet.
  EXPECT_EQ(frame.calls, (Calls{"LoadSettings"}));
}

TEST(Startup, ASessionEndDuringThePreviewPumpEndsTheRunBeforeAnythingIsSetUp) {
  FakeSystem sys;
  const platform::WindowHandle host = sys.windows.addForeignWindow(120, 90);
  PlatformServices services = sys.services("m /p " + std::to_string(host));
  // Treats the end of the session as the end of the run and leaves the other messages to the
  // frame's own procedure.
  struct EndingFrame : RecordingFrame {
    using RecordingFrame::RecordingFrame;
    std::intptr_t HandleMessage(const platform::Message& m) override {
      if (m.message == platform::kWmEndSession) {
        calls.push_back("EndSession");
        CloseDown();
        return 0;
      }
      return SaverFrame::HandleMessage(m);
    }
  };
  EndingFrame frame(services);
  // Posted before Startup, so the message is already in the queue when the preview starts to pump.
  sys.windows.postMessage({0, platform::kWmEndSession, 0, 0});
  ASSERT_EQ(frame.Startup(), gfx::kOk);
  EXPECT_EQ(frame.Execute(), 0);
  // Closing down so early calls ReleaseScene alone, as no device resources exist yet. Startup
  // still goes on to read the settings, but Execute then returns without preparing a scene or
  // drawing.
  EXPECT_EQ(frame.calls, (Calls{"EndSession", "ReleaseScene", "LoadSettings"}));
  EXPECT_EQ(frame.drawTargetCount, 0);
}

// A preview with nowhere to draw would run on as an invisible process that nothing ends:
// it says why on the notices, starts nothing, and the process ends with 1.
TEST(Startup, APreviewWithoutItsWindowSaysWhyAndEndsWithOne) {
  struct Case {
    const char* what;
    std::string commandLine;
    bool creationFails;
    std::string line;
  };
  // Three kinds of failure with three notices: an id that is missing or does not fit, an id that
  // names no window, and a real host in which the child window cannot be made.
  const Case cases[] = {
      {"no id", "m /p", false,
       "marivelle: no window to draw into: /p takes the id of one (decimal, or 0x and hexadecimal "
       "digits, as xwininfo prints it)\n"},
      {"an id too large for any window", "m /p 99999999999999999999999", false,
       "marivelle: no window to draw into: /p takes the id of one (decimal, or 0x and hexadecimal "
       "digits, as xwininfo prints it)\n"},
      {"no such window", "m /p 0x424242", false,
       "marivelle: cannot draw into window 0x424242: there is no such window\n"},
      {"a host that takes no child", "m /p HOST", true,
       "marivelle: cannot draw into window HOST: it cannot take a window of this program\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSystem sys;
    const platform::WindowHandle host = sys.windows.addForeignWindow(120, 90);
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(host));
    // Puts the real handle in place of HOST: in decimal in a command line, which begins with "m ",
    // and in hexadecimal in the expected notice. Text without HOST comes back unchanged.
    const auto withHost = [&](std::string text) {
      if (const std::size_t at = text.find("HOST"); at != std::string::npos)
        text.replace(at, 4, text.starts_with("m ") ? std::to_string(host) : hex);
      return text;
    };
    sys.windows.setWindowCreationFails(c.creationFails);
    std::ostringstream notices;
    PlatformServices services = sys.services(withHost(c.commandLine));
    services.notices = &notices;
    RecordingFrame frame(services);
    EXPECT_TRUE(gfx::failed(frame.Startup()));
    // Unlike a refused second start, which ends with 0, a preview that cannot draw ends with 1, so
    // its caller can tell that it failed.
    EXPECT_EQ(frame.exitCode(), 1);
    EXPECT_EQ(notices.str(), withHost(c.line));
    EXPECT_EQ(frame.mainWindow, 0u);
    EXPECT_TRUE(frame.calls.empty()) << "nothing was set up";
    EXPECT_FALSE(sys.windows.ranDry()) << "no pump waited for a window that does not exist";
    EXPECT_TRUE(sys.windows.messageBoxes().empty());
  }
}

// The options of a screen-saver host choose the run mode and window themselves; the text of
// the command line is then not read.
TEST(Startup, AModeChosenByTheProgramsOptionsWinsOverTheCommandLineText) {
  FakeSystem sys;
  const platform::WindowHandle host = sys.windows.addForeignWindow(200, 100);
  PlatformServices services = sys.services("marivelle --window-id " + std::to_string(host));
  // With a command set here, the text above is not parsed. That text has no /p, so the Preview
  // mode and the host checked below can only come from this line.
  services.command = CommandLine{RunMode::Preview, host};
  RecordingFrame frame(services);
  ASSERT_EQ(frame.Startup(), gfx::kOk);
  EXPECT_EQ(frame.runMode, RunMode::Preview);
  EXPECT_EQ(frame.parentWindow, host);
  // The size is that of the host window, which shows that the handle was used and not merely
  // stored.
  EXPECT_EQ(frame.screenWidth, 200);
  EXPECT_EQ(frame.screenHeight, 100);
  EXPECT_EQ(frame.exitCode(), 0);
}

}  // namespace
}  // namespace marivelle::frame
