// The saver window on a real X server: a device keeps its back buffer in the window's own
// memory and every frame it presents is on the screen to the pixel once it has been read;
// frames from memory of their own still show; the lent memory outlives the window; an
// expose asks the program for a paint and puts the last frame back meanwhile; and whether
// the window can be seen follows the server: unmapped, covered, minimised, screen saver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QCursor>

#include "gfx/direct3d.h"
#include "gfx/software_adapter.h"
#include "platform/qt/qt_window_system.h"
#include "tests/e2e/backend/frame_pattern.h"
#include "tests/e2e/backend/x_application.h"
#include "tests/e2e/backend/x_client.h"

namespace marivelle::platform {
namespace {

using harness::Region;
using harness::ScreenImage;
using namespace std::chrono_literals;

// An odd width, so the device's rows are padded.
constexpr Rect kPopup{90, 60, 90 + 333, 60 + 211};
constexpr Region kPopupArea{kPopup.left, kPopup.top, kPopup.right - kPopup.left, kPopup.bottom - kPopup.top};

// Passes everything to the window's presenter and keeps what it lends the device.
class Lending final : public platform::Presenter {
 public:
  explicit Lending(platform::Presenter& window) : window_(window) {}
  platform::ClientSize clientSize() const override { return window_.clientSize(); }
  platform::PresenterState state() const override { return window_.state(); }
  std::shared_ptr<platform::SharedFrame> shareFrame(int width, int height, int pitch) override {
    lent = window_.shareFrame(width, height, pitch);
    return lent;
  }
  bool present(const std::uint8_t* bgrx, int pitch, int width, int height) override {
    return window_.present(bgrx, pitch, width, height);
  }
  gfx::Status acceptReset() override { return window_.acceptReset(); }

  std::shared_ptr<platform::SharedFrame> lent;

 private:
  platform::Presenter& window_;
};

class QtX11WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MARIVELLE_SKIP_WITHOUT_X();
    client_ = std::make_unique<e2e::XClient>(e2e::testDisplay()->name());
    ASSERT_TRUE(client_->ok());
    windows_ = std::make_unique<QtWindowSystem>();
    popup_ = windows_->createPopupWindow("test", kPopup, [this](const Message& m) {
      received_.push_back(m.message);
      return windows_->defaultWindowProcedure(m);
    });
    ASSERT_NE(popup_, 0u);
    windows_->showWindow(popup_, true);
    ASSERT_TRUE(e2e::pumpUntil([&] { return windows_->saverWindow(popup_)->isExposed(); }));
  }

  void TearDown() override {
    if (!windows_) return;
    windows_.reset();
    QCoreApplication::processEvents();
    client_->sync();
    EXPECT_EQ(e2e::takeXErrors(), std::vector<std::string>{});
  }

  ScreenImage screen() const {
    std::optional<ScreenImage> shot = e2e::testDisplay()->screenshot();
    EXPECT_TRUE(shot);
    return shot ? *shot : ScreenImage{};
  }
  bool screenShows(std::uint32_t seed, const Region& at = kPopupArea) {
    return e2e::pumpUntil([&] { return bool(e2e::showsFrame(screen(), at, seed)); });
  }
  bool seenBecomes(bool seen) {
    return e2e::pumpUntil([&] { return windows_->windowSeen(popup_) == seen; });
  }

  std::unique_ptr<e2e::XClient> client_;
  std::unique_ptr<QtWindowSystem> windows_;
  WindowHandle popup_ = 0;
  std::vector<std::uint32_t> received_;
};

