#include "water/water_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace marivelle::water {
namespace {

// A W x H picture with every byte different from its neighbours, rows padded.
struct Picture {
  int width, height, pitch;
  std::vector<std::uint8_t> bytes;
  Picture(int w, int h, std::uint32_t seed) : width(w), height(h), pitch(w * 4 + 16) {
    bytes.assign(static_cast<std::size_t>(pitch) * h, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w * 4; ++x)
        bytes[static_cast<std::size_t>(y) * pitch + x] =
            static_cast<std::uint8_t>((x * 7 + y * 13) ^ (seed * 101 + x * y));
  }
};

// An output image in plain memory, rows padded with a byte no pass may write.
struct Output {
  int width, height, pitch;
  std::vector<std::uint8_t> bytes;
  Output(int w, int h) : width(w), height(h), pitch(w * 4 + 32), bytes(static_cast<std::size_t>(pitch) * h, 0xA5) {}
  OutputRows rows() { return {bytes.data(), pitch, width, height}; }
  std::vector<std::uint8_t> pixels() const {
    std::vector<std::uint8_t> p;
    for (int y = 0; y < height; ++y)
      p.insert(p.end(), bytes.begin() + static_cast<std::ptrdiff_t>(y) * pitch,
               bytes.begin() + static_cast<std::ptrdiff_t>(y) * pitch + 4 * width);
    return p;
  }
  bool paddingIntact() const {
    for (int y = 0; y < height; ++y)
      for (int x = 4 * width; x < pitch; ++x)
        if (bytes[static_cast<std::size_t>(y) * pitch + x] != 0xA5) return false;
    return true;
  }
};

// The engine as the application sets it up for a W x H screen, with two pictures to fade
// between and an output image.
struct Water {
  int width, height;
  settings::Settings settings;
  WaterEngine engine;
  Picture from, to;
  Output output;
  std::uint8_t level = 0;

