// The monitor list and the saver window.

#include <gtest/gtest.h>

#include "tests/frame/frame_fixture.h"

namespace marivelle::frame {
namespace {

using platform::DisplayDevice;
using platform::MemoryWindowSystem;
using platform::Rect;
using testing::FakeSystem;
using testing::RecordingFrame;

// A screen that belongs to the desktop. The rectangle is in the fake's own coordinates, which need
// not start at the primary's corner.
DisplayDevice screen(std::string name, Rect rect, bool primary = false) {
  DisplayDevice d;
  d.name = std::move(name);
  d.attachedToDesktop = true;
  d.primary = primary;
  d.desktopRect = rect;
  return d;
}

TEST(EnumerateMonitors, RecordsDesktopScreensInOrder) {
  FakeSystem sys;
  DisplayDevice mirror = screen("MIRROR", {0, 0, 1024, 768});
  mirror.mirroring = true;
  DisplayDevice detached;
  detached.name = "DETACHED";
  // Four devices go in and three records come out. The monitor handles still count the devices: B
  // is the third of them, so its handle is kFirstMonitor + 2 although its record has index 1.
  sys.windows.setDisplayDevices(
      {screen("A", {0, 0, 1024, 768}, true), mirror, screen("B", {1024, 0, 2304, 1024}), detached});
  PlatformServices services = sys.services("m /t");
  RecordingFrame frame(services);
  frame.EnumerateMonitors();

  ASSERT_EQ(frame.monitorCount, 3) << "the mirroring driver takes no record, leaving no gap";
  EXPECT_EQ(frame.monitors[0].desktopRect, (Rect{0, 0, 1024, 768}));
  EXPECT_EQ(frame.monitors[0].monitorHandle, MemoryWindowSystem::kFirstMonitor);
  EXPECT_EQ(frame.monitors[1].desktopRect, (Rect{1024, 0, 2304, 1024}));
  EXPECT_EQ(frame.monitors[1].monitorHandle, MemoryWindowSystem::kFirstMonitor + 2);
  EXPECT_EQ(frame.monitors[2].desktopRect, (Rect{}));
  EXPECT_EQ(frame.monitors[2].monitorHandle, 0u) << "a detached adapter has no monitor";
  // Only the enumeration has run, so no adapter is matched to a monitor yet and the ordinals stay
  // at -1.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(frame.monitors[i].adapterOrdinal, -1);
}

TEST(EnumerateMonitors, KeepsNineAtMost) {
  FakeSystem sys;
  std::vector<DisplayDevice> many;
  for (int i = 0; i < 12; ++i)
    many.push_back(screen("S" + std::to_string(i), {i * 100, 0, i * 100 + 100, 100}, i == 0));
  sys.windows.setDisplayDevices(many);
  PlatformServices services = sys.services("m /t");
  RecordingFrame frame(services);
  frame.EnumerateMonitors();
  // Twelve screens are offered and the first nine kept in order. The last record is therefore S8,
  // whose left edge is 8 * 100 = 800.
  EXPECT_EQ(frame.monitorCount, 9);
  EXPECT_EQ(frame.monitors[8].desktopRect, (Rect{800, 0, 900, 100}));
}

TEST(EnumerateMonitors, APrimaryScreenAwayFromTheOriginStillFindsItsMonitor) {
  FakeSystem sys;
  sys.windows.setDisplayDevices(
      {screen("LEFT", {0, 0, 800, 600}), screen("MAIN", {800, 0, 1824, 768}, true)});
  PlatformServices services = sys.services("m /t");
  RecordingFrame frame(services);
  frame.EnumerateMonitors();
  // Records are measured from the primary's corner, here at 800. MAIN's 800 to 1824 becomes 0 to
  // 1024, and LEFT's 0 to 800 becomes -800 to 0. The monitor handle has to be looked up with that
  // shift in mind.
  EXPECT_EQ(frame.monitors[1].desktopRect, (Rect{0, 0, 1024, 768}));
  EXPECT_EQ(frame.monitors[1].monitorHandle, MemoryWindowSystem::kFirstMonitor + 1);
  EXPECT_EQ(frame.monitors[0].desktopRect, (Rect{-800, 0, 0, 600}))
      << "from the primary's corner too";
}

TEST(CreateSaverWindows, PreviewTakesTheHostsClientSizeAndTestCoversEveryScreen) {
  FakeSystem sys;
  sys.windows.setDisplayDevices(
      {screen("A", {0, 0, 1280, 1024}, true), screen("B", {1280, 0, 3200, 1080})});
  // An odd size that matches neither screen, so that a preview measured by a screen instead of its
  // host would show.
  const platform::WindowHandle host = sys.windows.addForeignWindow(152, 112);

  PlatformServices preview = sys.services("m /p " + std::to_string(host));
  RecordingFrame p(preview);
  p.Startup();
  ASSERT_NE(p.mainWindow, 0u);
  EXPECT_EQ(sys.windows.window(p.mainWindow)->parent, host);
  EXPECT_EQ(p.screenWidth, 152);
  EXPECT_EQ(p.screenHeight, 112);
  EXPECT_EQ(p.clientRect, (Rect{0, 0, 152, 112}));
  EXPECT_EQ(p.monitors[0].window, p.mainWindow);
  EXPECT_TRUE(sys.windows.isWindowVisible(p.mainWindow));

  // The preview frame is still alive at this point, so this start also depends on a preview not
  // counting as a running first instance.
  PlatformServices test = sys.services("m /t");
  RecordingFrame t(test);
  t.Startup();
  ASSERT_NE(t.mainWindow, 0u);
  // The window spans both screens: 1280 + 1920 = 3200 across, and the taller of 1024 and 1080
  // down.
  EXPECT_EQ(t.screenWidth, 3200);
  EXPECT_EQ(t.screenHeight, 1080);
  EXPECT_EQ(sys.windows.window(t.mainWindow)->rect, (Rect{0, 0, 3200, 1080}));
  EXPECT_TRUE(sys.windows.window(t.mainWindow)->popup);
  EXPECT_FALSE(sys.windows.isWindowVisible(t.mainWindow)) << "the application shows it";
  EXPECT_EQ(sys.windows.window(t.mainWindow)->title, "Screen Saver");
}

TEST(CreateSaverWindows, EachMonitorHasItsPartOfTheWindowThePrimaryFirst) {
  // The primary on the right of a smaller screen, and one off to the lower right: the
  // window starts at the left screen's edge, and the gap below it is nobody's.
  FakeSystem sys;
  sys.windows.setDisplayDevices({screen("LEFT", {0, 0, 800, 600}),
                                 screen("MAIN", {800, 0, 1824, 768}, true),
                                 screen("LOW", {1824, 300, 2464, 780})});
  PlatformServices services = sys.services("m /t");
  RecordingFrame frame(services);
  ASSERT_EQ(frame.Startup(), gfx::kOk);
  // Two coordinate systems meet here. The window's own rectangle starts at the fake's origin,
  // while windowArea is measured from the primary's corner at 800: left 0 - 800 = -800, right 2464
  // - 800 = 1664.
  EXPECT_EQ(sys.windows.window(frame.mainWindow)->rect, (Rect{0, 0, 2464, 780}));
  EXPECT_EQ(frame.windowArea, (Rect{-800, 0, 1664, 780}));
  frame.SetUpDrawTargets();
  ASSERT_FALSE(frame.errorMode);
  // The back buffer covers the whole window, gaps included. Its height of 780 comes from LOW,
  // which reaches lower than the primary's 768.
  EXPECT_EQ(frame.backBufferDesc.width, 2464);
  EXPECT_EQ(frame.backBufferDesc.height, 780);
  // Taking windowArea's left edge of -800 away from the primary's 0 puts it at 800 in the window.
  // The primary leads the list although it was enumerated second; the others keep their order.
  EXPECT_EQ(frame.monitorRectsInWindow(),
            (std::vector<Rect>{{800, 0, 1824, 768}, {0, 0, 800, 600}, {1824, 300, 2464, 780}}));
  EXPECT_EQ(frame.primaryRectInWindow(), (Rect{800, 0, 1824, 768}));
}

TEST(CreateSaverWindows, APreviewIsOneScreenOfItsOwnAtScaleOne) {
  FakeSystem sys;
  DisplayDevice big = screen("A", {0, 0, 3840, 2160}, true);
  // A scale other than 1 on the primary, to show that the preview does not take it over while the
  // Test run below does.
  big.scale = 2;
  sys.windows.setDisplayDevices({big, screen("B", {3840, 0, 5760, 1080})});
  const platform::WindowHandle host = sys.windows.addForeignWindow(152, 112);
  PlatformServices preview = sys.services("m /p " + std::to_string(host));
  RecordingFrame p(preview);
  ASSERT_EQ(p.Startup(), gfx::kOk);
  p.SetUpDrawTargets();
  EXPECT_EQ(p.monitorRectsInWindow(), (std::vector<Rect>{{0, 0, 152, 112}}));
  EXPECT_EQ(p.primaryScale(), 1.0);

  PlatformServices test = sys.services("m /t");
  RecordingFrame t(test);
  ASSERT_EQ(t.Startup(), gfx::kOk);
  EXPECT_EQ(t.primaryScale(), 2.0);
}

// Monitors added, removed and moved while the program runs: the popup covers what they
// cover now, and its device is reset at the new size.
TEST(FollowDisplayChange, ThePopupCoversTheScreensAsTheyAreNow) {
  // One change of the screens and what must hold after it: the rectangle of the window, and the
  // part of it that belongs to each monitor, the primary first.
  struct Step {
    const char* name;
    std::vector<DisplayDevice> screens;
    Rect window;
    std::vector<Rect> monitors;
  };
  // The steps run in this order on one frame, each starting from the layout the last one left.
  const std::vector<Step> steps = {
      {"a second screen comes on the right",
       {screen("A", {0, 0, 1024, 768}, true), screen("B", {1024, 0, 2304, 1024})},
       {0, 0, 2304, 1024},
       {{0, 0, 1024, 768}, {1024, 0, 2304, 1024}}},
      {"it moves to the left",
       {screen("A", {1280, 0, 2304, 768}, true), screen("B", {0, 0, 1280, 1024})},
       {0, 0, 2304, 1024},
       {{1280, 0, 2304, 768}, {0, 0, 1280, 1024}}},
      {"the primary grows, the other goes",
       {screen("A", {0, 0, 1920, 1080}, true)},
       {0, 0, 1920, 1080},
       {{0, 0, 1920, 1080}}},
  };
  FakeSystem sys;
  PlatformServices services = sys.services("m /t");
  RecordingFrame frame(services);
  ASSERT_EQ(frame.Startup(), gfx::kOk);
  frame.frameClock(ClockCommand::Start);
  frame.SetUpDrawTargets();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    sys.windows.changeDisplayDevices(step.screens);
    // No message loop runs in this test, so the queued messages are handed to the window procedure
    // here, before the step that is to draw at the new size.
    platform::Message m;
    while (sys.windows.peekMessage(&m, true)) frame.HandleMessage(m);
    frame.RenderStep();
    EXPECT_EQ(sys.windows.window(frame.mainWindow)->rect, step.window);
    EXPECT_EQ(frame.backBufferDesc.width, static_cast<std::uint32_t>(step.window.width()));
    EXPECT_EQ(frame.backBufferDesc.height, static_cast<std::uint32_t>(step.window.height()));
    EXPECT_EQ(frame.monitorRectsInWindow(), step.monitors);
  }
  // Three changes, three resets. The second change only swaps the screens and leaves the window at
  // 2304 x 1024, so counting changes of size alone would give two.
  EXPECT_EQ(sys.windows.memoryPresenter(frame.mainWindow)->resetCount(), 3);
}

TEST(CreateSaverWindows, AFailedWindowIsAnError) {
  FakeSystem sys;
  sys.windows.setWindowCreationFails(true);
  PlatformServices services = sys.services("m /t");
  RecordingFrame frame(services);
  // In Test mode a window that cannot be made does not fail Startup itself: the caller gets kOk
  // and finds the failure in errorMode and errorCode, with an exit code of 0.
  EXPECT_EQ(frame.Startup(), gfx::kOk);
  EXPECT_TRUE(frame.errorMode);
  EXPECT_EQ(frame.errorCode, gfx::kFail);
  EXPECT_EQ(frame.mainWindow, 0u);
  EXPECT_EQ(frame.exitCode(), 0);
}

}  // namespace
}  // namespace marivelle::frame
