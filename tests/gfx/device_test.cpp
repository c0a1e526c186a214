// The device's surfaces, whole-surface copies, scene brackets, presentation, and its loss
// and reset.

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/gfx/device_fixture.h"

namespace marivelle::gfx {
namespace {

using testing::DeviceFixture;

// Gives each pixel a value that tells its place: x in the red byte, y in the green, a fixed blue
// and an opaque top byte, so (7, 5) is 0xFF07055A. The tests below write such values or clear
// colours into surfaces, move them by copyRects or present, and read them back by a lock or from
// the memory window, so a shifted row or a lost write is visible. Others take the device through
// loss and reset, where testCooperativeLevel tells which state it is in and the window's counters
// tell what reached it. Each test gets a new 64 x 48 window and device from the fixture.
std::uint32_t pattern(int x, int y) { return 0xFF000000u | (std::uint32_t(x) << 16) | (std::uint32_t(y) << 8) | 0x5A; }

// Steps by the reported pitch and writes four bytes a pixel, so the surface must have a 32-bit
// format and must not be locked already. A failed ASSERT here leaves only this helper, not the
// calling test.
void fillPattern(Surface& surface) {
  LockedRect locked;
  ASSERT_EQ(surface.lockRect(&locked), kOk);
  const SurfaceDesc desc = surface.getDesc();
  for (int y = 0; y < desc.height; ++y)
    for (int x = 0; x < desc.width; ++x) {
      const std::uint32_t word = pattern(x, y);
      std::memcpy(locked.bits + y * locked.pitch + 4 * x, &word, 4);
    }
  ASSERT_EQ(surface.unlockRect(), kOk);
}

TEST_F(DeviceFixture, BackBufferTakesTheClientSize) {
  const SurfaceDesc desc = backBufferDesc();
  EXPECT_EQ(desc.format, Format::X8R8G8B8);
  // The fixture sets no back buffer size, so the device has taken 64 x 48 from the window.
  EXPECT_EQ(desc.width, 64);
  EXPECT_EQ(desc.height, 48);
  EXPECT_EQ(device->getDeviceCaps().adapterOrdinal, 0);
  EXPECT_EQ(device->getBehaviourFlags(), kCreateSoftwareVertexProcessing | kCreateMultithreaded);
}

TEST_F(DeviceFixture, ImageSurfaceRowsLieAtTheReportedPitch) {
  // At 16, 64 and 1920 a row is already a multiple of 64 bytes, so the pitch must still go beyond
  // it: width 16 takes 64 bytes and needs at least 128. Width 13 takes 52 and may use 64.
  for (int width : {1, 13, 16, 64, 1920}) {
    std::shared_ptr<Surface> s;
    ASSERT_EQ(device->createImageSurface(width, 3, Format::X8R8G8B8, &s), kOk);
    LockedRect locked;
    ASSERT_EQ(s->lockRect(&locked), kOk);
    EXPECT_GT(locked.pitch, width * 4) << "a pitch of exactly width x 4 would hide pitch faults";
    EXPECT_EQ(locked.pitch % 64, 0);
    // With the pitch also a multiple of 64, each row starts on a 64-byte boundary, not just the
    // first.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(locked.bits) % 64, 0u);
    ASSERT_EQ(s->unlockRect(), kOk);
  }

  // Rows written at the pitch come out of the window as the same pixels.
  std::shared_ptr<Surface> image;
  ASSERT_EQ(device->createImageSurface(64, 48, Format::X8R8G8B8, &image), kOk);
  fillPattern(*image);
  std::shared_ptr<Surface> target;
  ASSERT_EQ(device->getRenderTarget(&target), kOk);
  ASSERT_EQ(device->copyRects(image.get(), target.get()), kOk);
  target.reset();
  ASSERT_EQ(device->present(), kOk);
  // The four corners and one inner pixel. A copy that took the wrong pitch would drift further
  // with each row and show at the bottom corners.
  for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 47}, {63, 47}, {17, 29}})
    EXPECT_EQ(window.pixel(x, y), pattern(x, y)) << x << "," << y;
}

