// A view of the back buffer must be indistinguishable from an image surface of its own,
// while the frame it holds reaches the window without a copy, and nothing writes the
// window's memory before the window has read the frame it was given.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "tests/gfx/device_fixture.h"

namespace marivelle::gfx {
namespace {

// Checks the back buffer view from three sides. A twin run drives one device with a view and one
// with a separate image through the same random frames, and compares window and image contents. A
// second test follows a view through a reset, which turns it into an ordinary image. The last puts
// a window under the device that records each shared frame when it is presented and compares it
// again when the device waits for the read, so an early write shows up as a count.
struct PainterVertex {
  float x, y, z, rhw;
  std::uint32_t colour;
};
// Must describe PainterVertex exactly: four floats of transformed position, then the diffuse
// colour, 20 bytes in all, which is also the stride passed to setStreamSource.
constexpr std::uint32_t kPainterFvf = kFvfXyzRhw | kFvfDiffuse;

PresentParameters viewParameters() {
  PresentParameters p = testing::frameParameters();
  p.flags = 0;  // as the program creates it: the back buffer itself is not lockable
  return p;
}

// Reads through a copy into a probe image, so the surface itself need not be lockable. Rows are
// packed without their padding, which lets surfaces of different pitch be compared byte for byte.
// It counts four bytes a pixel, so it serves 32-bit formats only.
std::vector<std::uint8_t> contentOf(Device& device, Surface& surface) {
  const SurfaceDesc d = surface.getDesc();
  std::shared_ptr<Surface> probe;
  EXPECT_EQ(device.createImageSurface(d.width, d.height, d.format, &probe), kOk);
  EXPECT_EQ(device.copyRects(&surface, probe.get()), kOk);
  LockedRect locked;
  EXPECT_EQ(probe->lockRect(&locked), kOk);
  std::vector<std::uint8_t> bytes;
  for (int y = 0; y < d.height; ++y)
    bytes.insert(bytes.end(), locked.bits + y * locked.pitch, locked.bits + y * locked.pitch + 4 * d.width);
  probe->unlockRect();
  return bytes;
}

// One device drawing the frame the way the program does, with its output image either a
// view of the back buffer or an image of its own.
struct Side {
  // The order of the members matters: they are destroyed from the last to the first, so the output
  // and the device go before the window, which the device was given by plain pointer.
  platform::MemoryPresenter window{48, 32};
  Direct3D direct3d{{softwareAdapter("screen-0", {48, 32, 60, Format::X8R8G8B8}, 1)}};
  std::shared_ptr<Device> device;
  std::shared_ptr<Surface> output;

  explicit Side(bool view) {
    EXPECT_EQ(direct3d.createDevice(0, DeviceType::Hal, &window, kCreateSoftwareVertexProcessing, viewParameters(),
                                    &device),
              kOk);
    if (view) {
      EXPECT_EQ(device->createBackBufferView(&output), kOk);
    } else {
      // Same size and format as the back buffer, since copyRects refuses surfaces that differ in
      // either.
      EXPECT_EQ(device->createImageSurface(48, 32, Format::X8R8G8B8, &output), kOk);
    }
    using R = RenderState;
    device->setRenderState(R::Lighting, false);
    // The tests clear only the colour target, never the depth buffer that the parameters ask for,
    // so depth testing has to stay out of the result.
    device->setRenderState(R::ZEnable, false);
    device->setRenderState(R::CullMode, Cull::None);
    // A blended quad takes in the pixels under it, so a wrong pixel beneath a widget still shows
    // in the compared frame.
    device->setRenderState(R::AlphaBlendEnable, true);
    device->setRenderState(R::SrcBlend, Blend::SrcAlpha);
    device->setRenderState(R::DestBlend, Blend::InvSrcAlpha);
    device->setVertexShader(kPainterFvf);
  }

  // The same seed gives the same bytes on both sides. Only the 48 x 4 bytes of each row are
  // written, the unused X byte included; the padding up to the pitch is left alone.
  void write(std::uint32_t seed) {
    LockedRect locked;
    ASSERT_EQ(output->lockRect(&locked), kOk);
    std::minstd_rand r(seed);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 48 * 4; ++x) locked.bits[y * locked.pitch + x] = static_cast<std::uint8_t>(r());
    output->unlockRect();
  }

