// Frames in memory the X server reads itself, on a connection and window of the test's own:
// what is put is what the screen shows, to the pixel, whatever the row padding, and parts
// put change those parts alone; once
// waitUntilRead() returns the memory may be written without the screen changing; the
// memory goes when its last holder lets go, and outlives the connection's owner.
#include "platform/x11/shm_frame.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/x11/display_link.h"
#include "platform/x11/frame_format.h"
#include "tests/e2e/backend/frame_pattern.h"
#include "tests/e2e/backend/x_application.h"
#include "tests/e2e/backend/x_client.h"

namespace marivelle::platform::x11 {

// Failure messages name the kind of memory a case runs on (kept to this file).
static void PrintTo(ShmFrame::Memory memory, std::ostream* os) {
  *os << (memory == ShmFrame::Memory::FromServer ? "memory from the server" : "System V memory");
}

}  // namespace marivelle::platform::x11

namespace marivelle::e2e {

using namespace harness;

namespace {

using platform::x11::DisplayLink;
using platform::x11::ShmFrame;

// An odd width, so the rows are padded.
constexpr Region kArea{70, 40, 333, 211};

// Whether any mapping of this process starts at `address`.
bool mapped(const void* address) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  const auto wanted = reinterpret_cast<std::uintptr_t>(address);
  while (std::getline(maps, line))
    if (std::strtoull(line.c_str(), nullptr, 16) == wanted) return true;
  return false;
}

// System V segments this process made that still exist.
int ownSystemVSegments() {
  std::ifstream shm("/proc/sysvipc/shm");
  std::string line;
  std::getline(shm, line);  // the column names
  int n = 0;
  while (std::getline(shm, line)) {
    std::istringstream fields(line);
    long key, id, perms, size, cpid;
    if (fields >> key >> id >> perms >> size >> cpid && cpid == ::getpid()) ++n;
  }
  return n;
}

class ShmFrameTest : public ::testing::TestWithParam<ShmFrame::Memory> {
 protected:
  void SetUp() override {
    MARIVELLE_SKIP_WITHOUT_X();
    client_ = std::make_unique<XClient>(testDisplay()->name());
    ASSERT_TRUE(client_->ok());
    window_ = client_->window(kArea.x, kArea.y, kArea.width, kArea.height, 0xFFFFFF);
    link_ = std::make_shared<DisplayLink>(client_->connection());
  }
  void TearDown() override {
    if (link_) link_->cut();
  }

  std::shared_ptr<ShmFrame> frame(int width = kArea.width, int height = kArea.height) {
    // Padded rows, as the drawing layer asks for them.
    return ShmFrame::create(link_, window_, 24, width, height, width * 4 + 64, GetParam());
  }
  ScreenImage screen() const {
    std::optional<ScreenImage> shot = testDisplay()->screenshot();
    EXPECT_TRUE(shot);
    return shot ? *shot : ScreenImage{};
  }

  std::unique_ptr<XClient> client_;
  xcb_window_t window_ = XCB_NONE;
  std::shared_ptr<DisplayLink> link_;
};

TEST_P(ShmFrameTest, ShowsWhatWasPutToThePixelReadingRowsByThePitch) {
  const std::shared_ptr<ShmFrame> f = frame();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->memory(), GetParam());
  ASSERT_GT(f->pitch(), 4 * kArea.width) << "the rows of this test must be padded";
  paintFrame(f->bits(), f->pitch(), kArea.width, kArea.height, 1);
  ASSERT_TRUE(f->put(window_, kArea.width, kArea.height));
  f->waitUntilRead();
  EXPECT_TRUE(showsFrame(screen(), kArea, 1));
  EXPECT_TRUE(junkUntouched(f->bits(), f->pitch(), kArea.width, kArea.height))
      << "the unused byte or the padding was written";
}

TEST_P(ShmFrameTest, PartsPutChangeThosePartsAloneAndNothingPutChangesNothing) {
  const std::shared_ptr<ShmFrame> f = frame();
  ASSERT_TRUE(f);
  paintFrame(f->bits(), f->pitch(), kArea.width, kArea.height, 1);
  ASSERT_TRUE(f->put(window_, kArea.width, kArea.height));
  f->waitUntilRead();
  paintFrame(f->bits(), f->pitch(), kArea.width, kArea.height, 2);
  // One at the corner, one past the frame's edge (cut to it), one empty.
  const platform::Rect parts[] = {
      {0, 0, 64, 16}, {10, 30, 75, 90}, {300, 150, 400, 300}, {5, 5, 5, 9}};
  ASSERT_TRUE(f->putParts(window_, parts));
  f->waitUntilRead();
  const auto seedAt = [&](int x, int y) -> std::uint32_t {
    for (const platform::Rect& r : parts)
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return 2;
    return 1;
  };
  EXPECT_TRUE(showsFrames(screen(), kArea, seedAt));
  paintFrame(f->bits(), f->pitch(), kArea.width, kArea.height, 3);
  ASSERT_TRUE(f->putParts(window_, {}));
  client_->sync();
  EXPECT_TRUE(showsFrames(screen(), kArea, seedAt)) << "nothing put, nothing changed";
}

TEST_P(ShmFrameTest, OnceReadTheMemoryMayBeWrittenWithoutTheScreenChanging) {
  const std::shared_ptr<ShmFrame> f = frame();
  ASSERT_TRUE(f);
  paintFrame(f->bits(), f->pitch(), kArea.width, kArea.height, 0);
  for (std::uint32_t k = 0; k < 12; ++k) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(f->put(window_, kArea.width, kArea.height));
    f->waitUntilRead();
    // The next frame goes into the memory at once; a server still reading would show it,
    // or a mix of both.
    paintFrame(f->bits(), f->pitch(), kArea.width, kArea.height, k + 1);
    ASSERT_TRUE(showsFrame(screen(), kArea, k));
  }
}

