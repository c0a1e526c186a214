#include "pictures/decoding/jpeg_decoder.h"

// jpeglib.h uses FILE and size_t without declaring them.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstddef>
#include <cstring>

#include "pictures/decoding/exif_orientation.h"
#include "pictures/decoding/jpeg_scans.h"
#include "pictures/decoding/oriented_rows.h"

// libjpeg reports errors by calling error_exit, which must not return: we leave through
// longjmp back into decodeWith. Only libjpeg's C frames, our callbacks, decodeInto and
// the row sink's calls lie in between, and none of them holds an object with a destructor
// when it may jump, so nothing is skipped.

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

// Warnings (level -1) are stepped over, except those that mean part of the picture is
// missing or wrong: libjpeg would go on with grey where the rest of the picture should be,
// or with blocks decoded from damaged codes.
void handleMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:       // the file ends before the picture
    case JWRN_HIT_MARKER:     // a scan's data ends before its last block
    case JWRN_HUFF_BAD_CODE:  // corrupt entropy-coded data
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:  // a restart marker lost: the blocks after it are misplaced
      leaveWithLibraryMessage(cinfo);
    default:
      ++cinfo->err->num_warnings;
  }
}

// libjpeg calls this between rows of blocks while it reads scans and between output rows.
struct ProgressWatch {
  jpeg_progress_mgr pub;  // first, so libjpeg's pointer to it is a pointer to the whole
  const DecodeLimits* limits;
};

void watchProgress(j_common_ptr cinfo) {
  const auto* watch = reinterpret_cast<ProgressWatch*>(cinfo->progress);
  if (watch->limits->cancelled()) leave(cinfo, kDecodeCancelled);
  // The scans were counted before decoding; this only guards against a walk of the markers
  // that saw fewer of them than libjpeg does.
  if (cinfo->is_decompressor &&
      reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans)
    leave(cinfo, "JPEG has too many scans");
}

