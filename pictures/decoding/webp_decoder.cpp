/*
 * Decodes still WebP pictures by giving libwebp's incremental decoder ever longer prefixes of the
 * file and copying the rows it finishes to a RowSink. Size, memory and the sink's consent are
 * settled before the decoder is made. The decoder writes into one buffer of the whole picture,
 * from which rows are handed on in order, each once. The outer functions turn a failed allocation
 * into an error text and collect the rows into an image.
 */
#include "pictures/decoding/webp_decoder.h"

#include <webp/decode.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace marivelle::pictures {
namespace {

const char* headerProblem(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "WebP file cut short";
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory for WebP";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "WebP kind not supported";
    default:
      return "not a WebP file, or its header is damaged";
  }
}

const char* dataProblem(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_SUSPENDED:
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "WebP file cut short";
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory for WebP";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "WebP kind not supported";
    default:
      return "WebP image data damaged";
  }
}

// The incremental decoder, released on every way out.
struct Decoder {
  WebPIDecoder* idec;
  ~Decoder() {
    if (idec) WebPIDelete(idec);
  }
};

bool fail(std::string* error, const char* reason) {
  if (error) *error = reason;
  return false;
}

bool decodeInto(std::span<const std::uint8_t> data, const DecodeLimits& limits, RowSink& rows,
                std::string* error) {
  WebPBitstreamFeatures features;
  const VP8StatusCode headerStatus = WebPGetFeatures(data.data(), data.size(), &features);
  if (headerStatus != VP8_STATUS_OK) return fail(error, headerProblem(headerStatus));
  if (features.has_animation) return fail(error, "animated WebP pictures are not shown");
  const int width = features.width;
  const int height = features.height;
  if (!limits.allows(width, height)) return fail(error, "WebP larger than allowed");
  // Ours is the one buffer of the whole picture; a lossless file has libwebp hold its pixels
  // once more, at the same size.
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  // Counted in 64 bits: 4000 x 3000 pixels need 48,000,000 bytes.
  if (static_cast<std::int64_t>(rowBytes) * height > limits.maxHeldBytes)
    return fail(error, "WebP too large for the memory allowed");
  if (limits.cancelled()) return fail(error, kDecodeCancelled);
  // Declared before the decoder and so destroyed after it: libwebp's pointer into this buffer
  // stays valid until WebPIDelete has run.
  std::vector<std::uint8_t> whole;
  try {
    whole.resize(rowBytes * static_cast<std::size_t>(height));
  } catch (const std::bad_alloc&) {
    return fail(error, "out of memory for WebP");
  }
  // Every row comes with its alpha: the header's word on it is only a hint (a lossless
  // file that says it has none may still decode some), and an opaque pixel's is 0xFF.
  if (!rows.begin(width, height, RowOrder::TopDown, PixelAlpha::Straight))
    return fail(error, rows.refusal());

  WebPDecBuffer output;
  if (!WebPInitDecBuffer(&output)) return fail(error, "WebP library not usable");
  output.colorspace = MODE_BGRA;
  // The memory stays ours: libwebp writes into it but does not free it.
  output.is_external_memory = 1;
  output.u.RGBA.rgba = whole.data();
  output.u.RGBA.stride = static_cast<int>(rowBytes);
  output.u.RGBA.size = whole.size();
  const Decoder decoder{WebPINewDecoder(&output)};
  if (!decoder.idec) return fail(error, "out of memory for WebP");

  // A file of 1,000,000 bytes goes in 15,626 at a time; the + 1 keeps the division's remainder
  // from needing a 65th step. One of 30,000 bytes goes in 1024 at a time.
  const std::size_t step = std::max(kWebpFeedBytes, data.size() / kWebpFeedSteps + 1);
  std::size_t fed = 0;
  int handedOn = 0;
  VP8StatusCode status = VP8_STATUS_SUSPENDED;
  while (status == VP8_STATUS_SUSPENDED && fed < data.size()) {
    if (limits.cancelled()) return fail(error, kDecodeCancelled);
    fed = std::min(data.size(), fed + step);
    // Takes the file from its start up to fed, not just the bytes added in this step.
    status = WebPIUpdate(decoder.idec, data.data(), fed);
    if (status != VP8_STATUS_OK && status != VP8_STATUS_SUSPENDED)
      return fail(error, dataProblem(status));
    int done = 0;
    // A null return means no rows can be had yet, so this step hands none on.
    if (!WebPIDecGetRGB(decoder.idec, &done, nullptr, nullptr, nullptr)) done = 0;
    for (done = std::min(done, height); handedOn < done; ++handedOn) {
      std::uint8_t* row = rows.nextRow();
      std::memcpy(row, whole.data() + rowBytes * static_cast<std::size_t>(handedOn), rowBytes);
      rows.rowDone();
      if (limits.cancelled()) return fail(error, kDecodeCancelled);
    }
  }
  // The loop also ends when all bytes are fed and the decoder still waits for more, which means
  // the file stopped early. Success needs every row handed on as well.
  if (status != VP8_STATUS_OK || handedOn != height) return fail(error, "WebP file cut short");
  return true;
}

}  // namespace

bool decodeWebpRows(std::span<const std::uint8_t> data, const DecodeLimits& limits, RowSink& rows,
                    std::string* error) {
  if (data.empty()) return fail(error, "empty file");
  // Also catches a failed allocation thrown from the sink's own calls.
  try {
    return decodeInto(data, limits, rows, error);
  } catch (const std::bad_alloc&) {
    return fail(error, "out of memory for WebP");
  }
}

// Empties *out first, so a failed decode leaves an empty picture, where decodeTga keeps the old
// one. out must not be null.
bool decodeWebp(std::span<const std::uint8_t> data, const DecodeLimits& limits, DecodedImage* out,
                std::string* error) {
  *out = DecodedImage{};
  return decodeWholeImage(out, error,
                          [&](RowSink& rows) { return decodeWebpRows(data, limits, rows, error); });
}

}  // namespace marivelle::pictures