TEST_F(QtX11WindowTest, ADevicesFramesGoStraightFromItsBackBufferToTheScreen) {
  Lending window(*windows_->presenter(popup_));
  gfx::Direct3D direct3d({gfx::softwareAdapter("s", {1024, 768, 60, gfx::Format::X8R8G8B8}, 1)});
  gfx::PresentParameters params;
  params.backBufferFormat = gfx::Format::X8R8G8B8;
  params.flags = gfx::kPresentFlagLockableBackBuffer;
  std::shared_ptr<gfx::Device> device;
  ASSERT_EQ(direct3d.createDevice(0, gfx::DeviceType::Hal, &window, gfx::kCreateSoftwareVertexProcessing, params,
                                  &device),
            gfx::kOk);
  ASSERT_TRUE(window.lent) << "the window lent no memory";
  std::shared_ptr<gfx::Surface> back;
  ASSERT_EQ(device->getBackBuffer(0, &back), gfx::kOk);
  const auto draw = [&](std::uint32_t k) {
    gfx::LockedRect locked;
    ASSERT_EQ(back->lockRect(&locked), gfx::kOk);
    ASSERT_EQ(locked.bits, window.lent->bits()) << "the back buffer is not in the window's memory";
    ASSERT_EQ(locked.pitch, window.lent->pitch());
    ASSERT_GT(locked.pitch, 4 * kPopupArea.width);
    e2e::paintFrame(locked.bits, locked.pitch, kPopupArea.width, kPopupArea.height, k);
    back->unlockRect();
  };
  draw(1);
  for (std::uint32_t k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(device->present(), gfx::kOk);
    // The device waits for the server to have read the frame before it lets the next one
    // be drawn over it: the screen holds frame k, whole.
    draw(k + 1);
    // Once a compositing manager has put it on the screen, where there is one.
    EXPECT_TRUE(screenShows(k)) << e2e::showsFrame(screen(), kPopupArea, k).message();
    EXPECT_TRUE(e2e::junkUntouched(window.lent->bits(), window.lent->pitch(), kPopupArea.width, kPopupArea.height));
  }
}

TEST_F(QtX11WindowTest, FramesFromMemoryOfTheirOwnAreCopiedOnce) {
  // As a device shows them where the window cannot lend memory.
  const int pitch = 4 * kPopupArea.width + 20;
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(pitch) * kPopupArea.height);
  e2e::paintFrame(frame.data(), pitch, kPopupArea.width, kPopupArea.height, 8);
  ASSERT_TRUE(windows_->presenter(popup_)->present(frame.data(), pitch, kPopupArea.width, kPopupArea.height));
  EXPECT_TRUE(screenShows(8));
  EXPECT_TRUE(e2e::junkUntouched(frame.data(), pitch, kPopupArea.width, kPopupArea.height));
}

TEST_F(QtX11WindowTest, TheLentMemoryOutlivesItsWindow) {
  platform::Presenter* presenter = windows_->presenter(popup_);
  std::shared_ptr<platform::SharedFrame> frame = presenter->shareFrame(kPopupArea.width, kPopupArea.height, kPopupArea.width * 4);
  ASSERT_TRUE(frame);
  e2e::paintFrame(frame->bits(), frame->pitch(), kPopupArea.width, kPopupArea.height, 2);
  ASSERT_TRUE(presenter->present(frame->bits(), frame->pitch(), kPopupArea.width, kPopupArea.height));
  windows_->destroyWindow(popup_);
  EXPECT_FALSE(presenter->present(frame->bits(), frame->pitch(), kPopupArea.width, kPopupArea.height));
  EXPECT_EQ(presenter->shareFrame(kPopupArea.width, kPopupArea.height, kPopupArea.width * 4), nullptr);
  frame->waitUntilRead();
  e2e::paintFrame(frame->bits(), frame->pitch(), kPopupArea.width, kPopupArea.height, 3);
  frame.reset();

  // The connection is none the worse: a new window takes frames as before.
  popup_ = windows_->createPopupWindow("again", kPopup, {});
  windows_->showWindow(popup_, true);
  ASSERT_TRUE(e2e::pumpUntil([&] { return windows_->saverWindow(popup_)->isExposed(); }));
  platform::Presenter* again = windows_->presenter(popup_);
  frame = again->shareFrame(kPopupArea.width, kPopupArea.height, kPopupArea.width * 4);
  ASSERT_TRUE(frame);
  e2e::paintFrame(frame->bits(), frame->pitch(), kPopupArea.width, kPopupArea.height, 4);
  ASSERT_TRUE(again->present(frame->bits(), frame->pitch(), kPopupArea.width, kPopupArea.height));
  frame->waitUntilRead();
  EXPECT_TRUE(screenShows(4)) << e2e::showsFrame(screen(), kPopupArea, 4).message();
}