TEST_F(DeviceFixture, SurfaceLockingPairsUp) {
  std::shared_ptr<Surface> s;
  ASSERT_EQ(device->createImageSurface(8, 8, Format::X8R8G8B8, &s), kOk);
  LockedRect locked;
  EXPECT_EQ(s->unlockRect(), kInvalidCall);
  EXPECT_EQ(s->lockRect(&locked), kOk);
  // Locks do not nest: the second is refused, and the single unlock that follows still ends the
  // first.
  EXPECT_EQ(s->lockRect(&locked), kInvalidCall);
  EXPECT_EQ(s->unlockRect(), kOk);
  // The surface is unlocked by now, so the refusal is owed to the null pointer alone.
  EXPECT_EQ(s->lockRect(nullptr), kInvalidCall);
}

TEST_F(DeviceFixture, ImageSurfaceSizesAndFormatsAreChecked) {
  std::shared_ptr<Surface> s;
  EXPECT_EQ(device->createImageSurface(0, 8, Format::X8R8G8B8, &s), kInvalidCall);
  EXPECT_EQ(device->createImageSurface(8, -1, Format::X8R8G8B8, &s), kInvalidCall);
  // One past the limit is an invalid request. The limit itself passes this check, which is why the
  // square of that side further down fails for memory instead.
  EXPECT_EQ(device->createImageSurface(kMaxSurfaceSide + 1, 8, Format::X8R8G8B8, &s), kInvalidCall);
  EXPECT_EQ(device->createImageSurface(8, 8, Format::D16, &s), kInvalidCall);
  EXPECT_EQ(device->createImageSurface(kMaxSurfaceSide, kMaxSurfaceSide, Format::X8R8G8B8, &s), kOutOfMemory)
      << "beyond the memory bound";
  // None of the refused calls has put anything in the out pointer.
  EXPECT_EQ(s, nullptr);
  // The format check is not about 32 bits: this 16-bit colour format is taken, while the 16-bit
  // depth format was refused.
  EXPECT_EQ(device->createImageSurface(8, 8, Format::R5G6B5, &s), kOk);
}

// The size and format are the source's; the destination is fixed at 16 x 16 in X8R8G8B8. Each case
// departs from a permitted copy in one respect, so a refusal points to a single rule.
struct CopyCase {
  std::string name;
  int width, height;
  Format format;
  bool sameSurface, lockSource, lockDestination;
  friend void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }
};

class CopyRefusal : public DeviceFixture, public ::testing::WithParamInterface<CopyCase> {};

// Sets up one faulty copy, expects kInvalidCall, and then looks in the destination for the pattern
// written beforehand.
TEST_P(CopyRefusal, LeavesTheDestinationAlone) {
  const CopyCase& c = GetParam();
  std::shared_ptr<Surface> source, destination;
  ASSERT_EQ(device->createImageSurface(c.width, c.height, c.format, &source), kOk);
  ASSERT_EQ(device->createImageSurface(16, 16, Format::X8R8G8B8, &destination), kOk);
  fillPattern(*destination);
  // For a copy onto itself the source takes both places, and the separate destination is left out
  // of the call.
  Surface* to = c.sameSurface ? source.get() : destination.get();
  LockedRect locked;
  if (c.lockSource) {
    ASSERT_EQ(source->lockRect(&locked), kOk);
  }
  if (c.lockDestination) {
    ASSERT_EQ(destination->lockRect(&locked), kOk);
  }
  EXPECT_EQ(device->copyRects(source.get(), to), kInvalidCall);
  // The locks are released before the check, since a surface that is still locked would refuse the
  // lock that reads it.
  if (c.lockSource) source->unlockRect();
  if (c.lockDestination) destination->unlockRect();

  ASSERT_EQ(destination->lockRect(&locked), kOk);
  std::uint32_t word;
  // Pixel (7, 5) lies 5 rows down and 28 bytes in, and must still be 0xFF07055A.
  std::memcpy(&word, locked.bits + 5 * locked.pitch + 4 * 7, 4);
  EXPECT_EQ(word, pattern(7, 5));
  destination->unlockRect();
}

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyRefusal,
    ::testing::Values(CopyCase{"NarrowerSource", 15, 16, Format::X8R8G8B8, false, false, false},
                      CopyCase{"TallerSource", 16, 17, Format::X8R8G8B8, false, false, false},
                      CopyCase{"OtherFormat", 16, 16, Format::A8R8G8B8, false, false, false},
                      CopyCase{"OntoItself", 16, 16, Format::X8R8G8B8, true, false, false},
                      CopyCase{"LockedSource", 16, 16, Format::X8R8G8B8, false, true, false},
                      CopyCase{"LockedDestination", 16, 16, Format::X8R8G8B8, false, false, true}),
    [](const auto& info) { return info.param.name; });

