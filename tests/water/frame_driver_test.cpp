/*
 * Runs the frame driver without a real window or graphics card: Engine builds a software device,
 * pictures, height field, wave sources and workers, and RecordingHooks plays the application and
 * logs the calls it gets. A test adjusts the settings or the hooks' fields, calls AdvanceFrame to
 * simulate and refract into the output image, and in one case DrawFrame to show that image, then
 * compares heights, output bytes or logged calls. The log keeps growing, so tests clear it after
 * their warm-up frames.
 */
#include "water/frame_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/fake/memory_presenter.h"
#include "platform/gfx/direct3d.h"
#include "platform/gfx/software_adapter.h"
#include "kernels/refraction_kernels.h"

namespace marivelle::water {
namespace {

struct RecordingHooks : FrameHooks {
  std::vector<std::string> calls;
  float clock = 0;
  float optionShowTime = 0;
  bool sheetOpen = false;
  bool filled = false;
  // Lets a test act from inside the picture step, after the call is logged and before the rest of
  // the frame runs.
  std::function<void()> onPictureChange;

  float millisecondClock() override { return clock; }
  float optionButtonShowTime() const override { return optionShowTime; }
  bool optionsSheetOpen() const override { return sheetOpen; }
  void showArrowCursor() override { calls.push_back("arrow"); }
  void hideCursor() override { calls.push_back("hide"); }
  void updatePictureChange(float) override {
    calls.push_back("picture");
    if (onPictureChange) onPictureChange();
  }
  void fillOverlay() override {
    calls.push_back("overlay");
    // overlayFilled hands this back to the driver, which is how a paused frame knows that the
    // overlay needs no second fill.
    filled = true;
  }
  bool overlayFilled() const override { return filled; }
  void updateButtons(float) override { calls.push_back("buttons"); }
};

void paint(pictures::PictureImage& picture, int w, int h, std::uint32_t seed) {
  // Rows are padded by 16 bytes, so code that steps by 4 * width instead of the pitch reads the
  // wrong pixels and shows up in the comparisons.
  picture.allocate(w, h, w * 4 + 16);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 4; ++x)
      picture.row(y)[x] = static_cast<std::uint8_t>((x * 7 + y * 13) ^ (seed * 101 + x * y));
}

// A W x H device in memory and a driver with every buffer the frame needs.
struct Engine {
  int width, height;
  settings::Settings settings;
  RecordingHooks hooks;
  gfx::MemoryPresenter window;
  gfx::Direct3D direct3d;
  std::shared_ptr<gfx::Device> device;
  // Declared last, so it is destroyed first, while the hooks it refers to and the device still
  // exist.
  FrameDriver driver{hooks};

  Engine(int w, int h, std::uint32_t seed = 1)
      : width(w),
        height(h),
        window(w, h),
        direct3d({gfx::softwareAdapter("test", {w, h, 60, gfx::Format::X8R8G8B8}, 1)}) {
    gfx::PresentParameters params;
    params.backBufferFormat = gfx::Format::X8R8G8B8;
    params.flags = gfx::kPresentFlagLockableBackBuffer;
    if (gfx::failed(direct3d.createDevice(0, gfx::DeviceType::Hal, &window,
                                          gfx::kCreateSoftwareVertexProcessing, params, &device)))
      ADD_FAILURE() << "no device";
    // The seed must be set before createWaveSources, which is handed the same generator; otherwise
    // a seeded run would not follow from its seed.
    driver.random().seed(seed);
    driver.computeBands(w, h);
    EXPECT_TRUE(driver.heightField().allocate(w, h));
    paint(driver.fadeFrom(), w, h, 1);
    paint(driver.fadeTo(), w, h, 2);
    EXPECT_EQ(driver.createOutputImage(*device, w, h, gfx::Format::X8R8G8B8), gfx::kOk);
    driver.startWorkers(settings);
    driver.setWaveSources(createWaveSources(static_cast<unsigned>(settings.waveNumber), driver.random()));
    driver.waveSources()->setSpeed(4);
    driver.waveSources()->setRadius(1.5f * static_cast<float>(w / 2));
    driver.rainCountdown() = 10.0f / static_cast<float>(settings.rainDensity);
  }

