#include "water/water_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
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
  std::uint64_t serial = 0;  // of the pictures, as the application counts their new bytes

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
            from.bytes.data(),
            to.bytes.data(),
            width,
            height,
            from.pitch,
            level,
            serial};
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

// --- the calm tiles ---

// The same frames given to an engine that skips the calm tiles and to one that computes
// every cell and pixel, as the application runs them: rain, the fade (the mix of the
// finished pair refracted instead of the pair), propagation and refraction, the sources.
struct Twins {
  static constexpr float kStep = 1.0f / 60;
  Water skipping, everything;
  struct Mix {
    std::vector<std::uint8_t> picture;
    int level = -1;
  } mixes[2];

  Twins(int w, int h, int threads) : skipping(w, h, 7, threads), everything(w, h, 7, threads) {
    everything.engine.setSkipCalmTiles(false);
    for (Mix& m : mixes) m.picture.assign(skipping.from.bytes.size(), 0);
  }
  template <class F>
  void both(F&& f) {
    f(skipping, mixes[0]);
    f(everything, mixes[1]);
  }
  void frame() {
    both([](Water& w, Mix& mix) {
      w.engine.rain(kStep, w.settings);
      if (w.settings.pictureChangeEnabled && w.level < 255) ++w.level;
      RefractionPictures p = w.pictures();
      if (p.variant == RefractionPictures::Variant::Blended && w.level == 255) {
        if (mix.level != 255) w.engine.mixPictures(p, mix.picture.data());
        mix.level = 255;
        p = {RefractionPictures::Variant::Mixed,
             mix.picture.data(),
             nullptr,
             w.width,
             w.height,
             w.from.pitch,
             255,
             w.serial};
      } else {
        mix.level = -1;
      }
      w.engine.advanceWater(w.settings, p, w.output.rows());
      w.engine.moveWaveSources(kStep, w.settings);
    });
  }
};

// Where a pixel changed from one frame to the next outside the tiles the engine says it
// wrote, or empty.
std::string changedOutsideTheTilesWritten(const Output& before, const Output& after,
                                          const OutputChanges& changes) {
  for (int y = 0; y < after.height; ++y)
    for (int x = 0; x < after.width; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * after.pitch + 4 * x;
      if (std::memcmp(&before.bytes[at], &after.bytes[at], 4) == 0) continue;
      if (!changes.written(x / TileGrid::kTileWidth, y / TileGrid::kTileHeight))
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) +
               ") changed in a tile not written";
    }
  return {};
}

TEST(WaterEngineCalmTiles, SkippingTheCalmTilesChangesNoByteOfAnyFrame) {
  struct Case {
    const char* what;
    int width, height, threads;
    bool smooth, pictureChange;
    int attenuation;
    bool calms;  // the water settles enough between the showers for tiles to be skipped
  };
  const Case cases[] = {
      {"whole tiles, smoothing", 256, 128, 4, true, true, 16, true},
      {"whole tiles, one thread", 256, 128, 1, false, true, 16, true},
      {"last tiles cut short, odd sizes", 197, 83, 4, false, true, 16, true},
      {"odd sizes, one thread, picture change off", 197, 83, 1, false, false, 15, true},
      {"a single short tile row", 150, 9, 4, true, true, 16, false},
      {"more threads than tile rows", 70, 40, 8, true, false, 16, false},
      {"the default damping, never calm in so short a run", 130, 70, 4, false, true, 12, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Twins t(c.width, c.height, c.threads);
    t.both([&](Water& w, Twins::Mix&) {
      w.settings.smoothEnabled = c.smooth;
      w.settings.pictureChangeEnabled = c.pictureChange;
      w.settings.attenuation = c.attenuation;
      w.settings.rainDensity = 30;
      w.settings.waveWidth = 3;
    });
    const int r = t.skipping.settings.waveWidth, w = c.width, h = c.height;
    const int total = TileGrid::of(w, h).count();
    constexpr int kFrames = 200;
    long skipped = 0;  // tiles left alone by the propagation or the refraction
    Output before = t.skipping.output;
    for (int frame = 0; frame < kFrames; ++frame) {
      t.both([&](Water& water, Twins::Mix&) {
        settings::Settings& s = water.settings;
        HeightField& field = water.engine.heightField();
        switch (frame) {
          case 20:  // the sources stop stirring
            s.waveEnabled = false;
            break;
          case 25:  // near the end of a fade: the mix of the pair from frame 30
            water.level = 250;
            break;
          case 50:  // the shower ends
            s.rainEnabled = false;
            break;
          case 90:  // drops on the corner of four tiles and against the screen's edges
            field.addDrop(64, 16, r, s.intensity);
            field.addDrop(r, r, r, s.intensity);
            field.addDrop(w - 1 - r, h - 1 - r, r, s.intensity);
            field.addDrop(w / 2, h - 1 - r, r, s.intensity);
            break;
          case 95:  // cells the propagation never writes, written by hand and noted
            field.priorHeights()[static_cast<std::size_t>(h / 2) * w] = 700;
            field.priorHeights()[static_cast<std::size_t>(h / 2) * w + w - 1] = -700;
            field.notePriorWritten({0, h / 2, 1, h / 2 + 1});
            field.notePriorWritten({w - 1, h / 2, w, h / 2 + 1});
            break;
          case 110:  // picture change turned off: the sheet sets the level to 0 too
            s.pictureChangeEnabled = false;
            water.level = 0;
            break;
          case 125:
            s.pictureChangeEnabled = true;
            break;
          case 140:  // the next picture, installed where the last one was
            water.to = Picture(w, h, 9);
            ++water.serial;
            break;
          case 150:  // something drew over the output and did not put it back
            for (int y = 0; y < 3; ++y)
              std::fill_n(
                  water.output.bytes.begin() + static_cast<std::ptrdiff_t>(y) * water.output.pitch,
                  4 * w, std::uint8_t{0x11});
            water.engine.invalidateOutput();
            break;
          case 160:
            s.smoothEnabled = !s.smoothEnabled;
            break;
          case 175:
            s.rainEnabled = true;
            break;
          case 190:
            s.rainEnabled = false;
            break;
          default:
            break;
        }
      });
      if (frame == 150) before = t.skipping.output;
      t.frame();
      ASSERT_EQ(t.skipping.heights(), t.everything.heights()) << "frame " << frame;
      ASSERT_EQ(t.skipping.output.pixels(), t.everything.output.pixels()) << "frame " << frame;
      ASSERT_EQ(changedOutsideTheTilesWritten(before, t.skipping.output,
                                              t.skipping.engine.outputChanges()),
                "")
          << "frame " << frame;
      ASSERT_TRUE(t.everything.engine.outputChanges().all());
      const WaterEngine::TileCounts& counts = t.skipping.engine.tileCounts();
      skipped += 2 * total - counts.propagated - counts.refracted;
      before = t.skipping.output;
    }
    EXPECT_TRUE(t.skipping.output.paddingIntact());
    if (c.calms) {
      EXPECT_GT(skipped, 2 * kFrames * total / 10) << "a tenth of the work was left undone";
    }
  }
}

// The pixels of a picture, without its row padding: what a flat surface shows.
std::vector<std::uint8_t> pixelsOf(const Picture& p) {
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < p.height; ++y) {
    const auto row = p.bytes.begin() + static_cast<std::ptrdiff_t>(y) * p.pitch;
    pixels.insert(pixels.end(), row, row + 4 * p.width);
  }
  return pixels;
}

