/*
 * Gets one picture onto the caller's target, from a file or from bytes in memory. Both forms of
 * loadPicture first check the target, then decode through a PlacedRows sink that writes straight
 * into it, and end in showOrFallBack. A single reason string travels through the steps and reaches
 * the caller only on failure, when the fallback colour also covers whatever had been drawn.
 */
#include "pictures/decoding/load_picture.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "pictures/decoding/picture_decoder.h"
#include "pictures/decoding/placed_rows.h"

namespace marivelle::pictures {
namespace {

// The pitch is in bytes, at four a pixel: a width of 1920 needs 7680, since 7679 / 4 is 1919.
// Dividing it avoids multiplying the width.
bool usable(const PictureImage& target) {
  return target.width >= 1 && target.height >= 1 && target.pitch / 4 >= target.width &&
         target.pixels.size() >= static_cast<std::size_t>(target.pitch) * target.height;
}

// The whole file, or nothing when it is not a regular file, cannot be read or is larger
// than kMaxPictureFileBytes. Read in blocks, so a file that grows while it is read is
// still cut off at the cap.
std::optional<std::vector<std::uint8_t>> readPictureFile(const std::filesystem::path& file,
                                                         const DecodeLimits& limits,
                                                         std::string* reason) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    *reason = "not a readable file";
    return std::nullopt;
  }
  // A failed size query sets ec and returns the largest value, so ec is tested before the number
  // is used. The file is then still read, only without reserved room.
  const std::uintmax_t reported = std::filesystem::file_size(file, ec);
  if (!ec && reported > kMaxPictureFileBytes) {
    *reason = "file too large";
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    *reason = "cannot open file";
    return std::nullopt;
  }
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  std::vector<std::uint8_t> bytes;
  // Room for the last block too, so a file of the size reported is read without growing.
  if (!ec) bytes.reserve(static_cast<std::size_t>(reported) + kBlock);
  // A short read ends the loop: 2.5 MiB arrives as two full blocks and a half one.
  while (in) {
    const std::size_t had = bytes.size();
    // At exactly the cap one more block is tried, to learn whether the file ends there; so at most
    // one block beyond the cap is held.
    if (had > kMaxPictureFileBytes) {
      *reason = "file too large";
      return std::nullopt;
    }
    if (limits.cancelled()) {
      *reason = kDecodeCancelled;
      return std::nullopt;
    }
    bytes.resize(had + kBlock);
    in.read(reinterpret_cast<char*>(bytes.data() + had), static_cast<std::streamsize>(kBlock));
    bytes.resize(had + static_cast<std::size_t>(in.gcount()));
  }
  // Catches what the loop cannot: a file a few bytes over the cap ends in a short read, and the
  // check at the top does not run again.
  if (in.bad() || bytes.size() > kMaxPictureFileBytes) {
    *reason = in.bad() ? "read error" : "file too large";
    return std::nullopt;
  }
  return bytes;
}

// Row by row into the target: only the rows the filter reaches are held, never the whole
// picture at its own size.
bool decodeAndPlace(std::span<const std::uint8_t> bytes, std::string_view name,
                    PictureImage* target, const DecodeLimits& limits,
                    const PicturePlacement& placement, std::string* reason) {
  PlacedRows placed(target, placement, limits);
  if (!decodePictureRows(bytes, limits, placed, reason, 0, 0, name)) return false;
  // A decoder's success is not enough: rows missing from the sink would leave old pixels in the
  // target.
  if (!placed.complete()) {
    *reason = "picture ended before its last row";
    return false;
  }
  return true;
}

bool showOrFallBack(bool shown, PictureImage* target, const std::string& reason, std::string* whyNot) {
  if (shown) return true;
  if (whyNot) *whyNot = reason;
  fillPicture(target, kUnreadablePictureColour);
  return false;
}

}  // namespace

void fillPicture(PictureImage* target, std::uint32_t rgb) {
  if (!usable(*target)) return;
  // Lowest byte first, so 0x101820 is stored as 20 18 10 FF: blue, green, red, opaque.
  const std::uint8_t pixel[4] = {static_cast<std::uint8_t>(rgb),
                                 static_cast<std::uint8_t>(rgb >> 8),
                                 static_cast<std::uint8_t>(rgb >> 16), 0xFF};
  for (int y = 0; y < target->height; ++y) {
    std::uint8_t* row = target->row(y);
    for (int x = 0; x < target->width; ++x) std::memcpy(row + 4 * x, pixel, 4);
  }
}

bool loadPicture(std::span<const std::uint8_t> bytes, PictureImage* target,
                 const DecodeLimits& limits, std::string* whyNot,
                 const PicturePlacement& placement) {
  if (!usable(*target)) return false;
  std::string reason;
  bool shown = false;
  try {
    // If memory runs out here, the assignment never happens and shown stays false.
    shown = decodeAndPlace(bytes, {}, target, limits, placement, &reason);
  } catch (const std::bad_alloc&) {
    reason = "out of memory";
  }
  return showOrFallBack(shown, target, reason, whyNot);
}

bool loadPicture(const std::filesystem::path& file, PictureImage* target,
                 const DecodeLimits& limits, std::string* whyNot,
                 const PicturePlacement& placement) {
  if (!usable(*target)) return false;
  std::string reason;
  bool shown = false;
  try {
    const auto bytes = readPictureFile(file, limits, &reason);
    // When reading failed, bytes is empty, decoding is skipped and the reader's reason stands.
    shown = bytes &&
            decodeAndPlace(*bytes, file.filename().native(), target, limits, placement, &reason);
  } catch (const std::bad_alloc&) {
    reason = "out of memory";
  }
  return showOrFallBack(shown, target, reason, whyNot);
}

}  // namespace marivelle::pictures
