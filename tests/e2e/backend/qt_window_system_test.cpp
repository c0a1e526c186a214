/*
 * Runs the window system on a live Qt application and checks the message-based contract the
 * program relies on. Qt events, timers and signals become queued messages; a window's procedure
 * runs when a message is dispatched or sent, or when a call such as updateWindow or destroyWindow
 * needs it. The fixture keeps the two paths apart: received holds what procedures were given, and
 * takeUntil returns what came out of the queue. Painting is checked by grabbing the window's
 * pixels from the screen.
 */
#include "platform/qt/qt_window_system.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "gfx/direct3d.h"
#include "gfx/software_adapter.h"
#include "platform/qt/qt_session_watch.h"

namespace marivelle::platform {
namespace {

using namespace std::chrono_literals;

// At 320 by 200 the last pixel is (319, 199), which the picture checks below use.
constexpr Rect kPopupRect{0, 0, 320, 200};

class QtWindowSystemTest : public ::testing::Test {
 protected:
  // A window whose procedure records what it is given and hands everything to the default.
  WindowHandle popup() {
    // The message is recorded before the default handles it, so a message the default sends in
    // turn appears after its cause in received.
    return windows.createPopupWindow("test", kPopupRect, [this](const Message& m) {
      received.push_back(m);
      return windows.defaultWindowProcedure(m);
    });
  }

  // Takes messages until one satisfies `wanted` (it is returned) or the bound has passed.
  std::optional<Message> takeUntil(const std::function<bool(const Message&)>& wanted,
                                   std::chrono::milliseconds bound = 10s) {
    // Nothing is dispatched here, so received does not change through this loop. A test that wants
    // the procedure to run passes the returned message to dispatchMessage. Messages before the
    // wanted one are used up, so several kinds must be asked for in the order they arrive.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    Message m;
    while (std::chrono::steady_clock::now() < deadline) {
      if (!windows.peekMessage(&m, true)) {
        std::this_thread::sleep_for(2ms);
        continue;
      }
      if (wanted(m)) return m;
      taken.push_back(m);
    }
    return std::nullopt;
  }

  std::vector<std::uint32_t> receivedKinds() const {
    std::vector<std::uint32_t> kinds;
    for (const Message& m : received) kinds.push_back(m.message);
    return kinds;
  }

  // What the window shows, as the platform's screen has it.
  QImage grab(WindowHandle w) {
    SaverWindow* window = windows.saverWindow(w);
    // Converting to RGB32 makes each pixel read with 0xFF in its top byte, which is why the
    // expected values begin with it.
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  }

