// The whole water step of a frame (rain, propagation, refraction, the wave sources and
// their drops) through the engine's pool, at screen sizes and thread counts, beside a
// plain copy of the output image. Each reports the wall time of a frame and, as the
// counter cpu_ms, the CPU time of every thread of the process spent on it, which is what
// a user's machine pays for a frame.
//
//   joined/mixed    the frame of most of each picture's interval: propagation and
//                   refraction in one go, over the mix of the finished fade
//   joined/blended  a frame of a cross-fade: the same, blending the pair at every pixel
//   .../cold        the same frame with the caches emptied before it, as the program meets
//                   it: paced to the display, the X server and everything else run in
//                   between and take the caches; only the frame is timed
//   apart/blended   the steps run one after the other, the pair blended at every frame
//                   (how every frame was computed before the two were joined)
//   moving/P%/skip  a frame with P % of the surface's tiles moving and the rest calm, the
//                   calm tiles skipped, beside moving/P%/all, the same frame with every cell
//                   and pixel computed (as every frame was before the engine kept track of
//                   the calm tiles); only the water step is timed, not the stirring. The
//                   counter moving is the share of tiles the refraction wrote.

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/repetitions.h"
#include "water/water_engine.h"

namespace marivelle::water {
namespace {

double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Two pictures, their mix and an output image of one size, filled once and shared.
struct Images {
  int width, height, pitch;
  std::vector<std::uint8_t> from, to, mixed;
  // Page-aligned, as the window's shared memory is: the refraction writes aligned rows past
  // the cache.
  std::vector<std::uint8_t> outputStorage;
  std::span<std::uint8_t> output;
  Images(int w, int h) : width(w), height(h), pitch((w * 4 + 63) / 64 * 64) {
    const std::size_t bytes = static_cast<std::size_t>(pitch) * h;
    from.resize(bytes);
    to.resize(bytes);
    mixed.resize(bytes);
    outputStorage.resize(bytes + 4096, 1);
    const auto misalignment = reinterpret_cast<std::uintptr_t>(outputStorage.data()) % 4096;
    output = {outputStorage.data() + (misalignment == 0 ? 0 : 4096 - misalignment), bytes};
    std::uint32_t state = 0x9E3779B9u;
    for (std::size_t i = 0; i < bytes; ++i) {
      state = state * 1664525u + 1013904223u;
      from[i] = static_cast<std::uint8_t>(state >> 24);
      to[i] = static_cast<std::uint8_t>(state >> 16);
    }
  }
  RefractionPictures pair(std::uint8_t level) const {
    return {RefractionPictures::Variant::Blended, from.data(), to.data(), width, height, pitch, level};
  }
  OutputRows rows() { return {output.data(), pitch, width, height}; }
};

Images& imagesFor(int width, int height) {
  static std::map<std::pair<int, int>, std::unique_ptr<Images>> cache;
  auto& slot = cache[{width, height}];
  if (!slot) slot = std::make_unique<Images>(width, height);
  return *slot;
}

enum class Kind { JoinedMixed, JoinedBlended, ApartBlended, MixEveryFrame };

// Writes and reads more than the last-level cache holds, so that the next frame finds none
// of its data there.
void emptyCaches() {
  static std::vector<std::uint8_t> junk(std::size_t{96} << 20);
  static std::uint8_t round = 0;
  std::memset(junk.data(), ++round, junk.size());
  benchmark::DoNotOptimize(junk.data());
  benchmark::ClobberMemory();
}

void engineFrame(benchmark::State& state, Kind kind, int width, int height, int threads,
                 bool cold) {
  Images& images = imagesFor(width, height);
  settings::Settings settings;
  WaterEngine engine(threads);
  engine.random().seed(1);
  engine.computeBands(width, height);
  engine.allocateField(width, height);
  engine.setWaveSources(createWaveSources(static_cast<unsigned>(settings.waveNumber), engine.random()));
  engine.waveSources()->setSpeed(4);
  engine.waveSources()->setRadius(1.5f * static_cast<float>(width / 2));
  if (kind == Kind::JoinedMixed) engine.mixPictures(images.pair(255), images.mixed.data());
  std::uint8_t level = 0;
  const auto frame = [&] {
    constexpr float kStep = 1.0f / 60;
    engine.rain(kStep, settings);
    level = static_cast<std::uint8_t>(level == 254 ? 1 : level + 1);
    RefractionPictures pictures = images.pair(level);
    if (kind == Kind::MixEveryFrame) engine.mixPictures(pictures, images.mixed.data());
    if (kind == Kind::JoinedMixed || kind == Kind::MixEveryFrame) {
      pictures = {RefractionPictures::Variant::Mixed, images.mixed.data(), nullptr, width, height, images.pitch, 255};
    }
    if (kind == Kind::ApartBlended) {
      engine.propagate(settings.attenuation);
      engine.refract(settings, pictures, images.rows());
    } else {
      engine.advanceWater(settings, pictures, images.rows());
    }
    engine.moveWaveSources(kStep, settings);
  };
  // Ripples everywhere, and the workers started, before anything is timed.
  for (int i = 0; i < 30; ++i) frame();
  double cpu = 0;
  for (auto _ : state) {
    if (cold) emptyCaches();
    const auto wallBefore = std::chrono::steady_clock::now();
    const double cpuBefore = processCpuSeconds();
    frame();
    benchmark::ClobberMemory();
    cpu += processCpuSeconds() - cpuBefore;
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count());
  }
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3 / static_cast<double>(state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * width * height * 4);
}

// A frame of the mix of a finished fade with the first `percent` % of the tile columns
// moving: before each frame their heights, in both buffers, are stirred afresh (gentle
// slopes, a few pixels either way, as ripples have), and the two tile columns after them
// are flattened again, so the moving share stays what it is asked to be. Rain and the
// sources are off.
void movingTiles(benchmark::State& state, int width, int height, int percent, bool skipCalm) {
  Images& images = imagesFor(width, height);
  settings::Settings settings;
  settings.rainEnabled = false;
  settings.waveEnabled = false;
  WaterEngine engine(4);
  engine.setSkipCalmTiles(skipCalm);
  engine.random().seed(1);
  engine.computeBands(width, height);
  engine.allocateField(width, height);
  engine.setWaveSources(
      createWaveSources(static_cast<unsigned>(settings.waveNumber), engine.random()));
  engine.mixPictures(images.pair(255), images.mixed.data());
  const RefractionPictures mixed{RefractionPictures::Variant::Mixed,
                                 images.mixed.data(),
                                 nullptr,
                                 width,
                                 height,
                                 images.pitch,
                                 255};
  const TileGrid grid = TileGrid::of(width, height);
  const int stirEnd = std::min(width, (grid.columns * percent + 50) / 100 * TileGrid::kTileWidth);
  const int flatEnd = stirEnd == 0 ? 0 : std::min(width, stirEnd + 2 * TileGrid::kTileWidth);
  // Rows of noise to copy from, a different row for each cell row and frame.
  static std::vector<std::int32_t> noise;
  if (noise.size() < 4096u * 64) {
    noise.resize(4096u * 64);
    std::uint32_t r = 12345;
    for (std::int32_t& v : noise)
      v = static_cast<std::int32_t>(((r = r * 1664525u + 1013904223u) >> 16) % 49) - 24;
  }
  int frame = 0;
  const auto stir = [&] {
    if (flatEnd == 0) return;
    HeightField& f = engine.heightField();
    for (std::int32_t* buffer : {f.heights(), f.priorHeights()}) {
      for (int y = 0; y < height; ++y) {
        std::int32_t* row = buffer + static_cast<std::size_t>(y) * width;
        const std::int32_t* from =
            noise.data() + static_cast<std::size_t>((y * 7 + frame * 13) % 64) * 4096;
        std::copy(from, from + stirEnd, row);
        std::fill(row + stirEnd, row + flatEnd, 0);
      }
    }
    f.noteHeightsWritten({0, 0, flatEnd, height});
    f.notePriorWritten({0, 0, flatEnd, height});
    ++frame;
  };
  constexpr float kStep = 1.0f / 60;
  const auto step = [&] {
    engine.rain(kStep, settings);
    engine.advanceWater(settings, mixed, images.rows());
    engine.moveWaveSources(kStep, settings);
  };
  for (int i = 0; i < 10; ++i) {
    stir();
    step();
  }
  double cpu = 0;
  double refracted = 0;
  for (auto _ : state) {
    stir();
    const auto wallBefore = std::chrono::steady_clock::now();
    const double cpuBefore = processCpuSeconds();
    step();
    cpu += processCpuSeconds() - cpuBefore;
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count());
    refracted += engine.tileCounts().refracted;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3 / n);
  state.counters["moving"] = benchmark::Counter(refracted / n / grid.count());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * width * height * 4);
}

