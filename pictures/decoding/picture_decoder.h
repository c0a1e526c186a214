#pragma once
// Any picture file the catalogue lists, decoded by what its bytes are rather than by its
// name: a .jpg that is really a PNG still shows. Only a Targa picture, which has no
// signature, is known by its name; bytes that are no picture of any kind are said to be
// what their name is not ("not a JPEG picture (it holds text)").

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pictures/decoded_image.h"
#include "pictures/decoding/row_sink.h"

namespace marivelle::pictures {

enum class PictureFormat { Bmp, Dds, Jpeg, Png, Tga, Webp, Heif, None };

// "BM", or a bitmap header size (a headerless DIB) -> Bmp; "DDS " -> Dds; FF D8 FF -> Jpeg;
// the PNG signature -> Png; "RIFF" with "WEBP" at 8 -> Webp; a file type box naming a HEIF
// image brand (HEIC or AVIF) -> Heif. Anything else is a Targa picture, whose header has no
// signature and which its decoder checks strictly, when the file's extension is "tga" or
// not known (empty: bytes of no file), and None otherwise. The DIB header sizes cannot
// start a valid Targa file: they would make it one of type 0, which holds no image.
PictureFormat sniffPictureFormat(std::span<const std::uint8_t> data,
                                 std::string_view extension = {});

// targetWidth x targetHeight is the size the picture will be stretched to (0 x 0 when
// unknown); decoders that can decode at a reduced size use it. No bytes at all are an
// "empty file". `name` is the file's name or path, for its extension (see above).
bool decodePicture(std::span<const std::uint8_t> data, const DecodeLimits& limits,
                   DecodedImage* out, std::string* error, int targetWidth = 0, int targetHeight = 0,
                   std::string_view name = {});

// The same, row by row into a sink (the resampler, when a picture goes to the screen).
bool decodePictureRows(std::span<const std::uint8_t> data, const DecodeLimits& limits,
                       RowSink& rows, std::string* error, int targetWidth = 0, int targetHeight = 0,
                       std::string_view name = {});

}  // namespace marivelle::pictures
