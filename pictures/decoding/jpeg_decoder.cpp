#include "pictures/decoding/jpeg_decoder.h"

// jpeglib.h uses FILE and size_t without declaring them.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstring>
#include <new>

// libjpeg reports errors by calling error_exit, which must not return: we leave through
// longjmp back into decodeJpeg. Only libjpeg's C frames, our callbacks and decodeInto lie
// in between, and none of them holds an object with a destructor when it may jump, so
// nothing is skipped.

namespace marivelle::pictures {
namespace {

struct ErrorManager {
  jpeg_error_mgr pub;  // first, so libjpeg's pointer to it is a pointer to the whole
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void leave(j_common_ptr cinfo, const char* reason) {
  auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::snprintf(manager->message, sizeof manager->message, "%s", reason);
  std::longjmp(manager->jump, 1);
}

[[noreturn]] void leaveWithLibraryMessage(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, manager->message);
  std::longjmp(manager->jump, 1);
}

void printNothing(j_common_ptr) {}

// Warnings (level -1) are stepped over, except running out of data: libjpeg would go on
// with grey where the rest of the picture should be.
void handleMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  if (cinfo->err->msg_code == JWRN_JPEG_EOF) leaveWithLibraryMessage(cinfo);
  ++cinfo->err->num_warnings;
}

void limitScans(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans)
    leave(cinfo, "JPEG has too many scans");
}

// a * b / 255, rounded to nearest, for bytes.
inline std::uint8_t scaleByte(unsigned a, unsigned b) {
  const unsigned t = a * b + 128;
  return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}

// The stored values of Adobe's files are 255 - ink, so each stored colour value times the
// stored black value is already the light that is left.
void inkRowToBgrx(const JSAMPLE* cmyk, std::uint8_t* bgrx, JDIMENSION width) {
  for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, bgrx += 4) {
    const unsigned k = cmyk[3];
    bgrx[0] = scaleByte(cmyk[2], k);
    bgrx[1] = scaleByte(cmyk[1], k);
    bgrx[2] = scaleByte(cmyk[0], k);
    bgrx[3] = 0xFF;
  }
}

// Everything that may jump back to decodeJpeg. It holds no object with a destructor while
// libjpeg runs.
void decodeInto(jpeg_decompress_struct* cinfo, const DecodeLimits& limits, DecodedImage* out,
                int targetWidth, int targetHeight) {
  auto* common = reinterpret_cast<j_common_ptr>(cinfo);
  jpeg_read_header(cinfo, TRUE);
  if (!limits.allows(cinfo->image_width, cinfo->image_height))
    leave(common, "JPEG larger than allowed");

  bool ink = false;
  switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
      cinfo->out_color_space = JCS_EXT_BGRX;
      break;
    case JCS_CMYK:
    case JCS_YCCK:  // libjpeg turns YCCK into CMYK
      cinfo->out_color_space = JCS_CMYK;
      ink = true;
      break;
    default:
      leave(common, "JPEG colour space not supported");
  }
  cinfo->scale_num = static_cast<unsigned>(jpegScaleEighths(static_cast<int>(cinfo->image_width),
                                                            static_cast<int>(cinfo->image_height),
                                                            targetWidth, targetHeight));
  cinfo->scale_denom = 8;
  jpeg_calc_output_dimensions(cinfo);
  if (cinfo->output_components != 4) leave(common, "JPEG output format not available");

  const JDIMENSION width = cinfo->output_width;
  const JDIMENSION height = cinfo->output_height;
  bool allocated = true;
  try {
    out->pixels.resize(static_cast<std::size_t>(width) * height * 4);
  } catch (const std::bad_alloc&) {
    allocated = false;
  }
  if (!allocated) leave(common, "out of memory for JPEG");
  out->width = static_cast<int>(width);
  out->height = static_cast<int>(height);

  JSAMPARRAY inkRow = nullptr;
  if (ink) inkRow = (*cinfo->mem->alloc_sarray)(common, JPOOL_IMAGE, width * 4, 1);

  jpeg_start_decompress(cinfo);
  if (cinfo->output_width != width || cinfo->output_height != height)
    leave(common, "JPEG output size changed");
  while (cinfo->output_scanline < height) {
    std::uint8_t* row = out->row(static_cast<int>(cinfo->output_scanline));
    JSAMPROW target = ink ? inkRow[0] : row;
    if (jpeg_read_scanlines(cinfo, &target, 1) != 1) leave(common, "JPEG decoding stalled");
    if (ink) inkRowToBgrx(inkRow[0], row, width);
  }
  // Every pixel is out; what follows the last scan (the end marker, trailing bytes) does
  // not change the picture, so it is not read.
}

}  // namespace

int jpegScaleEighths(int imageWidth, int imageHeight, int targetWidth, int targetHeight) {
  if (imageWidth <= 0 || imageHeight <= 0 || targetWidth <= 0 || targetHeight <= 0) return 8;
  for (int n = 1; n < 8; ++n) {
    const std::int64_t w = (std::int64_t{imageWidth} * n + 7) / 8;
    const std::int64_t h = (std::int64_t{imageHeight} * n + 7) / 8;
    if (w >= targetWidth && h >= targetHeight) return n;
  }
  return 8;
}

long jpegWorkingMemory(const DecodeLimits& limits) {
  constexpr std::int64_t kBase = std::int64_t{32} << 20;  // tables, MCU rows, upsampling
  constexpr std::int64_t kCap = std::int64_t{1} << 30;
  // A progressive file keeps every coefficient of the image: 2 bytes per sample, at most
  // four full-resolution components.
  const std::int64_t pixels = std::clamp<std::int64_t>(limits.maxPixels, 0, kCap);
  return static_cast<long>(std::min(kCap, kBase + pixels * 8));
}

bool decodeJpeg(std::span<const std::uint8_t> data, const DecodeLimits& limits, DecodedImage* out,
                std::string* error, int targetWidth, int targetHeight) {
  *out = DecodedImage{};
  if (data.size() < 4) {
    if (error) *error = "JPEG too short";
    return false;
  }

  jpeg_decompress_struct cinfo{};
  ErrorManager manager{};
  jpeg_progress_mgr progress{};
  cinfo.err = jpeg_std_error(&manager.pub);
  manager.pub.error_exit = leaveWithLibraryMessage;
  manager.pub.output_message = printNothing;
  manager.pub.emit_message = handleMessage;
  progress.progress_monitor = limitScans;

  if (setjmp(manager.jump)) {
    jpeg_destroy_decompress(&cinfo);
    *out = DecodedImage{};
    if (error) *error = manager.message;
    return false;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = jpegWorkingMemory(limits);
  cinfo.progress = &progress;
  jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
  decodeInto(&cinfo, limits, out, targetWidth, targetHeight);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace marivelle::pictures