TEST_F(DeviceFixture, CopyRectsNeedsTwoSurfaces) {
  std::shared_ptr<Surface> s;
  ASSERT_EQ(device->createImageSurface(4, 4, Format::X8R8G8B8, &s), kOk);
  EXPECT_EQ(device->copyRects(nullptr, s.get()), kInvalidCall);
  EXPECT_EQ(device->copyRects(s.get(), nullptr), kInvalidCall);
}

TEST_F(DeviceFixture, ClearFillsTheTargetAndChecksTheBuffers) {
  // The fixture asks for a D16 depth buffer, so colour and depth may be cleared together here.
  ASSERT_EQ(device->clear(kClearTarget | kClearZBuffer, 0x000000FF, 1.0f, 0), kOk);
  ASSERT_EQ(device->present(), kOk);
  EXPECT_EQ(window.pixel(0, 0), 0xFF0000FFu) << "blue, with the X byte opaque";
  EXPECT_EQ(window.pixel(63, 47), 0xFF0000FFu);
  EXPECT_EQ(device->clear(kClearStencil, 0, 1.0f, 0), kInvalidCall) << "D16 has no stencil";

  std::shared_ptr<Device> noDepth;
  PresentParameters p = params;
  p.enableAutoDepthStencil = false;
  device.reset();
  ASSERT_EQ(create(p, &noDepth), kOk);
  // One missing buffer refuses the whole call, though the colour target it also names exists.
  EXPECT_EQ(noDepth->clear(kClearTarget | kClearZBuffer, 0, 1.0f, 0), kInvalidCall);
}

// A clear reaches the pixels however they are next used, and a whole-image copy after it
// leaves nothing of it (the clear is only written when something looks).
TEST_F(DeviceFixture, AClearShowsWhereverThePixelsAreNextUsed) {
  std::shared_ptr<Surface> image;
  ASSERT_EQ(device->createImageSurface(64, 48, Format::X8R8G8B8, &image), kOk);
  LockedRect locked;
  ASSERT_EQ(image->lockRect(&locked), kOk);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      // x reaches 63, so 4x is at most 252 and stays in the blue byte, with y in the green. Pixel
      // (5, 7) is 20 + 1792 = 1812, or 0xFF000714.
      const std::uint32_t pixel = 0xFF000000u | static_cast<std::uint32_t>(x * 4 + y * 256);
      std::memcpy(locked.bits + y * locked.pitch + 4 * x, &pixel, 4);
    }
  ASSERT_EQ(image->unlockRect(), kOk);
  std::shared_ptr<Surface> back;
  ASSERT_EQ(device->getBackBuffer(0, &back), kOk);

  ASSERT_EQ(device->clear(kClearTarget, 0x00112233, 1.0f, 0), kOk);
  ASSERT_EQ(device->copyRects(image.get(), back.get()), kOk);
  ASSERT_EQ(device->present(), kOk);
  EXPECT_EQ(window.pixel(5, 7), 0xFF000000u | (5 * 4 + 7 * 256)) << "the copy wins";

  ASSERT_EQ(device->clear(kClearTarget, 0x00445566, 1.0f, 0), kOk);
  // Works because the fixture asks for a lockable back buffer.
  ASSERT_EQ(back->lockRect(&locked), kOk);
  std::uint32_t seen = 0;
  std::memcpy(&seen, locked.bits + 3 * locked.pitch + 4 * 9, 4);
  ASSERT_EQ(back->unlockRect(), kOk);
  EXPECT_EQ(seen, 0xFF445566u) << "a lock sees the clear";

  ASSERT_EQ(device->clear(kClearTarget, 0x00778899, 1.0f, 0), kOk);
  // The image now serves as destination, so its earlier pixels must all give way to the clear
  // colour.
  ASSERT_EQ(device->copyRects(back.get(), image.get()), kOk);
  ASSERT_EQ(image->lockRect(&locked), kOk);
  std::memcpy(&seen, locked.bits + 40 * locked.pitch + 4 * 60, 4);
  ASSERT_EQ(image->unlockRect(), kOk);
  EXPECT_EQ(seen, 0xFF778899u) << "a copy out of the target sees the clear";
}

