/*
 * Chooses a decoder from a picture's first bytes, with the extension of its name deciding only
 * when no signature fits, and runs it into a row sink. decodePictureRows turns away empty or
 * cancelled input, sniffs the format, calls the matching decoder and turns a failed allocation
 * into an ordinary error. decodePicture takes the same path into a sink that decodeWholeImage
 * provides. Failure is returned as false, and error may be null.
 */
#include "pictures/decoding/picture_decoder.h"

#include <algorithm>
#include <array>
#include <new>
#include <stdexcept>

#include "pictures/decoding/bmp_decoder.h"
#include "pictures/decoding/dds_decoder.h"
#include "pictures/decoding/file_kinds.h"
#include "pictures/decoding/heif_decoder.h"
#include "pictures/decoding/jpeg_decoder.h"
#include "pictures/decoding/png_decoder.h"
#include "pictures/decoding/tga_decoder.h"
#include "pictures/decoding/webp_decoder.h"

namespace marivelle::pictures {
namespace {

// The lengths are compared first, since std::equal would otherwise read past the end of data
// shorter than the prefix.
bool startsWith(std::span<const std::uint8_t> data, std::span<const std::uint8_t> prefix) {
  return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

bool isTargaName(std::string_view extension) {
  // Setting bit 0x20 lowers an ASCII capital, so TGA and Tga match too; an extension still
  // carrying its dot fails the length test.
  return extension.size() == 3 && (extension[0] | 0x20) == 't' && (extension[1] | 0x20) == 'g' &&
         (extension[2] | 0x20) == 'a';
}

bool startsWithBitmapHeaderSize(std::span<const std::uint8_t> data) {
  if (data.size() < 4) return false;
  // Little-endian: 28 00 00 00 gives 40, which is in the list below. The top byte is widened to
  // unsigned before its shift, because as an int a value of 0x80 or more would be shifted into the
  // sign bit.
  const std::uint32_t size =
      data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
  constexpr std::array<std::uint32_t, 7> kHeaderSizes{12, 40, 52, 56, 64, 108, 124};
  return std::find(kHeaderSizes.begin(), kHeaderSizes.end(), size) != kHeaderSizes.end();
}

}  // namespace

PictureFormat sniffPictureFormat(std::span<const std::uint8_t> data, std::string_view extension) {
  static constexpr std::uint8_t kBitmap[] = {'B', 'M'};
  static constexpr std::uint8_t kSurface[] = {'D', 'D', 'S', ' '};
  static constexpr std::uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  static constexpr std::uint8_t kRiff[] = {'R', 'I', 'F', 'F'};
  static constexpr std::uint8_t kWebp[] = {'W', 'E', 'B', 'P'};
  if (startsWith(data, kBitmap) || startsWithBitmapHeaderSize(data)) return PictureFormat::Bmp;
  if (startsWith(data, kSurface)) return PictureFormat::Dds;
  if (startsWith(data, kJpeg)) return PictureFormat::Jpeg;
  if (startsWith(data, kPng)) return PictureFormat::Png;
  // RIFF also wraps sound and video, so the name at 8 has to match as well; the 12 byte minimum
  // keeps that second comparison inside the data.
  if (data.size() >= 12 && startsWith(data, kRiff) &&
      std::equal(std::begin(kWebp), std::end(kWebp), data.begin() + 8))
    return PictureFormat::Webp;
  if (heifKind(data) != HeifKind::None) return PictureFormat::Heif;
  return extension.empty() || isTargaName(extension) ? PictureFormat::Tga : PictureFormat::None;
}

bool decodePictureRows(std::span<const std::uint8_t> data, const DecodeLimits& limits,
                       RowSink& rows, std::string* error, int targetWidth, int targetHeight,
                       std::string_view name) {
  if (data.empty()) {
    if (error) *error = "empty file";
    return false;
  }
  const std::string_view extension = extensionOf(name);
  if (limits.cancelled()) {
    if (error) *error = kDecodeCancelled;
    return false;
  }
  // The decoders allocate no more than the limits allow, but the limits may allow more
  // than the machine has; a picture too big for memory is just a picture we cannot show.
  try {
    switch (sniffPictureFormat(data, extension)) {
      case PictureFormat::Bmp:
        return decodeBmpRows(data, limits, rows, error);
      case PictureFormat::Dds:
        return decodeDdsRows(data, limits, rows, error);
      case PictureFormat::Jpeg:
        // The target size goes to this decoder alone; the others are called without it.
        return decodeJpegRows(data, limits, rows, error, targetWidth, targetHeight);
      case PictureFormat::Png:
        return decodePngRows(data, limits, rows, error);
      case PictureFormat::Webp:
        return decodeWebpRows(data, limits, rows, error);
      case PictureFormat::Heif:
        return decodeHeifRows(data, limits, rows, error);
      case PictureFormat::Tga: {
        if (decodeTgaRows(data, limits, rows, error)) return true;
        // Its header refused, a file named .tga may still be recognisably something else.
        const std::optional<std::string> what = recogniseContent(data);
        // Only a refusal that begins this way is reworded, so an error about anything else keeps
        // its own text.
        if (error && what && error->starts_with("not a Targa picture"))
          *error = "not a Targa picture (" + *what + ")";
        return false;
      }
      case PictureFormat::None:
        if (error)
          *error = "not a " + kindOfExtension(extension) + " (" + describeContent(data) + ")";
        return false;
    }
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  // Every case above returns, so this is reached through the two empty handlers. Both are needed:
  // std::vector throws std::length_error, not std::bad_alloc, when asked for more than max_size().
  if (error) *error = "out of memory for picture";
  return false;
}

bool decodePicture(std::span<const std::uint8_t> data, const DecodeLimits& limits,
                   DecodedImage* out, std::string* error, int targetWidth, int targetHeight,
                   std::string_view name) {
  return decodeWholeImage(out, error, [&](RowSink& rows) {
    return decodePictureRows(data, limits, rows, error, targetWidth, targetHeight, name);
  });
}

}  // namespace marivelle::pictures
