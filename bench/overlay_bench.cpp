// Desktop mode's overlay conversion at screen sizes, every path, beside a plain memcpy of
// the source image (the output image, W x H x 4 bytes) in the same run. The YUV kernels
// write half the bytes they read; the copy kernels are the conversion into an overlay laid
// out as the image is (the X desktop's), and write what they read. Then desktop mode's frame
// with only the parts the water changed converted (0, 10, 50 and 100 % of its tiles, in the
// rectangles the presenter hands over), against the whole conversion, in both layouts.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/changed_tiles.h"
#include "bench/repetitions.h"
#include "desktop/overlay_conversion.h"
#include "kernels/overlay_kernels.h"

namespace marivelle::kernels {
namespace {

// Rows 64-byte aligned, as the output image and the overlay memory are.
struct Images {
  int width, height;
  std::vector<std::uint8_t> source, yuv, rgb, copy;
  std::uint8_t *src, *yuvOut, *rgbOut, *copyOut;
  static std::uint8_t* aligned(std::vector<std::uint8_t>& v) {
    return reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(v.data()) + 63) / 64 *
                                           64);
  }
  Images(int w, int h) : width(w), height(h) {
    const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    source.resize(4 * pixels + 64);
    yuv.resize(2 * pixels + 64, 1);  // touched now, so no page is first written while timing
    rgb.resize(4 * pixels + 64, 1);
    copy.resize(4 * pixels + 64, 1);
    src = aligned(source);
    yuvOut = aligned(yuv);
    rgbOut = aligned(rgb);
    copyOut = aligned(copy);
    std::uint32_t state = 0x2545F491u;
    for (std::size_t i = 0; i < 4 * pixels; ++i) {
      state = state * 1664525u + 1013904223u;
      src[i] = static_cast<std::uint8_t>(state >> 24);
    }
  }
  std::int64_t sourceBytes() const { return 4 * static_cast<std::int64_t>(width) * height; }
};

Images& imagesFor(int width, int height) {
  static std::map<std::pair<int, int>, std::unique_ptr<Images>> cache;
  auto& slot = cache[{width, height}];
  if (!slot) slot = std::make_unique<Images>(width, height);
  return *slot;
}

void yuv(benchmark::State& state, SimdPath path, YuvOrder order, int width, int height) {
  if (!simdPathSupported(path)) {
    state.SkipWithError("path not available on this processor");
    return;
  }
  Images& im = imagesFor(width, height);
  const OverlayKernels& k = overlayKernels(path);
  for (auto _ : state) {
    k.yuvRows({im.src, 4 * width, im.yuvOut, 2 * width, width, height}, order);
    benchmark::DoNotOptimize(im.yuvOut);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * im.sourceBytes());
}

void rgb(benchmark::State& state, SimdPath path, int width, int height) {
  if (!simdPathSupported(path)) {
    state.SkipWithError("path not available on this processor");
    return;
  }
  Images& im = imagesFor(width, height);
  const OverlayKernels& k = overlayKernels(path);
  for (auto _ : state) {
    k.copyRows({im.src, 4 * width, im.rgbOut, 4 * width, width, height});
    benchmark::DoNotOptimize(im.rgbOut);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * im.sourceBytes());
}

void copy(benchmark::State& state, int width, int height) {
  Images& im = imagesFor(width, height);
  for (auto _ : state) {
    std::memcpy(im.copyOut, im.src, static_cast<std::size_t>(im.sourceBytes()));
    benchmark::DoNotOptimize(im.copyOut);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * im.sourceBytes());
}

// Desktop mode's conversion, whole or of the changed parts alone, on the path in force.
void parts(benchmark::State& state, bool yuvOverlay, int percent, int width, int height) {
  Images& im = imagesFor(width, height);
  const gfx::SurfaceDesc desc{gfx::Format::X8R8G8B8, width, height};
  const gfx::LockedRect source{4 * width, im.src};
  const platform::OverlayLock overlay =
      yuvOverlay
          ? platform::OverlayLock{im.yuvOut, 2 * width, width, height,
                                  platform::fourCCFormat(platform::kFourCCYuy2)}
          : platform::OverlayLock{im.rgbOut, 4 * width, width, height,
                                  platform::rgbFormat(32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu)};
  const desktop::OverlayFormat format =
      yuvOverlay ? desktop::OverlayFormat::Yuy2 : desktop::OverlayFormat::Rgb;
  std::vector<gfx::PixelRect> changed;
  std::int64_t pixels = 0;
  for (const water::PixelRect& r : bench::changedRects(width, height, percent)) {
    changed.push_back({r.left, r.top, r.right, r.bottom});
    pixels += std::int64_t{r.right - r.left} * (r.bottom - r.top);
  }
  for (auto _ : state) {
    const bool ok = percent < 0
                        ? desktop::convertToOverlay(desc, source, overlay, format)
                        : desktop::convertPartsToOverlay(desc, source, overlay, format, changed);
    benchmark::DoNotOptimize(ok);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 4 *
                          (percent < 0 ? std::int64_t{width} * height : pixels));
}

const bool registered = [] {
  constexpr std::pair<int, int> kSizes[] = {{1920, 1080}, {3840, 2160}};
  constexpr SimdPath kPaths[] = {SimdPath::Scalar, SimdPath::Sse2, SimdPath::Avx2};
  for (const auto& [w, h] : kSizes) {
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    for (const auto& [order, label] :
         {std::pair{YuvOrder::Yuy2, "yuy2"}, std::pair{YuvOrder::Uyvy, "uyvy"}})
      for (const SimdPath path : kPaths) {
        const std::string name =
            std::string(label) + "/" + std::string(simdPathName(path)) + "/" + size;
        bench::fastestOfSeven(benchmark::RegisterBenchmark(name.c_str(), yuv, path, order, w, h));
      }
    for (const SimdPath path : kPaths) {
      const std::string name = "rgb/" + std::string(simdPathName(path)) + "/" + size;
      bench::fastestOfSeven(benchmark::RegisterBenchmark(name.c_str(), rgb, path, w, h));
    }
    bench::fastestOfSeven(benchmark::RegisterBenchmark(("memcpy/" + size).c_str(), copy, w, h));
    for (const auto& [yuvOverlay, label] : {std::pair{true, "yuy2"}, std::pair{false, "rgb"}}) {
      const std::string base = std::string("frame/") + label + "/";
      bench::fastestOfSeven(benchmark::RegisterBenchmark((base + "whole/" + size).c_str(), parts,
                                                         yuvOverlay, -1, w, h));
      for (const int percent : {0, 10, 50, 100})
        bench::fastestOfSeven(benchmark::RegisterBenchmark(
            (base + "changed" + std::to_string(percent) + "/" + size).c_str(), parts, yuvOverlay,
            percent, w, h));
    }
  }
  return true;
}();

}  // namespace
}  // namespace marivelle::kernels