// A file of more than one scan is decoded into a coefficient buffer of the whole picture
// first, which every scan then passes over: both are bounded before the work starts.
void checkScanCost(jpeg_decompress_struct* cinfo, std::span<const std::uint8_t> data,
                   const DecodeLimits& limits) {
  auto* common = reinterpret_cast<j_common_ptr>(cinfo);
  std::array<std::int64_t, 256> bytesOfComponent{};
  std::int64_t held = 0;
  for (int ci = 0; ci < cinfo->num_components; ++ci) {
    const jpeg_component_info& c = cinfo->comp_info[ci];
    // As libjpeg sizes its buffer: whole rows and columns of blocks per sampling unit.
    const auto roundUp = [](std::int64_t v, std::int64_t unit) {
      return (v + unit - 1) / unit * unit;
    };
    const std::int64_t bytes = roundUp(c.width_in_blocks, c.h_samp_factor) *
                               roundUp(c.height_in_blocks, c.v_samp_factor) *
                               static_cast<std::int64_t>(sizeof(JBLOCK));
    bytesOfComponent[static_cast<std::size_t>(c.component_id) & 0xFF] += bytes;
    held += bytes;
  }
  if (held > limits.maxHeldBytes)
    leave(common, "JPEG of several scans too large for the memory allowed");
  const JpegScans scans =
      surveyJpegScans(data, bytesOfComponent, kMaxJpegScans, limits.maxScanBytes);
  if (scans.count > kMaxJpegScans) leave(common, "JPEG has too many scans");
  if (scans.coefficientBytes > limits.maxScanBytes)
    leave(common, "JPEG scans would take too long to decode");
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

// Everything that may jump back to decodeJpegRows. It holds no object with a destructor
// while libjpeg runs.
void decodeInto(jpeg_decompress_struct* cinfo, std::span<const std::uint8_t> data,
                const DecodeLimits& limits, RowSink& rows, bool turned, int targetWidth,
                int targetHeight) {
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
  if (targetWidth <= 0 || targetHeight <= 0) {
    const PictureSize wanted = rows.wantedSize(static_cast<int>(cinfo->image_width),
                                               static_cast<int>(cinfo->image_height));
    targetWidth = wanted.width;
    targetHeight = wanted.height;
  } else if (turned) {
    // The target is the upright picture's; the scale is chosen for the stored one.
    std::swap(targetWidth, targetHeight);
  }
  cinfo->scale_num = static_cast<unsigned>(jpegScaleEighths(static_cast<int>(cinfo->image_width),
                                                            static_cast<int>(cinfo->image_height),
                                                            targetWidth, targetHeight));
  cinfo->scale_denom = 8;
  jpeg_calc_output_dimensions(cinfo);
  if (cinfo->output_components != 4) leave(common, "JPEG output format not available");
  if (jpeg_has_multiple_scans(cinfo)) checkScanCost(cinfo, data, limits);

  const JDIMENSION width = cinfo->output_width;
  const JDIMENSION height = cinfo->output_height;
  if (limits.cancelled()) leave(common, kDecodeCancelled);
  if (!rows.begin(static_cast<int>(width), static_cast<int>(height), RowOrder::TopDown))
    leave(common, rows.refusal());

  JSAMPARRAY inkRow = nullptr;
  if (ink) inkRow = (*cinfo->mem->alloc_sarray)(common, JPOOL_IMAGE, width * 4, 1);

  // From here a file of several scans is read whole, and the progress monitor watches for
  // the flag between rows of blocks.
  jpeg_start_decompress(cinfo);
  if (cinfo->output_width != width || cinfo->output_height != height)
    leave(common, "JPEG output size changed");
  while (cinfo->output_scanline < height) {
    std::uint8_t* row = rows.nextRow();
    JSAMPROW target = ink ? inkRow[0] : row;
    if (jpeg_read_scanlines(cinfo, &target, 1) != 1) leave(common, "JPEG decoding stalled");
    if (ink) inkRowToBgrx(inkRow[0], row, width);
    rows.rowDone();
    if (limits.cancelled()) leave(common, kDecodeCancelled);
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
  constexpr std::int64_t kCap = std::int64_t{1} << 40;
  // Beyond its small buffers, only a file of several scans needs more: its coefficient
  // buffer, which checkScanCost has already held to maxHeldBytes.
  return static_cast<long>(kBase + std::clamp<std::int64_t>(limits.maxHeldBytes, 0, kCap));
}

namespace {

// The upright sink lives in decodeJpegRows, a frame above the jump.
bool decodeWith(std::span<const std::uint8_t> data, const DecodeLimits& limits, RowSink& rows,
                bool turned, std::string* error, int targetWidth, int targetHeight) {
  if (data.size() < 4) {
    if (error) *error = data.empty() ? "empty file" : "JPEG too short";
    return false;
  }

  jpeg_decompress_struct cinfo{};
  ErrorManager manager{};
  ProgressWatch watch{};
  cinfo.err = jpeg_std_error(&manager.pub);
  manager.pub.error_exit = leaveWithLibraryMessage;
  manager.pub.output_message = printNothing;
  manager.pub.emit_message = handleMessage;
  watch.pub.progress_monitor = watchProgress;
  watch.limits = &limits;

  if (setjmp(manager.jump)) {
    jpeg_destroy_decompress(&cinfo);
    if (error) *error = manager.message;
    return false;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = jpegWorkingMemory(limits);
  cinfo.progress = &watch.pub;
  jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
  decodeInto(&cinfo, data, limits, rows, turned, targetWidth, targetHeight);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

bool decodeJpegRows(std::span<const std::uint8_t> data, const DecodeLimits& limits, RowSink& rows,
                    std::string* error, int targetWidth, int targetHeight) {
  // Upright before it is scaled, as the camera's Exif orientation says.
  const int orientation = jpegOrientation(data);
  OrientedRows upright(rows, orientation, limits);
  return decodeWith(data, limits, upright, orientationTurns(orientation), error, targetWidth,
                    targetHeight);
}

bool decodeJpeg(std::span<const std::uint8_t> data, const DecodeLimits& limits, DecodedImage* out,
                std::string* error, int targetWidth, int targetHeight) {
  *out = DecodedImage{};
  return decodeWholeImage(out, error, [&](RowSink& rows) {
    return decodeJpegRows(data, limits, rows, error, targetWidth, targetHeight);
  });
}

}  // namespace marivelle::pictures
