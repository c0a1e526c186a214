#include "pictures/decoding/heif_decoder.h"

#include <libheif/heif.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string_view>

namespace marivelle::pictures {
namespace {

std::uint32_t bigEndian32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

bool isBrand(const std::uint8_t* p, std::string_view brand) {
  return std::memcmp(p, brand.data(), 4) == 0;
}

// Whether the file's top-level boxes run past its end: a file cut short, which libheif
// reports as whatever box it then misses.
bool boxesRunPastTheEnd(std::span<const std::uint8_t> data) {
  std::uint64_t at = 0;
  while (at < data.size()) {
    if (data.size() - at < 8) return true;
    std::uint64_t size = bigEndian32(data.data() + at);
    if (size == 1) {
      if (data.size() - at < 16) return true;
      size = (std::uint64_t{bigEndian32(data.data() + at + 8)} << 32) |
             bigEndian32(data.data() + at + 12);
    } else if (size == 0) {
      return false;  // the last box, to the end of the file
    }
    if (size < 8) return false;  // not boxes at all: damage, not a cut
    if (size > data.size() - at) return true;
    at += size;
  }
  return false;
}

// The file as libheif reads it. libheif asks whether a range is there before it reads it
// (and takes a failed read or seek within it for a broken program: it stops the process), so
// once the cancel flag is set the answer is that the range is not there yet, which ends the
// decode at that point like a file still being written.
struct Source {
  std::span<const std::uint8_t> data;
  std::int64_t position;
  const DecodeLimits* limits;
  bool stopped;
};

std::int64_t sourcePosition(void* userdata) {
  return static_cast<Source*>(userdata)->position;
}

int readSource(void* target, std::size_t size, void* userdata) {
  auto* source = static_cast<Source*>(userdata);
  if (size == 0) return 0;  // asked for, with no buffer, between boxes
  const auto length = static_cast<std::int64_t>(source->data.size());
  if (source->position < 0 || source->position > length ||
      size > static_cast<std::uint64_t>(length - source->position))
    return 1;
  std::memcpy(target, source->data.data() + source->position, size);
  source->position += static_cast<std::int64_t>(size);
  return 0;
}

int seekSource(std::int64_t position, void* userdata) {
  auto* source = static_cast<Source*>(userdata);
  if (position < 0 || position > static_cast<std::int64_t>(source->data.size())) return 1;
  source->position = position;
  return 0;
}

heif_reader_grow_status waitForSize(std::int64_t size, void* userdata) {
  auto* source = static_cast<Source*>(userdata);
  if (source->limits->cancelled()) {
    source->stopped = true;
    return heif_reader_grow_status_timeout;
  }
  return size <= static_cast<std::int64_t>(source->data.size())
             ? heif_reader_grow_status_size_reached
             : heif_reader_grow_status_size_beyond_eof;
}

// libheif's objects, each released on every way out.
struct Objects {
  heif_context* context = nullptr;
  heif_image_handle* handle = nullptr;
  heif_decoding_options* options = nullptr;
  heif_image* image = nullptr;
  ~Objects() {
    if (image) heif_image_release(image);
    if (options) heif_decoding_options_free(options);
    if (handle) heif_image_handle_release(handle);
    if (context) heif_context_free(context);
  }
};

bool fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return false;
}

bool failWith(std::string* error, HeifKind kind, const heif_error& problem, const Source& source) {
  if (source.stopped || source.limits->cancelled()) return fail(error, kDecodeCancelled);
  const std::string name = kind == HeifKind::Avif ? "AVIF" : "HEIF";
  const std::string detail = problem.message && *problem.message ? problem.message : "no detail";
  switch (problem.subcode) {
    case heif_suberror_Security_limit_exceeded:
      return fail(error, name + " picture larger than allowed");
    case heif_suberror_End_of_data:
      return fail(error, name + " file cut short");
    case heif_suberror_Unsupported_codec:
    case heif_suberror_Unsupported_image_type:
      return fail(error, name + " picture in a coding that no installed decoder reads");
    default:
      break;
  }
  if (problem.code == heif_error_Memory_allocation_error)
    return fail(error, "out of memory for " + name);
  if (boxesRunPastTheEnd(source.data)) return fail(error, name + " file cut short");
  switch (problem.code) {
    case heif_error_Unsupported_filetype:
    case heif_error_Unsupported_feature:
      return fail(error, name + " file of a kind not supported (" + detail + ")");
    case heif_error_Decoder_plugin_error:
      return fail(error, name + " image data damaged (" + detail + ")");
    default:
      return fail(error, name + " file damaged (" + detail + ")");
  }
}

// a * 255 / alpha, for colours stored multiplied by their alpha.
void divideOutAlpha(std::uint8_t* bgra, int width) {
  for (int x = 0; x < width; ++x, bgra += 4) {
    const unsigned alpha = bgra[3];
    if (alpha == 0 || alpha == 255) continue;
    for (int c = 0; c < 3; ++c)
      bgra[c] = static_cast<std::uint8_t>(std::min(255u, (bgra[c] * 255u + alpha / 2) / alpha));
  }
}

void initialiseLibraryOnce() {
  // Reference-counted by libheif; kept for the life of the process.
  static const bool initialised = [] {
    heif_init(nullptr);
    return true;
  }();
  (void)initialised;
}

bool decodeInto(std::span<const std::uint8_t> data, HeifKind kind, const DecodeLimits& limits,
                RowSink& rows, std::string* error) {
  initialiseLibraryOnce();
  const std::string name = kind == HeifKind::Avif ? "AVIF" : "HEIF";
  Objects objects;
  objects.context = heif_context_alloc();
  if (!objects.context) return fail(error, "out of memory for " + name);
  // libheif's own check of every image in the file, against the size as coded, which may
  // run past the picture by up to a tile of a grid (or the rows and columns a codec pads).
  heif_context_set_maximum_image_size_limit(objects.context,
                                            std::clamp(limits.maxSide, 1, 0x7FFF0000) + 512);
  // Tiles are decoded here, one after another: each read of one is where a cancel is seen,
  // and only one tile is held decoded at a time.
  heif_context_set_max_decoding_threads(objects.context, 0);

  Source source{data, 0, &limits, false};
  heif_reader reader{};
  reader.reader_api_version = 1;
  reader.get_position = sourcePosition;
  reader.read = readSource;
  reader.seek = seekSource;
  reader.wait_for_file_size = waitForSize;
  heif_error result = heif_context_read_from_reader(objects.context, &reader, &source, nullptr);
  if (result.code != heif_error_Ok) return failWith(error, kind, result, source);
  result = heif_context_get_primary_image_handle(objects.context, &objects.handle);
  if (result.code != heif_error_Ok) return failWith(error, kind, result, source);

  const int width = heif_image_handle_get_width(objects.handle);
  const int height = heif_image_handle_get_height(objects.handle);
  const int codedWidth = heif_image_handle_get_ispe_width(objects.handle);
  const int codedHeight = heif_image_handle_get_ispe_height(objects.handle);
  if (!limits.allows(width, height) || codedWidth < 0 || codedHeight < 0)
    return fail(error, name + " picture larger than allowed");
  const bool alpha = heif_image_handle_has_alpha_channel(objects.handle) != 0;
  const int bits = std::max(heif_image_handle_get_luma_bits_per_pixel(objects.handle),
                            heif_image_handle_get_chroma_bits_per_pixel(objects.handle));
  // The planes as decoded, at the size as coded (taken as unsubsampled: the header does not
  // say), and the picture they become.
  const std::int64_t planeBytes = (bits > 8 ? 2 : 1) * (alpha ? 4 : 3);
  const std::int64_t pictureBytes = alpha ? 4 : 3;
  const std::int64_t codedPixels =
      std::max(std::int64_t{codedWidth} * codedHeight, std::int64_t{width} * height);
  if (codedPixels * planeBytes > limits.maxHeldBytes ||
      std::int64_t{width} * height * pictureBytes > limits.maxHeldBytes)
    return fail(error, name + " picture too large for the memory allowed");
  if (limits.cancelled()) return fail(error, kDecodeCancelled);
  if (!rows.begin(width, height, RowOrder::TopDown,
                  alpha ? PixelAlpha::Straight : PixelAlpha::Opaque))
    return fail(error, rows.refusal());

  objects.options = heif_decoding_options_alloc();
  if (!objects.options) return fail(error, "out of memory for " + name);
  objects.options->ignore_transformations = 0;
  if (objects.options->version >= 2) objects.options->convert_hdr_to_8bit = 1;
  result = heif_decode_image(objects.handle, &objects.image, heif_colorspace_RGB,
                             alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                             objects.options);
  if (result.code != heif_error_Ok) return failWith(error, kind, result, source);
  if (limits.cancelled()) return fail(error, kDecodeCancelled);

  const int channels = alpha ? 4 : 3;
  int stride = 0;
  const std::uint8_t* plane =
      heif_image_get_plane_readonly(objects.image, heif_channel_interleaved, &stride);
  if (!plane || heif_image_get_width(objects.image, heif_channel_interleaved) != width ||
      heif_image_get_height(objects.image, heif_channel_interleaved) != height ||
      heif_image_get_bits_per_pixel(objects.image, heif_channel_interleaved) != 8 * channels ||
      stride < width * channels)
    return fail(error, name + " picture decoded to another size than its header says");
  const bool premultiplied = alpha && heif_image_is_premultiplied_alpha(objects.image);

  for (int y = 0; y < height; ++y) {
    const std::uint8_t* from = plane + static_cast<std::size_t>(stride) * y;
    std::uint8_t* to = rows.nextRow();
    for (int x = 0; x < width; ++x, from += channels, to += 4) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
      to[3] = alpha ? from[3] : 0xFF;
    }
    if (premultiplied) divideOutAlpha(to - 4 * static_cast<std::size_t>(width), width);
    rows.rowDone();
    if (limits.cancelled()) return fail(error, kDecodeCancelled);
  }
  return true;
}

}  // namespace

