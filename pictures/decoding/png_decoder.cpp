#include "pictures/decoding/png_decoder.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

// libpng reports errors through onError, which must not return: we leave through
// png_longjmp back into decodeWith. Only libpng's C frames, our callbacks, decodeInto and
// the row sink's calls lie in between, and none of them holds an object with a destructor
// when it may jump. The buffer an interlaced picture needs is therefore owned by
// decodePngRows, a frame above the jump, and only filled here.

namespace marivelle::pictures {
namespace {

// Chunks libpng keeps (text, suggested palettes, unknown ones it stores) beyond which it
// stops keeping them; a picture file has no use for more.
constexpr png_uint_32 kMaxCachedChunks = 128;

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t offset;
  char message[160];
};

void readBytes(png_structp png, png_bytep target, std::size_t length) {
  auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
  if (length > reader->size - reader->offset) png_error(png, "PNG data cut short");
  std::memcpy(target, reader->data + reader->offset, length);
  reader->offset += length;
}

[[noreturn]] void onError(png_structp png, png_const_charp message) {
  auto* reader = static_cast<Reader*>(png_get_error_ptr(png));
  std::snprintf(reader->message, sizeof reader->message, "%s", message ? message : "PNG error");
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void decodeInto(png_structp png, png_infop info, const DecodeLimits& limits, RowSink& rows,
                std::vector<std::uint8_t>* whole) {
  const auto sideLimit = static_cast<png_uint_32>(std::clamp(limits.maxSide, 1, 0x7FFFFFFF));
  png_set_user_limits(png, sideLimit, sideLimit);
  png_set_chunk_cache_max(png, kMaxCachedChunks);
  png_set_chunk_malloc_max(png, kMaxPngChunkBytes);

  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
  if (!limits.allows(width, height)) png_error(png, "PNG larger than allowed");

  // A picture with transparency keeps its alpha, to be shown over black.
  const bool alpha =
      (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
  png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  if (png_get_rowbytes(png, info) != rowBytes) png_error(png, "PNG output format not available");

  // An interlaced picture is complete only after its last pass, each pass adding its pixels
  // to what the earlier ones left in every row: it is decoded whole, then handed on.
  if (passes > 1) {
    if (static_cast<std::int64_t>(rowBytes) * height > limits.maxHeldBytes)
      png_error(png, "interlaced PNG too large for the memory allowed");
    bool allocated = true;
    try {
      whole->resize(rowBytes * height);
    } catch (const std::bad_alloc&) {
      allocated = false;
    }
    if (!allocated) png_error(png, "out of memory for PNG");
  }
  if (limits.cancelled()) png_error(png, kDecodeCancelled);
  if (!rows.begin(static_cast<int>(width), static_cast<int>(height), RowOrder::TopDown,
                  alpha ? PixelAlpha::Straight : PixelAlpha::Opaque))
    png_error(png, rows.refusal());

  if (passes > 1) {
    for (int pass = 0; pass < passes; ++pass)
      for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, whole->data() + rowBytes * y, nullptr);
        if (limits.cancelled()) png_error(png, kDecodeCancelled);
      }
    for (png_uint_32 y = 0; y < height; ++y) {
      std::memcpy(rows.nextRow(), whole->data() + rowBytes * y, rowBytes);
      rows.rowDone();
      if (limits.cancelled()) png_error(png, kDecodeCancelled);
    }
  } else {
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, rows.nextRow(), nullptr);
      rows.rowDone();
      if (limits.cancelled()) png_error(png, kDecodeCancelled);
    }
  }
  // What follows the image data (text, the end chunk) does not change the picture.
}

// whole lives in the caller's frame, out of reach of the jump.
bool decodeWith(std::span<const std::uint8_t> data, const DecodeLimits& limits, RowSink& rows,
                std::string* error, std::vector<std::uint8_t>* whole) {
  Reader reader{data.data(), data.size(), 0, {}};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, onError, onWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    if (error) *error = "out of memory for PNG";
    return false;
  }

  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    if (error) *error = reader.message;
    return false;
  }
  png_set_read_fn(png, &reader, readBytes);
  decodeInto(png, info, limits, rows, whole);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

bool decodePngRows(std::span<const std::uint8_t> data, const DecodeLimits& limits, RowSink& rows,
                   std::string* error) {
  if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) {
    if (error) *error = data.empty() ? "empty file" : "not a PNG file";
    return false;
  }
  std::vector<std::uint8_t> whole;
  return decodeWith(data, limits, rows, error, &whole);
}

bool decodePng(std::span<const std::uint8_t> data, const DecodeLimits& limits, DecodedImage* out,
               std::string* error) {
  *out = DecodedImage{};
  return decodeWholeImage(out, error,
                          [&](RowSink& rows) { return decodePngRows(data, limits, rows, error); });
}

}  // namespace marivelle::pictures
