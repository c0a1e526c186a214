/*
 * Turns a block of RGBA pixels into a complete PNG held in memory, with libpng doing the
 * compression. The encoder gives libpng pointers into the caller's pixels and the address of a
 * growing byte vector. The write callback adds each finished piece to that vector, and an error
 * jumps back into the encoder, which drops the partial result.
 */
#include "png_encoder.h"

#include <png.h>

#include <csetjmp>

namespace marivelle::tools {
namespace {

void append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void flush(png_structp) {}

// libpng requires that this does not return. The jump lands at the setjmp in encodeRgbaPng.
void onError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

}  // namespace

std::optional<std::vector<std::uint8_t>> encodeRgbaPng(const std::vector<std::uint8_t>& rgba,
                                                       int width, int height) {
  if (width < 1 || height < 1 ||
      rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
    return std::nullopt;
  // Everything that needs a destructor lives outside the part libpng may jump out of.
  std::vector<std::uint8_t> out;
  // Pointers into rgba, not copies: at width 16 a row takes 64 bytes, so row 2 starts at byte 128.
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    rows[static_cast<std::size_t>(y)] =
        const_cast<png_bytep>(rgba.data() + static_cast<std::size_t>(y) * width * 4);

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
  if (png == nullptr) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return std::nullopt;
  }
  // Has to be set before the calls below, since onError jumps here from any of them.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::nullopt;
  }
  png_set_write_fn(png, &out, append, flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace marivelle::tools