  FrameContext frame(float dt = 1.0f / 60, bool paused = false, bool preview = false) {
    return {settings, paused, dt, preview, device.get()};
  }
  std::vector<std::uint8_t> output() const {
    gfx::LockedRect locked;
    std::vector<std::uint8_t> bytes;
    if (gfx::failed(driver.outputImage()->lockRect(&locked))) return bytes;
    // Copies row by row because the locked pitch may exceed 4 * width; padding must not enter the
    // comparisons or hashes.
    for (int y = 0; y < height; ++y)
      bytes.insert(bytes.end(), locked.bits + y * locked.pitch, locked.bits + y * locked.pitch + 4 * width);
    driver.outputImage()->unlockRect();
    return bytes;
  }
  std::vector<std::uint8_t> pictureBytes(const pictures::PictureImage& p) const {
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < height; ++y) bytes.insert(bytes.end(), p.row(y), p.row(y) + 4 * width);
    return bytes;
  }
  std::vector<std::int32_t> heights() const {
    const HeightField& f = driver.heightField();
    // Two pointers cannot be int32 elements, so the braces pick the vector's range constructor and
    // copy the cells.
    return {f.heights(), f.heights() + f.cellCount()};
  }
};

std::uint64_t fnv1a(const void* data, std::size_t size, std::uint64_t h = 1469598103934665603ull) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  // FNV-1a: xor first, then multiply modulo 2^64. Swapping the two gives FNV-1, and the stored
  // values below would no longer match.
  for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

TEST(WaterEngineFrame, APausedFrameOnlyRunsTheClockAndTheCursor) {
  Engine e(64, 48);
  e.settings.rainDensity = 100;
  e.driver.AdvanceFrame(e.frame());  // some water and an image to compare with
  e.driver.AdvanceFrame(e.frame());
  const auto heights = e.heights();
  const auto output = e.output();
  const float countdown = e.driver.rainCountdown();
  const Vec3 source = e.driver.waveSources()->sources()[0].position;
  e.hooks.calls.clear();
  // A step as long as 0.5 s would visibly move the wave source and the rain countdown if it got
  // through the pause.
  for (int i = 0; i < 5; ++i) e.driver.AdvanceFrame(e.frame(0.5f, /*paused=*/true));
  EXPECT_EQ(e.heights(), heights);
  EXPECT_EQ(e.output(), output);
  EXPECT_EQ(e.driver.rainCountdown(), countdown);
  EXPECT_EQ(e.driver.waveSources()->sources()[0].position, source);
  EXPECT_EQ(e.hooks.calls, std::vector<std::string>(5, "hide"));
}

TEST(WaterEngineFrame, DesktopModeFillsTheOverlayOnceWhilePaused) {
  Engine e(64, 48);
  e.settings.desktopMode = true;
  for (int i = 0; i < 3; ++i) e.driver.AdvanceFrame(e.frame(0.01f, /*paused=*/true));
  EXPECT_EQ(std::count(e.hooks.calls.begin(), e.hooks.calls.end(), "overlay"), 1);
  e.hooks.filled = false;  // a mode switch clears it
  for (int i = 0; i < 3; ++i) e.driver.AdvanceFrame(e.frame(0.01f, true));
  EXPECT_EQ(std::count(e.hooks.calls.begin(), e.hooks.calls.end(), "overlay"), 2);
  // Running frames fill the overlay every time, whether or not it is filled already: 2 + 3 = 5.
  for (int i = 0; i < 3; ++i) e.driver.AdvanceFrame(e.frame(0.01f, false));
  EXPECT_EQ(std::count(e.hooks.calls.begin(), e.hooks.calls.end(), "overlay"), 5);
  e.hooks.filled = false;
  e.driver.AdvanceFrame(e.frame(0.01f, false, /*preview=*/true));
  EXPECT_EQ(std::count(e.hooks.calls.begin(), e.hooks.calls.end(), "overlay"), 5) << "never in preview";
}