TEST_F(DeviceFixture, BackBufferLocksOnlyWhenAskedToBeLockable) {
  std::shared_ptr<Surface> back;
  ASSERT_EQ(device->getBackBuffer(0, &back), kOk);
  LockedRect locked;
  EXPECT_EQ(back->lockRect(&locked), kOk);
  EXPECT_EQ(device->present(), kInvalidCall) << "not while locked";
  EXPECT_EQ(back->unlockRect(), kOk);
  // There is one back buffer, so 0 is the only valid index.
  EXPECT_EQ(device->getBackBuffer(1, &back), kInvalidCall);

  PresentParameters p = params;
  p.flags = 0;
  std::shared_ptr<Device> other;
  ASSERT_EQ(create(p, &other), kOk);
  ASSERT_EQ(other->getBackBuffer(0, &back), kOk);
  // The same call that succeeded above now fails, with the flag as the only difference in the
  // parameters.
  EXPECT_EQ(back->lockRect(&locked), kInvalidCall);
}

// A scene is either open or not: a second begin does not nest, so one end closes it and the next
// end is refused.
TEST_F(DeviceFixture, ScenesAreBracketedOnce) {
  EXPECT_EQ(device->endScene(), kInvalidCall);
  EXPECT_EQ(device->beginScene(), kOk);
  EXPECT_EQ(device->beginScene(), kInvalidCall);
  EXPECT_EQ(device->endScene(), kOk);
  EXPECT_EQ(device->endScene(), kInvalidCall);
}

// Walks through the states in order. While the window is away the device reports kDeviceLost; once
// the window is back it reports kDeviceNotReset but still refuses work with kDeviceLost; only a
// successful reset makes it usable again.
TEST_F(DeviceFixture, LostDeviceRefusesDrawingAndPresentingUntilReset) {
  ASSERT_EQ(clearAndPresent(0xFF112233), kOk);
  std::shared_ptr<Surface> image;
  ASSERT_EQ(device->createImageSurface(64, 48, Format::X8R8G8B8, &image), kOk);
  window.loseDevice();

  EXPECT_EQ(device->testCooperativeLevel(), kDeviceLost);
  EXPECT_EQ(device->clear(kClearTarget, 0xFFFFFFFF, 1.0f, 0), kDeviceLost);
  EXPECT_EQ(device->beginScene(), kDeviceLost);
  EXPECT_EQ(device->drawPrimitive(PrimitiveType::TriangleList, 0, 1), kDeviceLost);
  std::shared_ptr<Surface> target;
  // The target can still be fetched from a lost device. The image matches it in size and format,
  // so the copy below is refused for the loss alone.
  ASSERT_EQ(device->getRenderTarget(&target), kOk);
  EXPECT_EQ(device->copyRects(image.get(), target.get()), kDeviceLost);
  // Released before the resets, because a held reference to the back buffer makes reset answer
  // kInvalidCall.
  target.reset();
  EXPECT_EQ(device->present(), kDeviceLost);
  EXPECT_EQ(device->reset(params), kDeviceLost) << "no reset while the window is away";
  // Still the one frame shown before the loss: the refused present was not counted by the window.
  EXPECT_EQ(window.presentCount(), 1);

  window.restoreDevice();
  EXPECT_EQ(device->testCooperativeLevel(), kDeviceNotReset);
  EXPECT_EQ(device->present(), kDeviceLost) << "still refused until the reset";
  EXPECT_EQ(device->beginScene(), kDeviceLost);
  EXPECT_EQ(window.presentCount(), 1);

  ASSERT_EQ(device->reset(params), kOk);
  EXPECT_EQ(device->testCooperativeLevel(), kOk);
  ASSERT_EQ(clearAndPresent(0xFF445566), kOk);
  EXPECT_EQ(window.presentCount(), 2);
  EXPECT_EQ(window.pixel(5, 5), 0xFF445566u);
  // Only the successful reset is counted; the one tried during the loss is not.
  EXPECT_EQ(window.resetCount(), 1);
}

TEST_F(DeviceFixture, AWindowThatRefusesAFrameLosesTheDevice) {
  // Loss that happens between the device's look at the window and the frame itself.
  struct RefusingWindow : platform::MemoryPresenter {
    using platform::MemoryPresenter::MemoryPresenter;
    bool present(const std::uint8_t*, int, int, int) override { return false; }
  } refusing{64, 48};
  PresentParameters p = params;
  // Takes the place of the window that create() passes, so this device presents to the refusing
  // one.
  p.deviceWindow = &refusing;
  std::shared_ptr<Device> other;
  ASSERT_EQ(create(p, &other), kOk);
  EXPECT_EQ(other->present(), kDeviceLost);
  // The window itself is not lost, so the device asks for a reset at once instead of reporting
  // kDeviceLost.
  EXPECT_EQ(other->testCooperativeLevel(), kDeviceNotReset);
}

