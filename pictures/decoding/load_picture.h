#pragma once
// One picture at the screen's size: a picture file, or the bytes of one held in memory
// (the built-in pictures), read, decoded and placed (stretched, fitted or filling) into a
// PictureImage that the caller has already allocated at the screen's width, height and
// pitch.
//
// A picture that cannot be read or decoded leaves the target showing
// kUnreadablePictureColour, a dark blue-grey that reads as an empty pool under the water,
// neither glaring like white nor a hole like black (the change cycle shows another picture
// in its place). The functions then return false and say why in `whyNot`, a short text of
// ours that may quote the file's bytes. The target keeps its size and pitch either way; a
// target that was not allocated (no pixels, or a pitch shorter than a row) is left alone
// and false returned.
//
// The picture is decoded row by row straight into the target, so what a load holds besides
// the target is about a few of the picture's rows, whatever size the file claims (files
// that can only be decoded whole, progressive JPEG, interlaced PNG, WebP, HEIC and AVIF, are
// held to DecodeLimits::maxHeldBytes). A load stopped through limits.cancel, while the file is
// read or decoded, says kDecodeCancelled.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "pictures/decoded_image.h"
#include "pictures/picture_image.h"
#include "pictures/picture_placement.h"

namespace marivelle::pictures {

inline constexpr std::uint32_t kUnreadablePictureColour = 0x101820;  // 0xRRGGBB
// Larger files are not read at all: no picture worth showing needs more, and reading one
// would only hold the memory.
inline constexpr std::uintmax_t kMaxPictureFileBytes = std::uintmax_t{256} << 20;

// `placement` says how the picture is put on the target (decoding/placed_rows.h); by
// default it is stretched to all of it.
bool loadPicture(const std::filesystem::path& file, PictureImage* target,
                 const DecodeLimits& limits = {}, std::string* whyNot = nullptr,
                 const PicturePlacement& placement = {});
bool loadPicture(std::span<const std::uint8_t> bytes, PictureImage* target,
                 const DecodeLimits& limits = {}, std::string* whyNot = nullptr,
                 const PicturePlacement& placement = {});

// Every pixel of the target to one colour (0xRRGGBB), fourth byte 0xFF.
void fillPicture(PictureImage* target, std::uint32_t rgb);

}  // namespace marivelle::pictures
