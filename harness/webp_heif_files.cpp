/*
 * Builds WebP, HEIC and AVIF files as byte vectors in memory and patches the size fields in such
 * vectors. The encoders read tightly packed RGB or RGBA rows, such as flatPicture makes, and
 * return the finished file. The withDeclared functions take a file by value, overwrite its size
 * bytes and return it with the coded picture data unchanged. A failed check ends the process, so a
 * caller has no error result to handle.
 */
#include "harness/webp_heif_files.h"

#include <libheif/heif.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace marivelle::harness {
namespace {

// Unlike assert, this stays in builds with NDEBUG, where the library calls written inside its
// argument would vanish too.
void check(bool ok) {
  if (!ok) std::abort();
}

void putLittle16(std::uint8_t* p, unsigned v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// The shifts run 24, 16, 8, 0, so 40000 (0x9C40) is stored as 00 00 9C 40.
void putBig32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Where a four-letter chunk or box name first occurs, from `from` on.
std::size_t find(const std::vector<std::uint8_t>& bytes, const char* name) {
  // Adding to i, rather than subtracting from the unsigned size, keeps a buffer shorter than four
  // bytes from wrapping round.
  for (std::size_t i = 0; i + 4 <= bytes.size(); ++i)
    if (std::memcmp(bytes.data() + i, name, 4) == 0) return i;
  std::abort();
}

// libheif's output callback: userdata is the vector given to heif_context_write, and appending
// keeps the pieces in order however many calls deliver them.
heif_error written(heif_context*, const void* data, std::size_t size, void* userdata) {
  auto* file = static_cast<std::vector<std::uint8_t>*>(userdata);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  file->insert(file->end(), bytes, bytes + size);
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}

}  // namespace

RgbPicture flatPicture(int width, int height, bool alpha) {
  RgbPicture picture{width, height, alpha, {}};
  const std::size_t channels = alpha ? 4 : 3;
  // The cast comes first so that the product is worked out in size_t: 30000 x 30000 x 3 is
  // 2,700,000,000, more than an int holds.
  picture.samples.resize(static_cast<std::size_t>(width) * height * channels);
  for (std::size_t i = 0; i < picture.samples.size(); i += channels) {
    picture.samples[i] = 90;
    picture.samples[i + 1] = 140;
    picture.samples[i + 2] = 200;
    if (alpha) picture.samples[i + 3] = 255;
  }
  return picture;
}

std::vector<std::uint8_t> encodeWebp(const RgbPicture& picture, bool lossless, float quality,
                                     int effort) {
  WebPConfig config;
  check(WebPConfigInit(&config));
  config.lossless = lossless ? 1 : 0;
  // For lossless files libwebp reads quality as compression effort, not fidelity, so the caller's
  // value is ignored there and a low one saves time.
  config.quality = lossless ? 25 : quality;
  config.method = effort;
  // Keeps the colours under fully transparent pixels, which libwebp may otherwise alter to
  // compress better.
  config.exact = 1;
  WebPPicture input;
  check(WebPPictureInit(&input));
  // Must be set before the import, which stores either ARGB or converted YUV by it; YUV would
  // already have lost colour detail.
  input.use_argb = lossless ? 1 : 0;
  input.width = picture.width;
  input.height = picture.height;
  const int stride = picture.width * (picture.alpha ? 4 : 3);
  check(picture.alpha ? WebPPictureImportRGBA(&input, picture.samples.data(), stride)
                      : WebPPictureImportRGB(&input, picture.samples.data(), stride));
  WebPMemoryWriter output;
  WebPMemoryWriterInit(&output);
  input.writer = WebPMemoryWrite;
  input.custom_ptr = &output;
  check(WebPEncode(&config, &input) != 0);
  // Copied before the clear below, which frees the writer's memory.
  std::vector<std::uint8_t> file(output.mem, output.mem + output.size);
  WebPMemoryWriterClear(&output);
  WebPPictureFree(&input);
  return file;
}

std::vector<std::uint8_t> encodeHeif(const RgbPicture& picture, HeifCoding coding, int quality) {
  // Left initialised: what libheif allocates for itself the first time is then not counted
  // against a decode that follows.
  heif_init(nullptr);
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  check(heif_context_get_encoder_for_format(
            context, coding == HeifCoding::Hevc ? heif_compression_HEVC : heif_compression_AV1,
            &encoder)
            .code == heif_error_Ok);
  heif_encoder_set_lossy_quality(encoder, quality);
  if (coding == HeifCoding::Hevc)
    heif_encoder_set_parameter(encoder, "preset", "ultrafast");
  else
    heif_encoder_set_parameter(encoder, "speed", "9");

  heif_image* image = nullptr;
  const heif_chroma chroma =
      picture.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
  check(
      heif_image_create(picture.width, picture.height, heif_colorspace_RGB, chroma, &image).code ==
      heif_error_Ok);
  check(heif_image_add_plane(image, heif_channel_interleaved, picture.width, picture.height, 8)
            .code == heif_error_Ok);
  // libheif may pad its rows, so its stride can exceed rowBytes and the rows are copied one at a
  // time.
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * (picture.alpha ? 4 : 3);
  for (int y = 0; y < picture.height; ++y)
    std::memcpy(plane + static_cast<std::size_t>(stride) * y, picture.samples.data() + rowBytes * y,
                rowBytes);
  check(heif_context_encode_image(context, image, encoder, nullptr, nullptr).code == heif_error_Ok);

  std::vector<std::uint8_t> file;
  heif_writer writer{1, written};
  check(heif_context_write(context, &writer, &file).code == heif_error_Ok);
  heif_image_release(image);
  heif_encoder_release(encoder);
  heif_context_free(context);
  return file;
}

std::vector<std::uint8_t> withDeclaredWebpSize(std::vector<std::uint8_t> webp, int width,
                                               int height) {
  // In a plain lossy file the last height byte is at 29, and 16383 is the largest value 14 bits
  // hold.
  check(webp.size() > 30 && width >= 1 && height >= 1 && width <= 16383 && height <= 16383);
  if (std::memcmp(webp.data() + 12, "VP8L", 4) == 0) {
    // After the signature byte: 14 bits of width - 1, 14 of height - 1, then alpha and
    // version, least significant first.
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(webp[21 + i]) << (8 * i);
    // The mask keeps the alpha bit and the three version bits. 100 x 50 gives 99 | 49 << 14 =
    // 0xC4063, stored as 63 40 0C 00 when those four are zero.
    bits = (bits & 0xF0000000u) | static_cast<std::uint32_t>(width - 1) |
           (static_cast<std::uint32_t>(height - 1) << 14);
    for (int i = 0; i < 4; ++i) webp[21 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
  } else {
    // A lossy frame: the chunk at 12, the frame tag of 3 bytes and start code of 3 at 20.
    const std::size_t frame = find(webp, "VP8 ") + 8;
    // Makes sure that a key frame header was found before its bytes are overwritten.
    check(webp[frame + 3] == 0x9D && webp[frame + 4] == 0x01 && webp[frame + 5] == 0x2A);
    // VP8 stores the side itself, not side - 1; the two scaling bits above the 14 become zero.
    putLittle16(webp.data() + frame + 6, static_cast<unsigned>(width));
    putLittle16(webp.data() + frame + 8, static_cast<unsigned>(height));
  }
  return webp;
}

std::vector<std::uint8_t> withDeclaredHeifSize(std::vector<std::uint8_t> heif, int width,
                                               int height) {
  // size, 'ispe', version and flags, width, height: every one in the file (an alpha plane
  // has its own).
  bool found = false;
  // A box's four-byte size precedes its name, hence the start at 4; i + 16 takes in the height's
  // last byte.
  for (std::size_t i = 4; i + 16 <= heif.size(); ++i)
    if (std::memcmp(heif.data() + i, "ispe", 4) == 0) {
      putBig32(heif.data() + i + 8, static_cast<std::uint32_t>(width));
      putBig32(heif.data() + i + 12, static_cast<std::uint32_t>(height));
      found = true;
    }
  check(found);
  return heif;
}

}  // namespace marivelle::harness