  QtWindowSystem windows;
  std::vector<Message> received;
  std::vector<Message> taken;
};

TEST_F(QtWindowSystemTest, PopupStartsHiddenWithTheAskedSize) {
  const WindowHandle w = popup();
  ASSERT_NE(w, 0u);
  EXPECT_FALSE(windows.isWindowVisible(w));
  EXPECT_EQ(windows.clientRect(w), (Rect{0, 0, 320, 200}));
  ASSERT_NE(windows.presenter(w), nullptr);
  EXPECT_EQ(windows.presenter(w)->clientSize(), (platform::ClientSize{320, 200}));
  windows.showWindow(w, true);
  EXPECT_TRUE(windows.isWindowVisible(w));
}

TEST_F(QtWindowSystemTest, PopupOfNoSizeIsRefused) {
  // The first rectangle is 0 wide and the second is -10 by -10. A handle of 0 means that no window
  // was made.
  EXPECT_EQ(windows.createPopupWindow("none", {10, 10, 10, 300}, {}), 0u);
  EXPECT_EQ(windows.createPopupWindow("inverted", {10, 10, 0, 0}, {}), 0u);
}

// The program makes its device before it shows the window, and desktop mode keeps it hidden.
TEST_F(QtWindowSystemTest, AHiddenWindowTakesADeviceAndShowsItsFramesOnceShown) {
  const WindowHandle w = popup();
  platform::Presenter* presenter = windows.presenter(w);
  EXPECT_EQ(presenter->state(), platform::PresenterState::Ready);
  EXPECT_EQ(presenter->shareFrame(320, 200, 320 * 4), nullptr) << "off X there is no memory to lend";
  // The adapter's mode has the window's size and the back buffer's format, so the frames need no
  // scaling to fill the window.
  gfx::Direct3D direct3d({gfx::softwareAdapter("s", {320, 200, 60, gfx::Format::X8R8G8B8}, 1)});
  gfx::PresentParameters params;
  params.backBufferFormat = gfx::Format::X8R8G8B8;
  std::shared_ptr<gfx::Device> device;
  ASSERT_EQ(direct3d.createDevice(0, gfx::DeviceType::Hal, presenter, gfx::kCreateSoftwareVertexProcessing, params,
                                  &device),
            gfx::kOk);
  // Presenting to a window that was never shown has to succeed, or the program could not set its
  // device up first.
  EXPECT_EQ(device->present(), gfx::kOk);

  windows.showWindow(w, true);
  // The device's X byte carries nothing; the picture must come out opaque all the same.
  EXPECT_EQ(device->clear(gfx::kClearTarget, 0x00336699, 1.0f, 0), gfx::kOk);
  EXPECT_EQ(device->present(), gfx::kOk);
  const QImage shown = grab(w);
  // Two opposite corners are compared, so a frame that covered just part of the window would be
  // noticed.
  EXPECT_EQ(shown.pixel(0, 0), 0xFF336699u);
  EXPECT_EQ(shown.pixel(319, 199), 0xFF336699u);
  EXPECT_EQ(device->testCooperativeLevel(), gfx::kOk);
}

TEST_F(QtWindowSystemTest, PresentCopiesRowsByPitchAndRefusesWhatIsNoFrame) {
  const WindowHandle w = popup();
  windows.showWindow(w, true);
  platform::Presenter* presenter = windows.presenter(w);
  // Two rows of two pixels with padding between the rows: blue, green, red, unused.
  const std::uint8_t rows[] = {0x10, 0x20, 0x30, 0x00, 0x40, 0x50, 0x60, 0x77, 0xEE, 0xEE, 0xEE, 0xEE,
                               0x01, 0x02, 0x03, 0x00, 0x04, 0x05, 0x06, 0x00, 0xEE, 0xEE, 0xEE, 0xEE};
  // Each row is 8 bytes of pixels and 4 of padding, so the second starts at byte 12. Reading rows
  // without the pitch would bring the 0xEE filler into the picture. The bytes 0x40, 0x50, 0x60
  // give 0xFF605040, and the 0x77 after them is ignored.
  ASSERT_TRUE(presenter->present(rows, 12, 2, 2));
  const QImage shown = grab(w);
  EXPECT_EQ(shown.pixel(0, 0), 0xFF302010u);
  EXPECT_EQ(shown.pixel(1, 0), 0xFF605040u);
  EXPECT_EQ(shown.pixel(0, 1), 0xFF030201u);
  EXPECT_EQ(shown.pixel(1, 1), 0xFF060504u);
  EXPECT_EQ(shown.pixel(5, 5), 0xFF000000u) << "outside the frame the window is black";

  // In turn: no pixels, a pitch of 4 where two pixels need 8 bytes, no width, and an enormous
  // height. The array holds two rows, so the last must be refused before any row is read.
  EXPECT_FALSE(presenter->present(nullptr, 8, 2, 2));
  EXPECT_FALSE(presenter->present(rows, 4, 2, 2));
  EXPECT_FALSE(presenter->present(rows, 12, 0, 2));
  EXPECT_FALSE(presenter->present(rows, 12, 2, 100000));
}

TEST_F(QtWindowSystemTest, KeysAreQueuedForTheProgramNotHandledInsideQt) {
  const WindowHandle w = popup();
  windows.showWindow(w, true);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_P, Qt::NoModifier, QStringLiteral("p"));
  // sendEvent returns after the widget has handled the event, so a procedure called from inside
  // that handling would already show in received.
  QCoreApplication::sendEvent(windows.saverWindow(w), &press);
  EXPECT_TRUE(received.empty()) << "a procedure ran from inside Qt's event handling";