TEST(WaterEngineFrame, CursorFollowsTheOptionButtonUnlessTheSheetIsOpen) {
  struct Case {
    float showTime;
    bool sheetOpen;
    std::vector<std::string> calls;
  };
  // A positive show time gives the arrow whatever the sheet does. At 0 the cursor is hidden,
  // except that an open sheet leaves it alone, so the last case logs nothing.
  const Case cases[] = {{0.5f, false, {"arrow"}}, {0.5f, true, {"arrow"}}, {0, false, {"hide"}}, {0, true, {}}};
  for (const Case& c : cases) {
    Engine e(16, 16);
    // Otherwise the picture step would log a call of its own.
    e.settings.pictureChangeEnabled = false;
    e.hooks.optionShowTime = c.showTime;
    e.hooks.sheetOpen = c.sheetOpen;
    e.driver.AdvanceFrame(e.frame());
    EXPECT_EQ(e.hooks.calls, c.calls) << c.showTime << " " << c.sheetOpen;
  }
}

TEST(WaterEngineFrame, TheFirstFrameDeltaIsTheWholeClock) {
  Engine e(16, 16);
  e.hooks.clock = 123456.0f;
  e.driver.AdvanceFrame(e.frame());
  // The previous reading starts at 0, so the first frame counts the whole 123.456 s, whatever dt
  // it was given; the next counts only the 20 ms since.
  EXPECT_EQ(e.driver.frameDelta(), 123456.0f * 0.001f);
  e.hooks.clock = 123476.0f;
  e.driver.AdvanceFrame(e.frame());
  EXPECT_FLOAT_EQ(e.driver.frameDelta(), 0.02f);
}

TEST(WaterEngineFrame, CrossFadeRunsOneLevelPerFrameFromTheInstallFrame) {
  Engine e(32, 24);
  // Without rain and waves the surface stays flat, each output pixel shows the picture pixel at
  // its own place, and the expected bytes need no refraction.
  e.settings.rainEnabled = false;
  e.settings.waveEnabled = false;
  // The install happens inside the picture-change step; the same frame refracts at level 1.
  e.hooks.onPictureChange = [&] { e.driver.fadeLevel() = 0; };
  e.driver.AdvanceFrame(e.frame());
  EXPECT_EQ(e.driver.fadeLevel(), 1);
  const auto from = e.pictureBytes(e.driver.fadeFrom());
  const auto to = e.pictureBytes(e.driver.fadeTo());
  std::vector<std::uint8_t> expected(from.size());
  for (std::size_t i = 0; i < from.size(); ++i) expected[i] = kernels::blendByte(from[i], to[i], 1);
  EXPECT_EQ(e.output(), expected) << "flat water: the mix of both pictures at level 1";

  // The hook has to go first, or it would set the level back to 0 in every frame. From 1, level
  // 255 takes 254 frames, so 300 also cover the stop.
  e.hooks.onPictureChange = nullptr;
  for (int i = 0; i < 300; ++i) e.driver.AdvanceFrame(e.frame());
  EXPECT_EQ(e.driver.fadeLevel(), 255) << "and stays there";

  e.settings.pictureChangeEnabled = false;
  e.driver.fadeLevel() = 0;
  e.hooks.calls.clear();
  e.driver.AdvanceFrame(e.frame());
  EXPECT_EQ(e.driver.fadeLevel(), 0) << "no fade without picture change";
  EXPECT_EQ(std::count(e.hooks.calls.begin(), e.hooks.calls.end(), "picture"), 0);
  EXPECT_EQ(e.output(), from) << "the plain variant shows the picture being left";
}

