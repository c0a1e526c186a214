// Loading a picture to a 1920 x 1080 screen: a 4000 x 3000 camera JPEG (decoded at a
// reduced DCT scale, then resampled) and a 1920 x 1080 PNG (decoded, then copied as it
// is), each split into decode and resample, beside a plain copy of the 1920 x 1080 x 4
// output. Every benchmark reports that output as its bytes processed, so a rate over the
// copy's says how many copies' worth of time a step costs.
//
// A 6000 x 4000 JPEG and PNG are shown on the screen both ways: decoded whole and then
// stretched, as pictures were loaded before, and row by row into the resampler, as
// loadPicture does it. Both report the most memory in use at once besides the 7.9 MiB
// screen picture they write into (counted over every allocation, libjpeg's and libpng's
// included), in MiB and as a multiple of that screen picture.
//
// The same 6000 x 4000 photograph as WebP (lossy and lossless), HEIC and AVIF is shown row by
// row too, beside the JPEG: ratios of their times to the JPEG's say what the newer formats
// cost. The JPEG is decoded at a reduced DCT scale, which none of them has, so it is also
// timed at full size (JpegFullSize6000x4000), the fairer measure of one decoder against
// another. The files are encoded once, before the first of these runs (the AVIF, with aom's
// fastest settings, takes the longest).

#include <benchmark/benchmark.h>
#include <png.h>

// jpeglib.h uses FILE and size_t without declaring them.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "harness/memory_probe.h"
#include "harness/webp_heif_files.h"
#include "pictures/decoding/jpeg_decoder.h"
#include "pictures/decoding/load_picture.h"
#include "pictures/decoding/picture_decoder.h"
#include "pictures/decoding/png_decoder.h"
#include "pictures/decoding/resampler.h"
#include "pictures/picture_image.h"

namespace marivelle::pictures {
namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr int kPitch = kScreenWidth * 4;

// Photograph-like content: smooth light with fine detail over it, so the entropy coders
// have real work to do.
std::vector<std::uint8_t> photoRgb(int width, int height) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  std::uint32_t state = 0x9E3779B9u;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      const int grain = static_cast<int>(state >> 28) - 8;
      std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      p[0] = static_cast<std::uint8_t>(std::clamp(60 + 150 * x / width + grain, 0, 255));
      p[1] = static_cast<std::uint8_t>(std::clamp(90 + 120 * y / height + grain, 0, 255));
      p[2] = static_cast<std::uint8_t>(
          std::clamp(200 - 90 * (x + y) / (width + height) + grain, 0, 255));
    }
  return rgb;
}

[[noreturn]] void abortOnJpegError(j_common_ptr) {
  std::abort();
}

std::vector<std::uint8_t> encodeJpeg(int width, int height) {
  const auto rgb = photoRgb(width, height);
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  errors.error_exit = abortOnJpegError;
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 88, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row =
        const_cast<JSAMPROW>(&rgb[static_cast<std::size_t>(cinfo.next_scanline) * width * 3]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> file(buffer, buffer + size);
  std::free(buffer);
  return file;
}

std::vector<std::uint8_t> encodePng(int width, int height) {
  const auto rgb = photoRgb(width, height);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) std::abort();
  std::vector<std::uint8_t> file(size);
  if (!png_image_write_to_memory(&image, file.data(), &size, 0, rgb.data(), 0, nullptr))
    std::abort();
  file.resize(size);
  return file;
}

const std::vector<std::uint8_t>& cameraJpeg() {
  static const auto file = encodeJpeg(4000, 3000);
  return file;
}

const std::vector<std::uint8_t>& screenPng() {
  static const auto file = encodePng(kScreenWidth, kScreenHeight);
  return file;
}

void reportOutputBytes(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * std::int64_t{kPitch} * kScreenHeight);
}

DecodedImage decodeOrFail(benchmark::State& state, const std::vector<std::uint8_t>& file) {
  DecodedImage image;
  std::string error;
  if (!decodePicture(file, {}, &image, &error, kScreenWidth, kScreenHeight))
    state.SkipWithError(error.c_str());
  return image;
}