  Water(int w, int h, std::uint32_t seed, int threads = 4)
      : width(w), height(h), engine(threads), from(w, h, 1), to(w, h, 2), output(w, h) {
    engine.random().seed(seed);
    engine.computeBands(w, h);
    EXPECT_TRUE(engine.allocateField(w, h));
    engine.setWaveSources(createWaveSources(static_cast<unsigned>(settings.waveNumber), engine.random()));
    engine.waveSources()->setSpeed(4);
    engine.waveSources()->setRadius(1.5f * static_cast<float>(w / 2));
    engine.rainCountdown() = 10.0f / static_cast<float>(settings.rainDensity);
  }
  RefractionPictures pictures() const {
    using Variant = RefractionPictures::Variant;
    return {settings.pictureChangeEnabled ? Variant::Blended : Variant::Plain,
            from.bytes.data(), to.bytes.data(), width, height, from.pitch, level};
  }
  // One unpaused frame of the water, in the frame's order.
  void frame(float dt = 1.0f / 60) {
    engine.rain(dt, settings);
    if (settings.pictureChangeEnabled && level < 255) ++level;
    engine.advanceWater(settings, pictures(), output.rows());
    engine.moveWaveSources(dt, settings);
  }
  // The same frame with the steps run apart.
  void frameStepByStep(float dt = 1.0f / 60) {
    engine.rain(dt, settings);
    if (settings.pictureChangeEnabled && level < 255) ++level;
    engine.propagate(settings.attenuation);
    if (settings.smoothEnabled) engine.smooth();
    engine.refract(settings, pictures(), output.rows());
    engine.moveWaveSources(dt, settings);
  }
  std::vector<std::int32_t> heights() const {
    const HeightField& f = engine.heightField();
    return {f.heights(), f.heights() + f.cellCount()};
  }
};

std::uint64_t fnv1a(const void* data, std::size_t size, std::uint64_t h = 1469598103934665603ull) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// A seeded run at a small size, hashed: any change in any pass of the frame shows here.
// When a change of behaviour is intended, run this test and take the new values it prints.
TEST(WaterEngineGolden, SeededFramesHashTheSame) {
  struct Case {
    bool smooth;
    std::uint64_t output, heights;
  };
  const Case cases[] = {{false, 0x7638683d69b1fa42, 0xff3c8e8692a012b8},
                        {true, 0x3d111f4e3a1198d5, 0xff3c8e8692a012b8}};
  for (const Case& c : cases) {
    for (const int threads : {1, 2, 4, 8}) {
      Water water(96, 64, 12345, threads);
      water.settings.rainDensity = 40;
      water.settings.waveNumber = 16;
      water.settings.smoothEnabled = c.smooth;
      water.engine.setWaveSources(createWaveSources(16, water.engine.random()));
      water.engine.waveSources()->setSpeed(4);
      water.engine.waveSources()->setRadius(1.5f * 48);
      for (int frame = 0; frame < 150; ++frame) water.frame();
      const auto output = water.output.pixels();
      const auto heights = water.heights();
      const std::uint64_t out = fnv1a(output.data(), output.size());
      const std::uint64_t hts = fnv1a(heights.data(), heights.size() * 4);
      EXPECT_EQ(out, c.output) << std::hex << "smooth " << c.smooth << ", " << std::dec << threads
                               << " threads: output 0x" << std::hex << out;
      EXPECT_EQ(hts, c.heights) << std::hex << "smooth " << c.smooth << ": heights 0x" << hts;
      EXPECT_TRUE(water.output.paddingIntact());
    }
  }
}

TEST(WaterEngineFrame, PropagatingAndRefractingInOneGoEqualsTheStepsApart) {
  struct Case {
    int width, height, threads;
    bool pictureChange;
  };
  // Heights that leave parts of one or two rows, and more threads than bands.
  const Case cases[] = {{64, 48, 4, true},  {37, 9, 4, true},  {33, 17, 3, false},
                        {40, 13, 8, true},  {64, 48, 1, false}, {129, 66, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << ", " << c.threads << " threads");
    Water joined(c.width, c.height, 99, c.threads), apart(c.width, c.height, 99, 1);
    for (Water* w : {&joined, &apart}) {
      w->settings.rainDensity = 60;
      w->settings.waveWidth = 3;
      w->settings.pictureChangeEnabled = c.pictureChange;
    }
    for (int frame = 0; frame < 60; ++frame) {
      joined.frame();
      apart.frameStepByStep();
      ASSERT_EQ(joined.heights(), apart.heights()) << "frame " << frame;
      ASSERT_EQ(joined.output.pixels(), apart.output.pixels()) << "frame " << frame;
    }
    EXPECT_TRUE(joined.output.paddingIntact());
  }
}

TEST(WaterEngineFrame, WithoutAnOutputOrWithSizesThatDisagreeOnlyTheWaterMoves) {
  Water water(48, 32, 5);
  water.settings.rainDensity = 100;
  for (int i = 0; i < 5; ++i) water.frame();
  const auto image = water.output.pixels();
  const auto heights = water.heights();
  water.engine.advanceWater(water.settings, water.pictures(), {});
  EXPECT_NE(water.heights(), heights) << "the water still moves";
  Picture small(40, 32, 3);
  RefractionPictures wrong = water.pictures();
  wrong.from = small.bytes.data();
  wrong.width = 40;
  water.engine.advanceWater(water.settings, wrong, water.output.rows());
  EXPECT_EQ(water.output.pixels(), image) << "the image keeps its last frame";
}

TEST(WaterEngineFrame, MixingTheFinishedPairGivesTheBlendedFrame) {
  // Once the fade is over the application refracts the mix of the pair instead of the
  // pair itself: the frames must not change by a byte.
  Water blended(64, 48, 21), mixed(64, 48, 21);
  for (Water* w : {&blended, &mixed}) w->level = 255;
  std::vector<std::uint8_t> mix(blended.from.bytes.size());
  mixed.engine.mixPictures(mixed.pictures(), mix.data());
  for (int frame = 0; frame < 40; ++frame) {
    blended.frame();
    RefractionPictures one = mixed.pictures();
    one.variant = RefractionPictures::Variant::Mixed;
    one.from = mix.data();
    one.to = nullptr;
    mixed.engine.rain(1.0f / 60, mixed.settings);
    mixed.engine.advanceWater(mixed.settings, one, mixed.output.rows());
    mixed.engine.moveWaveSources(1.0f / 60, mixed.settings);
    ASSERT_EQ(mixed.output.pixels(), blended.output.pixels()) << "frame " << frame;
  }
}

TEST(WaterEngineFrame, ABackBufferOfAnotherSizeNeverReachesOutsideTheBuffers) {
  Water water(40, 30, 1);
  water.engine.computeBands(80, 60);  // stale bands from a bigger back buffer
  for (int i = 0; i < 3; ++i) water.frame();
  EXPECT_EQ(water.engine.bands(), propagationBands(30));
  EXPECT_EQ(water.engine.refractionBandRecords()[3].height, 30);
  EXPECT_TRUE(water.output.paddingIntact());
}

}  // namespace
}  // namespace marivelle::water