TEST_F(QtX11WindowTest, AnExposeAsksForAPaintAndPutsTheLastFrameBackMeanwhile) {
  platform::Presenter* presenter = windows_->presenter(popup_);
  std::shared_ptr<platform::SharedFrame> frame = presenter->shareFrame(kPopupArea.width, kPopupArea.height, kPopupArea.width * 4);
  ASSERT_TRUE(frame);
  e2e::paintFrame(frame->bits(), frame->pitch(), kPopupArea.width, kPopupArea.height, 9);
  ASSERT_TRUE(presenter->present(frame->bits(), frame->pitch(), kPopupArea.width, kPopupArea.height));
  ASSERT_TRUE(screenShows(9));
  Message m;
  while (windows_->peekMessage(&m, true)) {
  }

  // Another client's window over ours, then gone: what it left is replaced by our frame.
  const xcb_window_t cover = client_->window(kPopupArea.x - 10, kPopupArea.y - 10, 200, 150, 0x00FF00);
  client_->destroy(cover);
  EXPECT_TRUE(screenShows(9));
  // A compositing manager keeps what the window holds and draws it again itself: nothing
  // was exposed.
  if (e2e::compositorWanted()) return;
  bool painted = false;
  ASSERT_TRUE(e2e::pumpUntil([&] {
    while (windows_->peekMessage(&m, true)) painted = painted || (m.message == kWmPaint && m.window == popup_);
    return painted;
  })) << "the program was not asked to draw the window again";
}

TEST_F(QtX11WindowTest, APreviewInsideAnotherProgramsWindowTakesFramesTheSameWay) {
  const Region host{500, 400, 240, 180};
  const xcb_window_t hostWindow = client_->window(host.x, host.y, host.width, host.height, 0x123456);
  const WindowHandle preview = windows_->createChildWindow(hostWindow, "preview", {});
  ASSERT_NE(preview, 0u);
  ASSERT_TRUE(e2e::pumpUntil([&] { return windows_->saverWindow(preview)->isExposed(); }));
  platform::Presenter* presenter = windows_->presenter(preview);
  ASSERT_EQ(presenter->clientSize(), (platform::ClientSize{host.width, host.height}));
  std::shared_ptr<platform::SharedFrame> frame = presenter->shareFrame(host.width, host.height, host.width * 4);
  ASSERT_TRUE(frame) << "the preview lent no memory";
  e2e::paintFrame(frame->bits(), frame->pitch(), host.width, host.height, 11);
  ASSERT_TRUE(presenter->present(frame->bits(), frame->pitch(), host.width, host.height));
  frame->waitUntilRead();
  EXPECT_TRUE(screenShows(11, host)) << e2e::showsFrame(screen(), host, 11).message();

  // Whether it is seen goes by the host, the root's child that holds it.
  EXPECT_TRUE(e2e::pumpUntil([&] { return windows_->windowSeen(preview); }));
  const xcb_window_t cover = client_->window(host.x, host.y, host.width, host.height, 0x00FF00);
  EXPECT_TRUE(e2e::pumpUntil([&] { return !windows_->windowSeen(preview); }));
  client_->destroy(cover);
  EXPECT_TRUE(e2e::pumpUntil([&] { return windows_->windowSeen(preview); }));
  windows_->destroyWindow(preview);
}

