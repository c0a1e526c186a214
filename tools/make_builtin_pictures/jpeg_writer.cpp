#include "jpeg_writer.h"

// jpeglib.h uses FILE and size_t without declaring them.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <cstdlib>
#include <memory>

namespace marivelle::tools {
namespace {

struct Output {
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
};

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

[[noreturn]] void leave(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Everything that may jump back; it holds no object with a destructor while libjpeg runs.
void compress(jpeg_compress_struct* cinfo, const std::vector<std::uint8_t>& rgb, int width,
              int height, int quality, unsigned char** buffer, unsigned long* size) {
  jpeg_mem_dest(cinfo, buffer, size);
  cinfo->image_width = static_cast<JDIMENSION>(width);
  cinfo->image_height = static_cast<JDIMENSION>(height);
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_RGB;
  jpeg_set_defaults(cinfo);  // baseline, YCbCr, 2x2 subsampled chroma, the exact integer DCT
  jpeg_set_quality(cinfo, quality, TRUE);
  cinfo->optimize_coding = TRUE;
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    const std::size_t offset = static_cast<std::size_t>(cinfo->next_scanline) * width * 3;
    JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + offset);
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encodeBaselineJpeg(const std::vector<std::uint8_t>& rgb,
                                                            int width, int height, int quality) {
  if (width < 1 || height < 1 || rgb.size() != static_cast<std::size_t>(width) * height * 3)
    return std::nullopt;
  jpeg_compress_struct cinfo{};
  ErrorManager manager{};
  cinfo.err = jpeg_std_error(&manager.pub);
  manager.pub.error_exit = leave;
  // libjpeg's memory destination mallocs the file; the pointer lives outside this frame so
  // that its value is certain after a jump.
  const auto output = std::make_unique<Output>();
  if (setjmp(manager.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(output->buffer);
    return std::nullopt;
  }
  jpeg_create_compress(&cinfo);
  compress(&cinfo, rgb, width, height, quality, &output->buffer, &output->size);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> file(output->buffer, output->buffer + output->size);
  std::free(output->buffer);
  return file;
}

}  // namespace marivelle::tools