TEST(WaterEngineFrame, DrawingCopiesTheOutputAndDrawsButtonsOnlyInWindowMode) {
  struct Case {
    bool desktopMode, preview;
    bool drawn, buttons;
  };
  const Case cases[] = {{false, false, true, true}, {false, true, true, false},
                        {true, false, false, false}, {true, true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "desktop " << c.desktopMode << " preview " << c.preview);
    Engine e(40, 30);
    e.settings.desktopMode = c.desktopMode;
    e.driver.AdvanceFrame(e.frame(0.02f, false, c.preview));
    e.hooks.calls.clear();
    e.driver.DrawFrame(e.frame(0.02f, false, c.preview));
    ASSERT_EQ(e.device->present(), gfx::kOk);
    const gfx::PresentedFrame shown = e.window.lastFrame();
    const auto output = e.output();
    bool same = shown.bgrx.size() == output.size();
    // Every fourth byte is the unused X of X8R8G8B8 and is left out. The size check above keeps
    // the index inside both images.
    for (std::size_t i = 0; same && i < output.size(); ++i)
      same = (i % 4 == 3) || shown.bgrx[i] == output[i];
    EXPECT_EQ(same, c.drawn);
    EXPECT_EQ(std::count(e.hooks.calls.begin(), e.hooks.calls.end(), "buttons"), c.buttons ? 1 : 0);
  }
}

TEST(WaterEngineFrame, ABackBufferOfAnotherSizeNeverReachesOutsideTheBuffers) {
  Engine e(40, 30);
  e.driver.computeBands(80, 60);  // stale bands from a bigger back buffer
  for (int i = 0; i < 3; ++i) e.driver.AdvanceFrame(e.frame());
  // The driver must have redone the bands for the field's 30 rows; bands for 60 would run past the
  // buffers.
  EXPECT_EQ(e.driver.bands(), propagationBands(30));
  EXPECT_EQ(e.driver.refractionBandRecords()[3].height, 30);
}

// A seeded run at a small size, hashed: any change in any pass of the frame shows here.
// When a change of behaviour is intended, run this test and take the new values it prints.
TEST(WaterEngineGolden, SeededFramesHashTheSame) {
  struct Case {
    bool smooth;
    std::uint64_t output, heights;
  };
  // Both cases expect the same heights: smoothing only affects the picture made from them and must
  // not feed back into the simulation.
  const Case cases[] = {{false, 0x7638683d69b1fa42, 0xff3c8e8692a012b8},
                       {true, 0x3d111f4e3a1198d5, 0xff3c8e8692a012b8}};
  for (const Case& c : cases) {
    Engine e(96, 64, 12345);
    e.settings.rainDensity = 40;
    e.settings.waveNumber = 16;
    e.settings.smoothEnabled = c.smooth;
    // Engine has already made a set from the same generator, so this one continues the sequence.
    // Adding or removing a draw before it changes the values hashed.
    e.driver.setWaveSources(createWaveSources(16, e.driver.random()));
    e.driver.waveSources()->setSpeed(4);
    e.driver.waveSources()->setRadius(1.5f * 48);
    for (int frame = 0; frame < 150; ++frame) {
      e.hooks.clock = 16.0f * frame;
      e.driver.AdvanceFrame(e.frame(1.0f / 60));
    }
    const auto output = e.output();
    const auto heights = e.heights();
    const std::uint64_t out = fnv1a(output.data(), output.size());
    const std::uint64_t hts = fnv1a(heights.data(), heights.size() * 4);
    EXPECT_EQ(out, c.output) << std::hex << "smooth " << c.smooth << ": output 0x" << out;
    EXPECT_EQ(hts, c.heights) << std::hex << "smooth " << c.smooth << ": heights 0x" << hts;
  }
}

}  // namespace
}  // namespace marivelle::water