void copyOutput(benchmark::State& state, int width, int height) {
  Images& images = imagesFor(width, height);
  std::vector<std::uint8_t> target(images.output.size(), 2);
  const double cpuBefore = processCpuSeconds();
  for (auto _ : state) {
    std::memcpy(target.data(), images.output.data(), images.output.size());
    benchmark::ClobberMemory();
  }
  state.counters["cpu_ms"] =
      benchmark::Counter((processCpuSeconds() - cpuBefore) * 1e3 / static_cast<double>(state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * width * height * 4);
}

const bool registered = [] {
  const std::pair<int, int> sizes[] = {{1920, 1080}, {3840, 2160}};
  const std::pair<Kind, const char*> kinds[] = {
      {Kind::JoinedMixed, "joined/mixed"}, {Kind::JoinedBlended, "joined/blended"}, {Kind::ApartBlended, "apart/blended"},
      {Kind::MixEveryFrame, "joined/mix-each-frame"}};
  for (const auto& [w, h] : sizes) {
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    bench::fastestOfSeven(benchmark::RegisterBenchmark(("memcpy/" + size).c_str(), copyOutput, w, h));
    for (const auto& [kind, name] : kinds)
      for (const int threads : {1, 2, 4, 8})
        bench::fastestOfSevenTimedByHand(benchmark::RegisterBenchmark(
            (std::string("frame/") + name + "/" + size + "/threads:" + std::to_string(threads)).c_str(), engineFrame,
            kind, w, h, threads, false));
    for (const auto& [kind, name] : {kinds[0], kinds[1]})
      for (const int threads : {1, 2})
        bench::fastestOfSevenTimedByHand(benchmark::RegisterBenchmark(
            (std::string("frame/") + name + "/cold/" + size + "/threads:" + std::to_string(threads)).c_str(),
            engineFrame, kind, w, h, threads, true));
    for (const int percent : {0, 10, 50, 100})
      for (const bool skip : {true, false})
        bench::fastestOfSevenTimedByHand(
            benchmark::RegisterBenchmark(("moving/" + std::to_string(percent) + "%/" +
                                          (skip ? "skip" : "all") + "/" + size + "/threads:4")
                                             .c_str(),
                                         movingTiles, w, h, percent, skip));
  }
  return true;
}();

}  // namespace
}  // namespace marivelle::water