  // Two triangles over the rectangle, in window pixels. A fresh buffer is made for each call: 6
  // vertices of 20 bytes, 120 in all.
  void draw(float x, float y, float w, float h, std::uint32_t colour) {
    const std::vector<PainterVertex> quad = {{x, y, 0, 1, colour},     {x + w, y, 0, 1, colour},
                                             {x, y + h, 0, 1, colour}, {x, y + h, 0, 1, colour},
                                             {x + w, y, 0, 1, colour}, {x + w, y + h, 0, 1, colour}};
    std::shared_ptr<VertexBuffer> buffer;
    ASSERT_EQ(device->createVertexBuffer(sizeof(PainterVertex) * 6, kUsageWriteOnly, 0, Pool::Managed, &buffer), kOk);
    std::uint8_t* data = nullptr;
    ASSERT_EQ(buffer->lock(0, 0, &data, kLockDiscard), kOk);
    std::memcpy(data, quad.data(), sizeof(PainterVertex) * 6);
    buffer->unlock();
    device->setStreamSource(0, buffer, sizeof(PainterVertex));
    ASSERT_EQ(device->drawPrimitive(PrimitiveType::TriangleList, 0, 2), kOk);
  }
};

TEST(BackBufferView, ReadsAndPresentsLikeAnImageOfItsOwnThroughAnyRunOfFrames) {
  // Frames as the program draws them: sometimes a new image (not while paused), a clear,
  // usually the copy of the image, some translucent widgets, the present; sometimes the
  // image is read (as the desktop overlay reads it).
  Side view(true), own(false);
  // Each random choice is drawn once and applied to both sides. The fixed seed makes the run
  // repeatable, so the frame number in a failure's trace leads back to the same frame.
  std::mt19937 random(2024);
  auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
  for (int frame = 0; frame < 300; ++frame) {
    SCOPED_TRACE(frame);
    // In about 40 frames of 100 no image is written, so the view must still hold the one from an
    // earlier frame after clears, widgets and presents have passed over the target.
    if (chance(60)) {
      const std::uint32_t seed = random();
      view.write(seed);
      own.write(seed);
    }
    const std::uint32_t colour = random() | 0xFF000000u;
    ASSERT_EQ(view.device->clear(kClearTarget, colour, 1, 0), kOk);
    ASSERT_EQ(own.device->clear(kClearTarget, colour, 1, 0), kOk);
    // Without the copy the window shows the clear and the widgets, while the output image must
    // stay as it was.
    if (chance(85)) {
      ASSERT_EQ(view.device->copyRects(view.output.get(), [&] {
        std::shared_ptr<Surface> t;
        view.device->getRenderTarget(&t);
        return t.get();
      }()), kOk);
      std::shared_ptr<Surface> target;
      own.device->getRenderTarget(&target);
      ASSERT_EQ(own.device->copyRects(own.output.get(), target.get()), kOk);
    }
    ASSERT_EQ(view.device->beginScene(), kOk);
    ASSERT_EQ(own.device->beginScene(), kOk);
    // Zero to three quads. x runs from -8 to 51 and y from -6 to 33 on a 48 x 32 window, so some
    // are cut at an edge and some miss the window altogether.
    for (int n = static_cast<int>(random() % 4); n > 0; --n) {
      const float x = static_cast<float>(random() % 60) - 8, y = static_cast<float>(random() % 40) - 6;
      const float w = static_cast<float>(1 + random() % 30), h = static_cast<float>(1 + random() % 20);
      const std::uint32_t c = random();
      view.draw(x, y, w, h, c);
      own.draw(x, y, w, h, c);
    }
    view.device->endScene();
    own.device->endScene();
    ASSERT_EQ(view.device->present(), kOk);
    ASSERT_EQ(own.device->present(), kOk);
    ASSERT_EQ(view.window.lastFrame().bgrx, own.window.lastFrame().bgrx);
    if (chance(20)) {
      ASSERT_EQ(contentOf(*view.device, *view.output), contentOf(*own.device, *own.output));
    }
  }
  // Equal pixels alone would also pass if the frames were copied to the window; this count is what
  // rules that out.
  EXPECT_EQ(view.window.sharedPresentCount(), 300) << "every frame shown from the window's own memory";
}

TEST(BackBufferView, IsOnePerBackBufferAndAfterAResetAnImageOfItsOwn) {
  Side side(true);
  std::shared_ptr<Surface> second;
  // Refused because the first view is still held.
  EXPECT_EQ(side.device->createBackBufferView(&second), kInvalidCall);
  ASSERT_TRUE(side.device->isBackBufferView(*side.output));
  side.write(7);
  const std::vector<std::uint8_t> before = contentOf(*side.device, *side.output);

  side.window.setClientSize(40, 30);
  ASSERT_EQ(side.device->testCooperativeLevel(), kDeviceNotReset);
  // The reset succeeds with the view still held, whereas a held back buffer reference makes it
  // fail with kInvalidCall, as device_test.cpp shows.
  ASSERT_EQ(side.device->reset(viewParameters()), kOk);
  EXPECT_FALSE(side.device->isBackBufferView(*side.output));
  EXPECT_EQ(contentOf(*side.device, *side.output), before) << "the old view keeps its image";

  side.output.reset();
  std::shared_ptr<Surface> fresh;
  ASSERT_EQ(side.device->createBackBufferView(&fresh), kOk);
  EXPECT_EQ(fresh->getDesc().width, 40);
  // 40 x 30 pixels of four bytes, 4800 zeros, so this checks the new height too.
  EXPECT_EQ(contentOf(*side.device, *fresh), std::vector<std::uint8_t>(40 * 30 * 4, 0)) << "starts black";
}

// A window that checks, at every read it is asked to finish, that nobody wrote its memory
// while it was still reading it.
class CarefulWindow final : public platform::MemoryPresenter {
 public:
  using platform::MemoryPresenter::MemoryPresenter;