  const auto key = takeUntil([](const Message& m) { return m.message == kWmKeyDown; });
  ASSERT_TRUE(key);
  EXPECT_EQ(key->window, w);
  // The key message carries the key's code, 0x50, which is the capital letter whatever the shift
  // state. The character message that follows carries the typed lower-case p.
  EXPECT_EQ(key->wParam, 0x50u);
  const auto character = takeUntil([](const Message& m) { return m.message == kWmChar; });
  ASSERT_TRUE(character);
  EXPECT_EQ(character->wParam, static_cast<std::uintptr_t>('p'));
}

TEST_F(QtWindowSystemTest, ClosingAsksTheProgramAndTheDefaultEndsTheWindow) {
  const WindowHandle w = popup();
  windows.showWindow(w, true);
  platform::Presenter* presenter = windows.presenter(w);
  // Qt's close request is turned into a queued kWmClose, and the window stays until the program's
  // procedure has decided.
  windows.saverWindow(w)->close();
  ASSERT_NE(windows.saverWindow(w), nullptr) << "Qt closed the window on its own";

  const auto close = takeUntil([](const Message& m) { return m.message == kWmClose; });
  ASSERT_TRUE(close);
  // The popup's procedure passes the close on to the default, which destroys the window.
  // kWmDestroy is sent within this call, so it is already the last entry when dispatchMessage
  // returns.
  windows.dispatchMessage(*close);
  EXPECT_EQ(receivedKinds().back(), kWmDestroy);
  EXPECT_EQ(windows.saverWindow(w), nullptr);
  EXPECT_EQ(windows.presenter(w), nullptr);
  EXPECT_EQ(windows.clientRect(w), Rect{});
  // A device that still holds the presenter finds the window gone, not a dangling pointer.
  EXPECT_EQ(presenter->state(), platform::PresenterState::Lost);
  const std::uint8_t pixel[4] = {};
  EXPECT_FALSE(presenter->present(pixel, 4, 1, 1));
}

TEST_F(QtWindowSystemTest, DestroyingSendsDestroyOnceAndDropsWhatWasPending) {
  const WindowHandle w = popup();
  const WindowHandle other = popup();
  windows.postMessage({w, kWmUser, 1, 0});
  windows.postMessage({other, kWmUser, 2, 0});
  windows.invalidateRect(w, nullptr);
  windows.destroyWindow(w);
  // The second call meets a handle that no longer exists and must do nothing. Both popups record
  // into the same list, but other is not destroyed before the count, so a second kWmDestroy could
  // come only from here.
  windows.destroyWindow(w);
  const std::vector<std::uint32_t> kinds = receivedKinds();
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), kWmDestroy), 1);

  Message m;
  ASSERT_TRUE(windows.peekMessage(&m, true));
  // The message for w was posted first, so finding other at the front shows that w's was removed
  // with its window.
  EXPECT_EQ(m.window, other);
  while (windows.peekMessage(&m, true)) EXPECT_NE(m.window, w);
}

TEST_F(QtWindowSystemTest, TimersTickWithTheirIdAndAKilledOneNeverDoes) {
  const WindowHandle w = popup();
  // Timer 7 has the shorter interval, so it would tick before timer 8 if killing it had no effect.
  windows.setTimer(w, 7, 10);
  windows.killTimer(w, 7);
  windows.setTimer(w, 8, 20);
  const auto tick = takeUntil([](const Message& m) { return m.message == kWmTimer; });
  ASSERT_TRUE(tick);
  EXPECT_EQ(tick->window, w);
  EXPECT_EQ(tick->wParam, 8u) << "the killed timer fired";
  windows.killTimer(w, 8);
}

