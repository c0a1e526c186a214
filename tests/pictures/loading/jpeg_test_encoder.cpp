/*
 * Compresses raw samples into a complete JPEG in memory with libjpeg. The colour choice settles
 * component count, input space and stored space together, so the three must stay in step. The
 * calls follow libjpeg's required order, and since an error ends the process, no failure path has
 * to release anything.
 */
#include "tests/pictures/loading/jpeg_test_encoder.h"

// jpeglib.h uses FILE and size_t without declaring them.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cstdlib>

namespace marivelle::pictures::testing {
namespace {

// Test inputs are well formed, so any libjpeg error is a broken test: fail loudly.
[[noreturn]] void abortOnError(j_common_ptr cinfo) {
  char message[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, message);
  std::fprintf(stderr, "test JPEG encoder: %s\n", message);
  std::abort();
}

}  // namespace

std::vector<std::uint8_t> encodeTestJpeg(const std::vector<std::uint8_t>& samples, int width,
                                         int height, StoredColours colours) {
  const int components = colours == StoredColours::Ycck ? 4 : 3;
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  errors.error_exit = abortOnError;
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = colours == StoredColours::Ycck ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // Must come after jpeg_set_defaults, which would choose YCbCr for RGB input and plain CMYK for
  // CMYK input.
  jpeg_set_colorspace(&cinfo, colours == StoredColours::Ycck ? JCS_YCCK : JCS_RGB);
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg advances next_scanline itself as it takes each row. Its row type is not const, hence
    // the cast, though compressing only reads the samples.
    JSAMPROW row = const_cast<JSAMPROW>(
        samples.data() + static_cast<std::size_t>(cinfo.next_scanline) * width * components);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // The size is final only after jpeg_finish_compress, and the malloc'd buffer belongs to the
  // caller.
  std::vector<std::uint8_t> file(buffer, buffer + size);
  std::free(buffer);
  return file;
}

}  // namespace marivelle::pictures::testing