  // Wraps the base window's frame so that the device's waits pass through this class. Only the
  // latest frame is remembered.
  std::shared_ptr<platform::SharedFrame> shareFrame(int width, int height, int pitch) override {
    auto frame = std::make_shared<Frame>(*this, platform::MemoryPresenter::shareFrame(width, height, pitch));
    frame_ = frame;
    return frame;
  }
  // A pointer equal to the shared frame's bits means the window is shown its own memory; frames
  // from elsewhere are passed on unchecked. The copy kept in shown_ covers whole rows with their
  // padding, so a write there counts as well.
  bool present(const std::uint8_t* bgrx, int pitch, int width, int height) override {
    if (auto f = frame_.lock(); f && f->bits() == bgrx) {
      if (reading_) ++overlaps;  // the previous frame was written over before it was read
      reading_ = true;
      shown_.assign(bgrx, bgrx + static_cast<std::size_t>(pitch) * height);
    }
    return platform::MemoryPresenter::present(bgrx, pitch, width, height);
  }
  int overlaps = 0;
  int waits = 0;

 private:
  struct Frame final : platform::SharedFrame {
    Frame(CarefulWindow& w, std::shared_ptr<platform::SharedFrame> m) : window(w), memory(std::move(m)) {}
    std::uint8_t* bits() override { return memory->bits(); }
    int pitch() const override { return memory->pitch(); }
    void waitUntilRead() override { window.finishRead(bits()); }
    CarefulWindow& window;
    std::shared_ptr<platform::SharedFrame> memory;
  };
  // Ends the read begun by present and compares the memory with what was presented. Further waits
  // for the same frame return at once, so `waits` counts frames and not calls.
  void finishRead(const std::uint8_t* bits) {
    if (!reading_) return;
    ++waits;
    if (std::memcmp(bits, shown_.data(), shown_.size()) != 0) ++overlaps;
    reading_ = false;
  }
  // Weak, so the window does not keep a frame alive after the device has let it go.
  std::weak_ptr<Frame> frame_;
  std::vector<std::uint8_t> shown_;
  bool reading_ = false;
};

TEST(BackBufferView, NothingWritesTheWindowsMemoryBeforeItHasReadTheFrame) {
  CarefulWindow window(32, 24);
  Direct3D direct3d{{softwareAdapter("screen-0", {32, 24, 60, Format::X8R8G8B8}, 1)}};
  std::shared_ptr<Device> device;
  ASSERT_EQ(direct3d.createDevice(0, DeviceType::Hal, &window, kCreateSoftwareVertexProcessing, viewParameters(),
                                  &device),
            kOk);
  std::shared_ptr<Surface> output, target;
  ASSERT_EQ(device->createBackBufferView(&output), kOk);
  ASSERT_EQ(device->getRenderTarget(&target), kOk);
  for (int frame = 0; frame < 20; ++frame) {
    LockedRect locked;
    ASSERT_EQ(output->lockRect(&locked), kOk);
    // The fill byte reaches 19 x 11 = 209, so each of the 20 frames has its own value.
    std::memset(locked.bits, frame * 11, static_cast<std::size_t>(locked.pitch) * 24);
    output->unlockRect();
    device->clear(kClearTarget, 0xFF102030u + frame, 1, 0);
    if (frame % 3 != 0) device->copyRects(output.get(), target.get());  // else the clear shows
    ASSERT_EQ(device->present(), kOk);
  }
  EXPECT_EQ(window.overlaps, 0);
  // Guards against an empty pass, as overlaps would also be 0 if nothing were shared. Of 20
  // presented frames the first 19 must each be waited for before the next; the last may never be.
  EXPECT_GE(window.waits, 19);
}

}  // namespace
}  // namespace marivelle::gfx