TEST_F(QtX11WindowTest, IsUnseenWhileHiddenOrUnmapped) {
  ASSERT_TRUE(seenBecomes(true));
  windows_->showWindow(popup_, false);
  EXPECT_FALSE(windows_->windowSeen(popup_)) << "hidden is unseen at once";
  windows_->showWindow(popup_, true);
  EXPECT_TRUE(seenBecomes(true));

  // Unmapped behind the program's back, as a window manager would.
  ASSERT_TRUE(e2e::testDisplay()->run("xdotool", {"windowunmap", std::to_string(popup_)}));
  EXPECT_TRUE(seenBecomes(false));
  ASSERT_TRUE(e2e::testDisplay()->run("xdotool", {"windowmap", std::to_string(popup_)}));
  EXPECT_TRUE(seenBecomes(true));
}

TEST_F(QtX11WindowTest, IsUnseenOnlyWhileOtherWindowsCoverAllOfIt) {
  ASSERT_TRUE(seenBecomes(true));
  const Region a = kPopupArea;
  const xcb_window_t whole = client_->window(a.x - 5, a.y - 5, a.width + 10, a.height + 10, 0x112233);
  EXPECT_TRUE(seenBecomes(false)) << "covered by one window";
  client_->unmap(whole);
  EXPECT_TRUE(seenBecomes(true));

  // Two windows that each cover half of it, and then only one of them.
  const xcb_window_t left = client_->window(a.x - 5, a.y - 5, a.width / 2 + 5, a.height + 10, 0x445566);
  const xcb_window_t right =
      client_->window(a.x + a.width / 2, a.y - 5, a.width - a.width / 2 + 5, a.height + 10, 0x778899);
  EXPECT_TRUE(seenBecomes(false)) << "covered by two windows together";
  client_->unmap(right);
  EXPECT_TRUE(seenBecomes(true)) << "half of it shows";
  client_->map(right);
  EXPECT_TRUE(seenBecomes(false));
  // One column of it shows.
  client_->move(left, a.x + 1, a.y - 5);
  EXPECT_TRUE(seenBecomes(true));
  client_->move(left, a.x - 5, a.y - 5);
  EXPECT_TRUE(seenBecomes(false));

  // A translucent window hides nothing for sure.
  client_->setCardinal(left, "_NET_WM_WINDOW_OPACITY", 0x80000000u);
  EXPECT_TRUE(seenBecomes(true));
}

TEST_F(QtX11WindowTest, IsUnseenWhileMinimisedOrOffTheScreen) {
  ASSERT_TRUE(seenBecomes(true));
  const auto ours = static_cast<xcb_window_t>(popup_);
  client_->setAtoms(ours, "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN");
  EXPECT_TRUE(seenBecomes(false));
  client_->setAtoms(ours, "_NET_WM_STATE", nullptr);
  EXPECT_TRUE(seenBecomes(true));

  client_->move(ours, harness::kScreenWidth + 10, 0);
  EXPECT_TRUE(seenBecomes(false));
  client_->move(ours, harness::kScreenWidth - 1, 0);
  EXPECT_TRUE(seenBecomes(true)) << "one column of it is on the screen";
}

TEST_F(QtX11WindowTest, IsUnseenWhileTheScreenSaverShows) {
  ASSERT_TRUE(seenBecomes(true));
  ASSERT_TRUE(e2e::testDisplay()->run("xset", {"s", "activate"}));
  EXPECT_TRUE(seenBecomes(false));
  ASSERT_TRUE(e2e::testDisplay()->run("xset", {"s", "reset"}));
  EXPECT_TRUE(seenBecomes(true));
}

// The root's children, bottom first, as the server stacks them.
std::vector<xcb_window_t> stackingOrder(e2e::XClient& client) {
  std::vector<xcb_window_t> out;
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(
      client.connection(), xcb_query_tree(client.connection(), client.root()), nullptr);
  if (tree == nullptr) return out;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  out.assign(children, children + xcb_query_tree_children_length(tree));
  std::free(tree);
  return out;
}