void BM_Copy1080p(benchmark::State& state) {
  std::vector<std::uint8_t> from(static_cast<std::size_t>(kPitch) * kScreenHeight, 1);
  std::vector<std::uint8_t> to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  reportOutputBytes(state);
}
BENCHMARK(BM_Copy1080p);

// The input files are made before each benchmark's timing starts (they are made once).

// Decoding alone, and decoding with the stretch to the screen, for one input file each.
using InputFile = const std::vector<std::uint8_t>& (*)();

void BM_Decode(benchmark::State& state, InputFile input) {
  const auto& file = input();
  for (auto _ : state) {
    DecodedImage image = decodeOrFail(state, file);
    benchmark::DoNotOptimize(image.pixels.data());
  }
  reportOutputBytes(state);
}

void BM_DecodeAndResample(benchmark::State& state, InputFile input) {
  const auto& file = input();
  std::vector<std::uint8_t> screen(static_cast<std::size_t>(kPitch) * kScreenHeight);
  for (auto _ : state) {
    const DecodedImage image = decodeOrFail(state, file);
    resamplePicture(image, kScreenWidth, kScreenHeight, kPitch, screen.data());
    benchmark::DoNotOptimize(screen.data());
  }
  reportOutputBytes(state);
}

BENCHMARK_CAPTURE(BM_Decode, Jpeg4000x3000ForScreen, cameraJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeAndResample, Jpeg4000x3000, cameraJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, Png1920x1080, screenPng)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeAndResample, Png1920x1080, screenPng)->Unit(benchmark::kMillisecond);

void BM_JpegResampleToScreen(benchmark::State& state) {
  const DecodedImage image = decodeOrFail(state, cameraJpeg());  // 2000 x 1500 at 4/8
  std::vector<std::uint8_t> screen(static_cast<std::size_t>(kPitch) * kScreenHeight);
  for (auto _ : state) {
    resamplePicture(image, kScreenWidth, kScreenHeight, kPitch, screen.data());
    benchmark::DoNotOptimize(screen.data());
  }
  reportOutputBytes(state);
}
BENCHMARK(BM_JpegResampleToScreen)->Unit(benchmark::kMillisecond);

// Without DCT scaling, for what it saves: the full 4000 x 3000 decode and the 2x resample.
void BM_JpegFullSizeDecodeAndResample(benchmark::State& state) {
  const auto& file = cameraJpeg();
  std::vector<std::uint8_t> screen(static_cast<std::size_t>(kPitch) * kScreenHeight);
  for (auto _ : state) {
    DecodedImage image;
    std::string error;
    if (!decodeJpeg(file, {}, &image, &error)) state.SkipWithError(error.c_str());
    resamplePicture(image, kScreenWidth, kScreenHeight, kPitch, screen.data());
    benchmark::DoNotOptimize(screen.data());
  }
  reportOutputBytes(state);
}
BENCHMARK(BM_JpegFullSizeDecodeAndResample)->Unit(benchmark::kMillisecond);

// The resampler's own cost when it has to filter: a 1920 x 1080 picture to a screen of
// another shape (1680 x 1050), both directions at once.
void BM_ResampleStretch1080pTo1050p(benchmark::State& state) {
  const DecodedImage image = decodeOrFail(state, screenPng());
  std::vector<std::uint8_t> screen(static_cast<std::size_t>(1680 * 4) * 1050);
  for (auto _ : state) {
    resamplePicture(image, 1680, 1050, 1680 * 4, screen.data());
    benchmark::DoNotOptimize(screen.data());
  }
  reportOutputBytes(state);
}
BENCHMARK(BM_ResampleStretch1080pTo1050p)->Unit(benchmark::kMillisecond);

const std::vector<std::uint8_t>& photoJpeg() {
  static const auto file = encodeJpeg(6000, 4000);
  return file;
}

const std::vector<std::uint8_t>& photoPng() {
  static const auto file = encodePng(6000, 4000);
  return file;
}

