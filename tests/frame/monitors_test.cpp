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
  EXPECT_EQ(frame.monitors[1].desktopRect, (Rect{0, 0, 1024, 768}));
  EXPECT_EQ(frame.monitors[1].monitorHandle, MemoryWindowSystem::kFirstMonitor + 1);
}

TEST(CreateSaverWindows, PreviewTakesTheHostsClientSizeAndTestThePrimaryScreens) {
  FakeSystem sys;
  sys.windows.setDisplayDevices(
      {screen("A", {0, 0, 1280, 1024}, true), screen("B", {1280, 0, 3200, 1080})});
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

  PlatformServices test = sys.services("m /t");
  RecordingFrame t(test);
  t.Startup();
  ASSERT_NE(t.mainWindow, 0u);
  EXPECT_EQ(t.screenWidth, 1280);
  EXPECT_EQ(t.screenHeight, 1024);
  EXPECT_TRUE(sys.windows.window(t.mainWindow)->popup);
  EXPECT_FALSE(sys.windows.isWindowVisible(t.mainWindow)) << "the application shows it";
  EXPECT_EQ(sys.windows.window(t.mainWindow)->title, "Screen Saver");
}

TEST(CreateSaverWindows, AFailedWindowIsAnError) {
  FakeSystem sys;
  sys.windows.setWindowCreationFails(true);
  PlatformServices services = sys.services("m /t");
  RecordingFrame frame(services);
  EXPECT_EQ(frame.Startup(), gfx::kOk);
  EXPECT_TRUE(frame.errorMode);
  EXPECT_EQ(frame.errorCode, gfx::kFail);
  EXPECT_EQ(frame.mainWindow, 0u);
  EXPECT_EQ(frame.exitCode(), 0);
}

}  // namespace
}  // namespace marivelle::frame