TEST_F(QtWindowSystemTest, GetMessageWaitsForATimerAndEndsOnQuitAfterThePostedMessages) {
  const WindowHandle w = popup();
  windows.setTimer(w, 1, 10);
  Message m;
  ASSERT_TRUE(windows.getMessage(&m));
  while (m.message != kWmTimer) ASSERT_TRUE(windows.getMessage(&m));
  windows.killTimer(w, 1);

  // The quit is requested before the message is posted and must still come after it. getMessage
  // returns false for the quit but fills in m, so the exit code 4 can be read afterwards.
  windows.postQuitMessage(4);
  windows.postMessage({w, kWmUser, 9, 0});
  std::vector<std::uint32_t> kinds;
  while (windows.getMessage(&m)) kinds.push_back(m.message);
  EXPECT_EQ(m.message, kWmQuit);
  EXPECT_EQ(m.wParam, 4u);
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), kWmUser), kinds.end()) << "the quit overtook a posted message";
}

TEST_F(QtWindowSystemTest, UpdateWindowPaintsAtOnceWhatWasInvalidated) {
  const WindowHandle w = popup();
  windows.updateWindow(w);
  EXPECT_TRUE(received.empty()) << "nothing was invalid";
  windows.invalidateRect(w, nullptr);
  // updateWindow calls the procedure itself, so the paint is in received without any dispatch. The
  // loop below checks that the pending request was used up and does not come out of the queue as
  // well.
  windows.updateWindow(w);
  ASSERT_EQ(receivedKinds(), std::vector<std::uint32_t>{kWmPaint});
  Message m;
  while (windows.peekMessage(&m, true)) EXPECT_NE(m.message, kWmPaint) << "painted twice";
}

TEST_F(QtWindowSystemTest, ShowingAWindowAsksForAPaintThatErasesFirst) {
  const WindowHandle w = popup();
  windows.showWindow(w, true);
  const auto paint = takeUntil([&](const Message& m) { return m.message == kWmPaint && m.window == w; });
  ASSERT_TRUE(paint);
  windows.dispatchMessage(*paint);
  // The paint is recorded first because the erase is sent from within the default's handling of
  // it.
  EXPECT_EQ(receivedKinds(), (std::vector<std::uint32_t>{kWmPaint, kWmEraseBackground}));
}

TEST_F(QtWindowSystemTest, ErrorBoxIsDrawnOnBlackWhereItIsAsked) {
  const WindowHandle w = popup();
  windows.showWindow(w, true);
  windows.paintErrorBox(w, {10, 20, 210, 120}, "Could not create the Direct3D device.");
  const QImage shown = grab(w);
  EXPECT_EQ(shown.pixel(5, 5), 0xFF000000u);
  EXPECT_EQ(shown.pixel(250, 150), 0xFF000000u);
  int light = 0, panel = 0;
  // The scan leaves out a one-pixel border and covers 198 by 98 pixels, 19404 in all. Light pixels
  // count as text, and dark ones that are not pure black as the panel. The thresholds are far
  // below the total, so the font and the style can vary.
  for (int y = 21; y < 119; ++y)
    for (int x = 11; x < 209; ++x) {
      const QRgb p = shown.pixel(x, y);
      if (qGray(p) > 200) ++light;
      if (p != 0xFF000000u && qGray(p) < 60) ++panel;
    }
  EXPECT_GT(light, 50) << "no text in the box";
  EXPECT_GT(panel, 5000) << "no panel behind the text";
}

TEST_F(QtWindowSystemTest, ScreensListThePrimaryFirstWithStableMonitorHandles) {
  const std::vector<DisplayDevice> devices = windows.displayDevices();
  ASSERT_FALSE(devices.empty());
  EXPECT_TRUE(devices[0].primary);
  EXPECT_EQ(devices[0].desktopRect.left, 0);
  EXPECT_EQ(devices[0].desktopRect.top, 0);
  EXPECT_EQ(windows.primaryScreenRect(), devices[0].desktopRect);
  const std::uintptr_t monitor = windows.monitorFromRect(devices[0].desktopRect);
  EXPECT_NE(monitor, 0u);
  EXPECT_EQ(windows.monitorFromRect(devices[0].desktopRect), monitor);
  Rect off = devices[0].desktopRect;
  // A rectangle one pixel wider than the screen finds no monitor: the match is exact, not the
  // nearest or the overlapping screen.
  off.right += 1;
  EXPECT_EQ(windows.monitorFromRect(off), 0u);
}