HeifKind heifKind(std::span<const std::uint8_t> data) {
  if (data.size() < 16 || !isBrand(data.data() + 4, "ftyp")) return HeifKind::None;
  const std::size_t boxSize = std::min<std::size_t>(bigEndian32(data.data()), data.size());
  bool image = false;
  // The major brand, then the compatible ones after the minor version.
  for (std::size_t at = 8; at + 4 <= boxSize; at += at == 8 ? 8 : 4) {
    const std::uint8_t* brand = data.data() + at;
    if (isBrand(brand, "avif") || isBrand(brand, "avis")) return HeifKind::Avif;
    for (std::string_view known : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"})
      image = image || isBrand(brand, known);
  }
  return image ? HeifKind::Heic : HeifKind::None;
}

bool decodeHeifRows(std::span<const std::uint8_t> data, const DecodeLimits& limits, RowSink& rows,
                    std::string* error) {
  if (data.empty()) return fail(error, "empty file");
  const HeifKind kind = heifKind(data);
  if (kind == HeifKind::None) return fail(error, "not a HEIF or AVIF file");
  try {
    return decodeInto(data, kind, limits, rows, error);
  } catch (const std::bad_alloc&) {
    return fail(error,
                kind == HeifKind::Avif ? "out of memory for AVIF" : "out of memory for HEIF");
  }
}

bool decodeHeif(std::span<const std::uint8_t> data, const DecodeLimits& limits, DecodedImage* out,
                std::string* error) {
  *out = DecodedImage{};
  return decodeWholeImage(out, error,
                          [&](RowSink& rows) { return decodeHeifRows(data, limits, rows, error); });
}

}  // namespace marivelle::pictures