TEST_P(ShmFrameTest, PutsAgainOnlyWhileNobodyHasBeenToldToWrite) {
  const std::shared_ptr<ShmFrame> f = frame();
  ASSERT_TRUE(f);
  EXPECT_FALSE(f->putAgainIfUnchanged(window_, kArea.width, kArea.height)) << "nothing was put yet";
  paintFrame(f->bits(), f->pitch(), kArea.width, kArea.height, 3);
  ASSERT_TRUE(f->put(window_, kArea.width, kArea.height));
  xcb_clear_area(client_->connection(), 0, window_, 0, 0, 0, 0);  // the window's white again
  client_->sync();
  ASSERT_TRUE(f->putAgainIfUnchanged(window_, kArea.width, kArea.height));
  f->waitUntilRead();
  EXPECT_TRUE(showsFrame(screen(), kArea, 3));
  EXPECT_FALSE(f->putAgainIfUnchanged(window_, kArea.width, kArea.height)) << "the memory may be half written";
}

TEST_P(ShmFrameTest, BlackensWhatOfTheWindowLiesBeyondTheFrame) {
  const std::shared_ptr<ShmFrame> f = frame(200, 150);
  ASSERT_TRUE(f);
  paintFrame(f->bits(), f->pitch(), 200, 150, 5);
  ASSERT_TRUE(f->put(window_, kArea.width, kArea.height));
  f->waitUntilRead();
  const ScreenImage shot = screen();
  EXPECT_TRUE(showsFrame(shot, {kArea.x, kArea.y, 200, 150}, 5));
  EXPECT_EQ(shareOfColour(shot, {kArea.x + 200, kArea.y, kArea.width - 200, kArea.height}, 0), 1.0);
  EXPECT_EQ(shareOfColour(shot, {kArea.x, kArea.y + 150, 200, kArea.height - 150}, 0), 1.0);
}

TEST_P(ShmFrameTest, IsGivenBackWhenItsLastHolderLetsGo) {
  const int segmentsBefore = ownSystemVSegments();
  std::shared_ptr<ShmFrame> f = frame();
  ASSERT_TRUE(f);
  std::shared_ptr<platform::SharedFrame> device = f;  // the device's back buffer holds it too
  std::uint8_t* bits = f->bits();
  ASSERT_TRUE(f->put(window_, kArea.width, kArea.height));
  f.reset();
  ASSERT_TRUE(mapped(bits)) << "let go while the device still holds it";
  paintFrame(bits, device->pitch(), kArea.width, kArea.height, 4);
  device.reset();
  client_->sync();  // the server has let go of its side too
  EXPECT_FALSE(mapped(bits));
  EXPECT_EQ(ownSystemVSegments(), segmentsBefore);
}

TEST_P(ShmFrameTest, OutlivesTheConnectionsOwner) {
  std::shared_ptr<ShmFrame> f = frame();
  ASSERT_TRUE(f);
  paintFrame(f->bits(), f->pitch(), kArea.width, kArea.height, 6);
  ASSERT_TRUE(f->put(window_, kArea.width, kArea.height));
  // The owner cuts the link and closes its connection with a put still unanswered.
  link_->cut();
  client_.reset();
  f->waitUntilRead();
  EXPECT_FALSE(f->put(window_, kArea.width, kArea.height));
  paintFrame(f->bits(), f->pitch(), kArea.width, kArea.height, 7);
  std::uint8_t* bits = f->bits();
  f.reset();
  EXPECT_FALSE(mapped(bits));
}

INSTANTIATE_TEST_SUITE_P(Memory, ShmFrameTest,
                         ::testing::Values(ShmFrame::Memory::FromServer, ShmFrame::Memory::SystemV),
                         [](const ::testing::TestParamInfo<ShmFrame::Memory>& info) {
                           return info.param == ShmFrame::Memory::FromServer ? "FromServer" : "SystemV";
                         });

TEST(FrameFormat, TakesOnlyWindowsOfTheFramesOwnLayout) {
  MARIVELLE_SKIP_WITHOUT_X();
  XClient client(testDisplay()->name());
  ASSERT_TRUE(client.ok());
  xcb_connection_t* c = client.connection();
  EXPECT_EQ(platform::x11::bgrxDepthOf(c, client.window(0, 0, 10, 10, 0, false)), std::optional<std::uint8_t>(24));
  EXPECT_EQ(platform::x11::bgrxDepthOf(c, 0x1FFFFFF), std::nullopt) << "no such window";

  // A window with an alpha channel would show the unused byte as its alpha.
  xcb_visualid_t argb = XCB_NONE;
  for (auto d = xcb_screen_allowed_depths_iterator(xcb_setup_roots_iterator(xcb_get_setup(c)).data); d.rem > 0;
       xcb_depth_next(&d))
    if (d.data->depth == 32 && d.data->visuals_len > 0) argb = xcb_depth_visuals(d.data)[0].visual_id;
  if (argb == XCB_NONE) return;
  const xcb_colormap_t colours = xcb_generate_id(c);
  xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colours, client.root(), argb);
  const xcb_window_t w = xcb_generate_id(c);
  const std::uint32_t values[] = {0, 0, colours};
  xcb_create_window(c, 32, w, client.root(), 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, argb,
                    XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_COLORMAP, values);
  client.sync();
  EXPECT_EQ(platform::x11::bgrxDepthOf(c, w), std::nullopt);
}

}  // namespace
}  // namespace marivelle::e2e