TEST_F(DeviceFixture, ASizeChangeNeedsAResetThatResizesTheBackBuffer) {
  window.setClientSize(80, 50);
  EXPECT_EQ(device->testCooperativeLevel(), kDeviceNotReset);
  // A changed client size stops presentation just as a loss does, though the window never went
  // away.
  EXPECT_EQ(device->present(), kDeviceLost);
  // The same parameters serve again: they name no size, so the reset reads the new one from the
  // window.
  ASSERT_EQ(device->reset(params), kOk);
  const SurfaceDesc desc = backBufferDesc();
  EXPECT_EQ(desc.width, 80);
  EXPECT_EQ(desc.height, 50);
  ASSERT_EQ(clearAndPresent(0xFF010203), kOk);
  const platform::PresentedFrame frame = window.lastFrame();
  EXPECT_EQ(frame.width, 80);
  EXPECT_EQ(frame.height, 50);
  // The last pixel of the 80 x 50 frame, outside the old 64 x 48, so a back buffer of the old size
  // could not supply it.
  EXPECT_EQ(window.pixel(79, 49), 0xFF010203u);
}

TEST_F(DeviceFixture, AFixedSizeBackBufferIgnoresTheClientSize) {
  PresentParameters p = params;
  p.backBufferWidth = 32;
  p.backBufferHeight = 24;
  std::shared_ptr<Device> fixed;
  ASSERT_EQ(create(p, &fixed), kOk);
  window.setClientSize(100, 100);
  // With a size given in the parameters, a client area of another size does not call for a reset.
  EXPECT_EQ(fixed->testCooperativeLevel(), kOk);
  EXPECT_EQ(fixed->present(), kOk);
  // The window receives the frame at its own 32 pixels of width, not stretched to the client's
  // 100.
  EXPECT_EQ(window.lastFrame().width, 32);
}

TEST_F(DeviceFixture, ARefusedResetKeepsTheDeviceWaiting) {
  window.requireReset();
  window.setResetResult(kOutOfVideoMemory);
  EXPECT_EQ(device->testCooperativeLevel(), kDeviceNotReset);
  // The window's own status comes back from reset unchanged, and the device stays in the state it
  // was in, so the caller can try again.
  EXPECT_EQ(device->reset(params), kOutOfVideoMemory);
  EXPECT_EQ(device->testCooperativeLevel(), kDeviceNotReset);
  EXPECT_EQ(device->present(), kDeviceLost);
  window.setResetResult(kOk);
  EXPECT_EQ(device->reset(params), kOk);
  EXPECT_EQ(device->testCooperativeLevel(), kOk);
}

TEST_F(DeviceFixture, ResetWaitsUntilTheBackBufferIsReleased) {
  window.requireReset();
  std::shared_ptr<Surface> held;
  ASSERT_EQ(device->getBackBuffer(0, &held), kOk);
  // The refusal does no lasting harm: once the outside reference is dropped, the same call
  // succeeds.
  EXPECT_EQ(device->reset(params), kInvalidCall);
  held.reset();
  EXPECT_EQ(device->reset(params), kOk);
}

// The device was working before this call. A reset refused for its parameters still leaves it
// unusable until a good one follows.
TEST_F(DeviceFixture, ABadResetLeavesTheDeviceNeedingAnother) {
  PresentParameters fullScreen = params;
  fullScreen.windowed = false;
  EXPECT_EQ(device->reset(fullScreen), kNotAvailable);
  EXPECT_EQ(device->testCooperativeLevel(), kDeviceNotReset);
  EXPECT_EQ(window.resetCount(), 0) << "the window was not asked";
  EXPECT_EQ(device->reset(params), kOk);
}