bool overrideRedirect(e2e::XClient& client, xcb_window_t window) {
  xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(
      client.connection(), xcb_get_window_attributes(client.connection(), window), nullptr);
  const bool set = a != nullptr && a->override_redirect != 0;
  std::free(a);
  return set;
}

// Drawn "on the root", as a screen saver's host asks with --root: the window is the
// desktop's own, which no window manager takes, below every other window, at the root's
// size, and it follows the root's pointer.
TEST_F(QtX11WindowTest, InsideTheRootTheChildIsTheDesktopsOwnBelowEveryOtherWindow) {
  const xcb_window_t other = client_->window(10, 10, 100, 80, 0x00FF00);
  const WindowHandle root = windows_->rootWindow();
  ASSERT_EQ(root, client_->root());
  const WindowHandle child = windows_->createChildWindow(root, "on the root", {});
  ASSERT_NE(child, 0u);
  ASSERT_TRUE(e2e::pumpUntil([&] { return windows_->saverWindow(child)->isExposed(); }));
  const auto native = static_cast<xcb_window_t>(windows_->saverWindow(child)->winId());
  EXPECT_EQ(windows_->clientRect(child), (Rect{0, 0, harness::kScreenWidth, harness::kScreenHeight}));
  EXPECT_TRUE(overrideRedirect(*client_, native)) << "a window manager would frame and place it";
  client_->sync();
  const std::vector<xcb_window_t> order = stackingOrder(*client_);
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.front(), native) << "not below every other window";
  EXPECT_NE(std::find(order.begin(), order.end(), other), order.end());
  // The scene hides the pointer over its own window, not over the desktop's.
  windows_->setCursor(CursorShape::Hidden);
  EXPECT_EQ(windows_->saverWindow(popup_)->cursor().shape(), Qt::BlankCursor);
  EXPECT_NE(windows_->saverWindow(child)->cursor().shape(), Qt::BlankCursor);
  windows_->destroyWindow(child);

  // Inside an ordinary host (a screen saver's own window) it is a plain child.
  const xcb_window_t host = client_->window(200, 100, 300, 200, 0x123456);
  const WindowHandle inside = windows_->createChildWindow(host, "in a host", {});
  ASSERT_NE(inside, 0u);
  EXPECT_FALSE(overrideRedirect(*client_,
                                static_cast<xcb_window_t>(windows_->saverWindow(inside)->winId())));
  windows_->destroyWindow(inside);
}

// A window manager that keeps every program in a large window of its own announces it with
// __SWM_VROOT on a child of the root: drawing "on the root" means drawing in that one.
TEST_F(QtX11WindowTest, TheVirtualRootAWindowManagerAnnouncesStandsInForTheRoot) {
  const xcb_window_t vroot = client_->window(0, 0, harness::kScreenWidth, harness::kScreenHeight, 0x202020);
  const xcb_atom_t property = client_->atom("__SWM_VROOT");
  xcb_change_property(client_->connection(), XCB_PROP_MODE_REPLACE, vroot, property,
                      XCB_ATOM_WINDOW, 32, 1, &vroot);
  client_->sync();
  EXPECT_EQ(windows_->rootWindow(), vroot);
  const WindowHandle child = windows_->createChildWindow(vroot, "on the virtual root", {});
  ASSERT_NE(child, 0u);
  EXPECT_TRUE(
      overrideRedirect(*client_, static_cast<xcb_window_t>(windows_->saverWindow(child)->winId())));
  windows_->destroyWindow(child);

  // One that names a window that is gone is no virtual root.
  const xcb_window_t gone = client_->window(0, 0, 10, 10, 0);
  client_->destroy(gone);
  xcb_change_property(client_->connection(), XCB_PROP_MODE_REPLACE, vroot, property,
                      XCB_ATOM_WINDOW, 32, 1, &gone);
  client_->sync();
  EXPECT_EQ(windows_->rootWindow(), client_->root());
  xcb_delete_property(client_->connection(), vroot, property);
  client_->sync();
  EXPECT_EQ(windows_->rootWindow(), client_->root());
}