void reportPeak(benchmark::State& state, std::int64_t peak) {
  constexpr double kMiB = 1 << 20;
  state.counters["peak_MiB"] = static_cast<double>(peak) / kMiB;
  state.counters["peak_per_screen"] =
      static_cast<double>(peak) / (static_cast<double>(kPitch) * kScreenHeight);
}

// The path before: the whole picture decoded at its own size (or its DCT scale), then
// stretched.
void BM_ShowWholePicture(benchmark::State& state, InputFile input) {
  const auto& file = input();
  std::vector<std::uint8_t> screen(static_cast<std::size_t>(kPitch) * kScreenHeight);
  const harness::MemoryProbe probe;
  for (auto _ : state) {
    const DecodedImage image = decodeOrFail(state, file);
    resamplePicture(image, kScreenWidth, kScreenHeight, kPitch, screen.data());
    benchmark::DoNotOptimize(screen.data());
  }
  reportPeak(state, probe.peak());
  reportOutputBytes(state);
}

// The path now: rows stretched as they are decoded.
void BM_ShowRowByRow(benchmark::State& state, InputFile input) {
  const auto& file = input();
  PictureImage screen;
  screen.allocate(kScreenWidth, kScreenHeight, kPitch);
  std::string why;
  why.reserve(256);
  const harness::MemoryProbe probe;
  for (auto _ : state) {
    if (!loadPicture(std::span<const std::uint8_t>(file), &screen, {}, &why))
      state.SkipWithError(why.c_str());
    benchmark::DoNotOptimize(screen.pixels.data());
  }
  reportPeak(state, probe.peak());
  reportOutputBytes(state);
}

BENCHMARK_CAPTURE(BM_ShowWholePicture, Jpeg6000x4000, photoJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShowRowByRow, Jpeg6000x4000, photoJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShowWholePicture, Png6000x4000, photoPng)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShowRowByRow, Png6000x4000, photoPng)->Unit(benchmark::kMillisecond);

harness::RgbPicture photoPicture(int width, int height) {
  return {width, height, false, photoRgb(width, height)};
}

const std::vector<std::uint8_t>& photoWebpLossy() {
  static const auto file = harness::encodeWebp(photoPicture(6000, 4000), false, 85, 4);
  return file;
}

const std::vector<std::uint8_t>& photoWebpLossless() {
  static const auto file = harness::encodeWebp(photoPicture(6000, 4000), true, 25, 1);
  return file;
}

const std::vector<std::uint8_t>& photoHeic() {
  static const auto file =
      harness::encodeHeif(photoPicture(6000, 4000), harness::HeifCoding::Hevc, 80);
  return file;
}

const std::vector<std::uint8_t>& photoAvif() {
  static const auto file =
      harness::encodeHeif(photoPicture(6000, 4000), harness::HeifCoding::Av1, 80);
  return file;
}

// The JPEG without its DCT scaling: every one of its 24 megapixels decoded and stretched.
void BM_ShowJpegFullSize(benchmark::State& state) {
  const auto& file = photoJpeg();
  std::vector<std::uint8_t> screen(static_cast<std::size_t>(kPitch) * kScreenHeight);
  const harness::MemoryProbe probe;
  for (auto _ : state) {
    RowResampler stretch(kScreenWidth, kScreenHeight, kPitch, screen.data(), {});
    std::string error;
    if (!decodeJpegRows(file, {}, stretch, &error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(screen.data());
  }
  reportPeak(state, probe.peak());
  reportOutputBytes(state);
}
BENCHMARK(BM_ShowJpegFullSize)
    ->Name("BM_ShowRowByRow/JpegFullSize6000x4000")
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_ShowRowByRow, WebpLossy6000x4000, photoWebpLossy)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShowRowByRow, WebpLossless6000x4000, photoWebpLossless)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShowRowByRow, Heic6000x4000, photoHeic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShowRowByRow, Avif6000x4000, photoAvif)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace marivelle::pictures