// Separates what a reset keeps from what it discards: images, textures, buffers and recorded state
// blocks stay, while the current render states go back to their defaults.
TEST_F(DeviceFixture, ResourcesSurviveAReset) {
  std::shared_ptr<Surface> image;
  ASSERT_EQ(device->createImageSurface(64, 48, Format::X8R8G8B8, &image), kOk);
  fillPattern(*image);
  std::shared_ptr<Texture> texture;
  ASSERT_EQ(device->createTexture(8, 8, 1, 0, Format::A4R4G4B4, Pool::Managed, &texture), kOk);
  std::shared_ptr<VertexBuffer> buffer;
  ASSERT_EQ(device->createVertexBuffer(600, kUsageWriteOnly, 0, Pool::Managed, &buffer), kOk);
  ASSERT_EQ(device->setRenderState(RenderState::CullMode, Cull::None), kOk);
  std::uint32_t block = 0;
  ASSERT_EQ(device->beginStateBlock(), kOk);
  // Set between begin and end, so it is recorded in the block; CullMode was set outside and is not
  // part of it.
  ASSERT_EQ(device->setRenderState(RenderState::Lighting, false), kOk);
  ASSERT_EQ(device->endStateBlock(&block), kOk);

  window.requireReset();
  ASSERT_EQ(device->reset(params), kOk);

  EXPECT_EQ(device->getRenderState(RenderState::CullMode), static_cast<std::uint32_t>(Cull::Ccw))
      << "states start from their defaults";
  EXPECT_EQ(device->applyStateBlock(block), kOk) << "state blocks are kept";
  EXPECT_EQ(device->getRenderState(RenderState::Lighting), 0u);
  LockedRect locked;
  // Shows only that the texture, and the buffer after it, can still be locked. That contents
  // survive is checked on the image, through pixel (9, 8) of the presented frame.
  EXPECT_EQ(texture->lockRect(0, &locked), kOk);
  EXPECT_EQ(texture->unlockRect(0), kOk);
  std::uint8_t* data = nullptr;
  EXPECT_EQ(buffer->lock(0, 0, &data, 0), kOk);
  EXPECT_EQ(buffer->unlock(), kOk);
  std::shared_ptr<Surface> target;
  ASSERT_EQ(device->getRenderTarget(&target), kOk);
  ASSERT_EQ(device->copyRects(image.get(), target.get()), kOk);
  target.reset();
  ASSERT_EQ(device->present(), kOk);
  EXPECT_EQ(window.pixel(9, 8), pattern(9, 8));
}

TEST_F(DeviceFixture, AnAlphaBackBufferKeepsItsClearColour) {
  PresentParameters p = params;
  p.backBufferFormat = Format::A8R8G8B8;
  std::shared_ptr<Device> alpha;
  ASSERT_EQ(create(p, &alpha), kOk);
  ASSERT_EQ(alpha->clear(kClearTarget, 0x40102030, 1.0f, 0), kOk);
  ASSERT_EQ(alpha->present(), kOk);
  // The top byte 0x40 is kept here, where an X8R8G8B8 back buffer shows it as 0xFF.
  EXPECT_EQ(window.pixel(1, 1), 0x40102030u);
}

TEST_F(DeviceFixture, ImagesCanBeMadeOnAnotherThreadWhileTheFrameDraws) {
  // The picture loader creates and fills image surfaces while the frame thread clears,
  // copies and presents on the same device.
  constexpr int kRounds = 200;
  // Sized before the thread starts, so the loader only fills existing elements and the vector
  // never moves under it.
  std::vector<std::shared_ptr<Surface>> made(kRounds);
  std::thread loader([&] {
    for (int i = 0; i < kRounds; ++i) {
      // A failed creation leaves its element null, and the check after the join reports it.
      if (device->createImageSurface(64, 48, Format::X8R8G8B8, &made[i]) == kOk) fillPattern(*made[i]);
    }
  });
  std::shared_ptr<Surface> image;
  ASSERT_EQ(device->createImageSurface(64, 48, Format::X8R8G8B8, &image), kOk);
  for (int i = 0; i < kRounds; ++i) {
    ASSERT_EQ(device->clear(kClearTarget, 0xFF000000u | i, 1.0f, 0), kOk);
    std::shared_ptr<Surface> target;
    ASSERT_EQ(device->getRenderTarget(&target), kOk);
    ASSERT_EQ(device->copyRects(image.get(), target.get()), kOk);
    target.reset();
    ASSERT_EQ(device->present(), kOk);
  }
  // Must come before the vector is read, as the loader may still be writing to it until then.
  loader.join();
  for (const auto& s : made) ASSERT_NE(s, nullptr);
  EXPECT_EQ(window.presentCount(), kRounds);
}

}  // namespace
}  // namespace marivelle::gfx