// An id from the command line that names nothing a window can live in is refused with the
// reason, before the server could answer the attempt with an error.
TEST_F(QtX11WindowTest, SaysWhyAWindowCannotHoldAPreview) {
  xcb_connection_t* c = client_->connection();
  const xcb_window_t inputOnly = xcb_generate_id(c);
  xcb_create_window(c, 0, inputOnly, client_->root(), 0, 0, 50, 50, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  const xcb_pixmap_t pixmap = xcb_generate_id(c);
  xcb_create_pixmap(c, 24, pixmap, client_->root(), 16, 16);
  client_->sync();
  const xcb_window_t usable = client_->window(0, 0, 40, 30, 0x123456);
  struct Case {
    const char* what;
    WindowHandle window;
    std::string refusal;
  };
  const Case cases[] = {
      {"no such window", 0x1FFFFF0, "there is no such window"},
      {"beyond any resource id", 0x7FFFFFFF, "there is no such window"},
      {"a pixmap", pixmap, "there is no such window"},
      {"an input-only window", inputOnly,
       "it is an input-only window, which cannot hold anything drawn"},
      {"one of ours", popup_, "it is one of this program's own windows"},
      {"a window of another program", usable, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(windows_->childWindowRefusal(k.window), k.refusal);
    if (!k.refusal.empty()) {
      EXPECT_EQ(windows_->createChildWindow(k.window, "refused", {}), 0u);
    }
  }
  xcb_free_pixmap(c, pixmap);
  client_->destroy(inputOnly);
}

// A server that shares no memory with its clients, as one on another machine: the window
// lends none, and the device's frames reach the screen through Qt all the same.
class QtX11WindowWithoutSharedMemoryTest : public QtX11WindowTest {
 protected:
  void SetUp() override {
    if (!e2e::serverWithoutSharedMemory()) GTEST_SKIP() << "runs on a server started without MIT-SHM";
    QtX11WindowTest::SetUp();
  }
};

TEST_F(QtX11WindowWithoutSharedMemoryTest, FramesStillReachTheScreenThroughQt) {
  Lending window(*windows_->presenter(popup_));
  gfx::Direct3D direct3d({gfx::softwareAdapter("s", {1024, 768, 60, gfx::Format::X8R8G8B8}, 1)});
  gfx::PresentParameters params;
  params.backBufferFormat = gfx::Format::X8R8G8B8;
  params.flags = gfx::kPresentFlagLockableBackBuffer;
  std::shared_ptr<gfx::Device> device;
  ASSERT_EQ(direct3d.createDevice(0, gfx::DeviceType::Hal, &window, gfx::kCreateSoftwareVertexProcessing, params,
                                  &device),
            gfx::kOk);
  EXPECT_FALSE(window.lent) << "memory lent by a server that cannot share any";
  std::shared_ptr<gfx::Surface> back;
  ASSERT_EQ(device->getBackBuffer(0, &back), gfx::kOk);
  for (std::uint32_t k = 5; k <= 6; ++k) {
    gfx::LockedRect locked;
    ASSERT_EQ(back->lockRect(&locked), gfx::kOk);
    e2e::paintFrame(locked.bits, locked.pitch, kPopupArea.width, kPopupArea.height, k);
    back->unlockRect();
    ASSERT_EQ(device->present(), gfx::kOk);
    EXPECT_TRUE(screenShows(k)) << k;
  }
  EXPECT_TRUE(seenBecomes(true));
}

}  // namespace
}  // namespace marivelle::platform
