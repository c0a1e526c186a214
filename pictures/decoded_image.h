#pragma once
// A picture file decoded at its own size, before it is stretched to the screen: rows of
// width x 4 bytes, blue, green, red and 0xFF. A picture with alpha is here as it shows
// over black (decoding/row_sink.h).

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace marivelle::pictures {

struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * 4 * height bytes

  std::uint8_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width * 4; }
  const std::uint8_t* row(int y) const {
    return pixels.data() + static_cast<std::size_t>(y) * width * 4;
  }
};

// The reason a decode gives when it was stopped through DecodeLimits::cancel.
inline constexpr char kDecodeCancelled[] = "cancelled";

// Picture files come from anywhere: their sizes are checked against these before anything
// is allocated. Fuzzers and tests pass smaller ones.
struct DecodeLimits {
  int maxSide = 32768;
  std::int64_t maxPixels = std::int64_t{512} << 20;
  // The most one working buffer of a decode may take besides the picture it gives: the
  // whole-image buffer a progressive JPEG or an interlaced PNG needs before its first row
  // is complete, the whole picture libwebp or libheif decodes into, or the source rows the
  // resampler keeps while it shrinks. A small file may
  // claim a huge picture; what would need more is refused before it is allocated.
  std::int64_t maxHeldBytes = std::int64_t{256} << 20;
  // A progressive JPEG passes over the coefficients of the components in each scan: the
  // bytes all its scans pass over together, counted from the file before any is decoded.
  // Real files pass over their coefficients five or six times; a few kilobytes of empty
  // scans can ask for thousands of passes.
  std::int64_t maxScanBytes = std::int64_t{2} << 30;
  // When set, another thread may store true to stop the decode: it then ends within a row
  // (or a row of blocks) and fails with kDecodeCancelled, freeing what it held.
  const std::atomic<bool>* cancel = nullptr;

  bool allows(std::int64_t width, std::int64_t height) const {
    return width >= 1 && height >= 1 && width <= maxSide && height <= maxSide &&
           width * height <= maxPixels;
  }
  bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
};

// Every decoder: true and the image, or false with a one-line reason when the bytes are not
// a picture of its kind, are damaged, exceed the limits or the decode was cancelled. Never
// more than the limits allow is allocated, whatever the header claims.
using DecodeFunction = bool (*)(std::span<const std::uint8_t> data, const DecodeLimits& limits,
                                DecodedImage* out, std::string* error);

}  // namespace marivelle::pictures