TEST_F(QtWindowSystemTest, WithoutXThereAreNoForeignWindowsToDrawInto) {
  // Drawing into another program's window needs X, so on this platform the foreign handle is
  // refused, and the queries below answer with an empty rectangle and false.
  EXPECT_EQ(windows.createChildWindow(0x200001, "preview", {}), 0u);
  EXPECT_EQ(windows.clientRect(0x200001), Rect{});
  EXPECT_FALSE(windows.isWindowVisible(0x200001));
}

TEST_F(QtWindowSystemTest, BroadcastsReachEveryWindowOrTheThread) {
  // While there are no windows, the broadcast becomes a single message with window 0. Once a
  // window exists, the message is addressed to that window.
  windows.broadcast(kWmPowerBroadcast, kPbtApmSuspend);
  Message m;
  ASSERT_TRUE(windows.peekMessage(&m, true));
  EXPECT_EQ(m.window, 0u);
  EXPECT_EQ(m.wParam, kPbtApmSuspend);

  const WindowHandle w = popup();
  windows.broadcast(kWmPowerBroadcast, kPbtApmSuspend);
  ASSERT_TRUE(windows.peekMessage(&m, true));
  EXPECT_EQ(m.window, w);
  EXPECT_EQ(m.message, kWmPowerBroadcast);
}

TEST_F(QtWindowSystemTest, SendMessageToNoWindowOfOursIsZero) {
  // A handle that belongs to no window gives 0 from both calls, even for a close, which would
  // otherwise destroy something.
  EXPECT_EQ(windows.sendMessage({0x1234, kWmUser, 0, 0}), 0);
  EXPECT_EQ(windows.defaultWindowProcedure({0x1234, kWmClose, 0, 0}), 0);
}

TEST_F(QtWindowSystemTest, TheSessionsEndRequestArrivesAsAThreadMessage) {
  auto watch = SessionWatch::install(windows);
  ASSERT_TRUE(watch);
  EXPECT_FALSE(SessionWatch::install(windows)) << "two watches on the same signals";
  // Without an installed watch, SIGTERM would end the test process by default, so watch has to be
  // checked and kept until the message has arrived.
  ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
  const auto end = takeUntil([](const Message& m) { return m.message == kWmEndSession; });
  ASSERT_TRUE(end);
  EXPECT_EQ(end->window, 0u);
}

// The session will not wait for someone to click a box away.
TEST_F(QtWindowSystemTest, TheSessionsEndRequestClosesAModalBox) {
  auto watch = SessionWatch::install(windows);
  ASSERT_TRUE(watch);
  const WindowHandle w = popup();
  windows.showWindow(w, true);
  bool watchdogFired = false;
  // messageBox blocks until the box is gone, so the signal has to be scheduled before it. The 50
  // ms give the box time to open.
  QTimer::singleShot(50, [] { ::kill(::getpid(), SIGTERM); });
  // Should the box stay, the test still ends: it fails instead of hanging.
  QTimer::singleShot(10000, [&watchdogFired] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      watchdogFired = true;
      modal->close();
    }
  });
  windows.messageBox(w, "An error", "Screen Saver", MessageBoxIcon::Error);
  EXPECT_FALSE(watchdogFired) << "the box waited for a click";
  // Closing the box must not use up the request: the program still has to receive kWmEndSession
  // from its own loop so that it can end.
  EXPECT_TRUE(takeUntil([](const Message& m) { return m.message == kWmEndSession; }));
}

}  // namespace
}  // namespace marivelle::platform
