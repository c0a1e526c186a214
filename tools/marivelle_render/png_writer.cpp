/*
 * Converts a frame of 4-byte pixels to packed RGB in memory and hands the rows to libpng. A libpng
 * error arrives in onPngError, which stores the message in the caller's string and jumps back into
 * writePng, where the structs are freed and false is returned. The File holder closes the stream
 * on each return after the open.
 */
#include "tools/marivelle_render/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace marivelle::render {
namespace {

struct File {
  std::FILE* f = nullptr;
  ~File() {
    if (f) std::fclose(f);
  }
};

void onPngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  if (error) *error = message ? message : "libpng failed";
  // libpng requires that an error handler does not return, so this jumps to the setjmp in
  // writePng.
  png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

}  // namespace

bool writePng(const std::string& path, const std::uint8_t* bgrx, int pitch, int width, int height,
              std::string* error) {
  if (bgrx == nullptr || width < 1 || height < 1 || pitch < 4 * width) {
    *error = "no frame to write";
    return false;
  }
  // Every row first: nothing that needs a destructor may live across libpng's longjmp.
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * 3 * height);
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* s = bgrx + static_cast<std::size_t>(y) * pitch;
    std::uint8_t* d = rgb.data() + static_cast<std::size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x, s += 4, d += 3) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
    // The row pointers refer into `rgb`, which must not be resized from here on.
    rows[static_cast<std::size_t>(y)] = rgb.data() + static_cast<std::size_t>(y) * width * 3;
  }

  File file;
  file.f = std::fopen(path.c_str(), "wb");
  if (!file.f) {
    *error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, onPngError, onPngWarning);
  if (!png) {
    *error = "libpng cannot start";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    *error = "libpng cannot start";
    return false;
  }
  // `png` and `info` are set before setjmp and not changed until they are destroyed, so they still
  // hold their values after a jump.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    if (error->empty()) *error = "libpng failed";
    return false;
  }
  png_init_io(png, file.f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);

  // Flushing brings out a late failure, such as a full disk, while it can still be reported; the
  // destructor ignores what fclose returns.
  if (std::fflush(file.f) != 0 || std::ferror(file.f)) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace marivelle::render