TEST(WaterEngineCalmTiles, ACalmSurfaceCostsNoPassAndWritesNothing) {
  Water water(200, 100, 3);
  water.settings.rainEnabled = false;
  water.settings.waveEnabled = false;
  water.settings.attenuation = 16;
  water.settings.pictureChangeEnabled = false;
  water.frame();
  EXPECT_TRUE(water.engine.outputChanges().all()) << "the first frame writes the whole image";
  water.frame();
  EXPECT_TRUE(water.engine.outputChanges().none());
  EXPECT_EQ(water.engine.tileCounts().propagated, 0);

  // One drop away from the edges, inside one tile: only that tile and its four neighbours
  // work until the drop has died away, and then nothing does.
  water.engine.heightField().addDrop(96, 40, 4, water.settings.intensity);
  water.frame();
  EXPECT_EQ(water.engine.tileCounts().propagated, 5);
  EXPECT_FALSE(water.engine.outputChanges().none());
  EXPECT_FALSE(water.engine.outputChanges().all());
  int frames = 0;
  for (; !water.engine.outputChanges().none() && frames < 2000; ++frames) water.frame();
  ASSERT_LT(frames, 2000) << "the drop dies away";
  water.frame();
  const WaterEngine::TileCounts& counts = water.engine.tileCounts();
  EXPECT_EQ(counts.propagated + counts.smoothed + counts.refracted, 0);
  const auto heights = water.heights();
  EXPECT_TRUE(std::all_of(heights.begin(), heights.end(), [](std::int32_t v) { return v == 0; }));
  EXPECT_EQ(water.output.pixels(), pixelsOf(water.from)) << "the picture as it is";
}

TEST(WaterEngineCalmTiles, ANewOutputOrNewPicturesAreWrittenWhole) {
  struct Case {
    const char* what;
    bool blended;
    void (*change)(Water& water);
    bool toAnotherImage;
  };
  const Case cases[] = {
      {"told the output changed", false, [](Water& w) { w.engine.invalidateOutput(); }, false},
      {"another image", false, [](Water&) {}, true},
      {"new pictures where the old ones were", false,
       [](Water& w) {
         w.from = Picture(w.width, w.height, 5);
         ++w.serial;
       },
       false},
      {"the fade's level moved", true, [](Water& w) { ++w.level; }, false},
      {"picture change turned off", true, [](Water& w) { w.settings.pictureChangeEnabled = false; },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Water water(150, 70, 4);
    water.settings.rainEnabled = false;
    water.settings.waveEnabled = false;
    water.settings.pictureChangeEnabled = c.blended;
    water.level = 100;
    Output other(150, 70);
    const auto step = [&](Output& target) {
      water.engine.advanceWater(water.settings, water.pictures(), target.rows());
    };
    for (int i = 0; i < 3; ++i) step(water.output);
    ASSERT_TRUE(water.engine.outputChanges().none());
    c.change(water);
    // What the output held is gone; only a pass over every tile puts the picture back.
    std::fill(water.output.bytes.begin(), water.output.bytes.end(), 0x5A);
    Output& target = c.toAnotherImage ? other : water.output;
    step(target);
    EXPECT_TRUE(water.engine.outputChanges().all());
    Water fresh(150, 70, 4);
    fresh.settings = water.settings;
    fresh.level = water.level;
    fresh.from = water.from;
    fresh.engine.advanceWater(fresh.settings, fresh.pictures(), fresh.output.rows());
    EXPECT_EQ(target.pixels(), fresh.output.pixels());
  }
}

}  // namespace
}  // namespace marivelle::water
